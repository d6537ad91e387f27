/*
 * Gives the test program a unique temporary directory for its cookie file and removes it
 * afterwards.
 */
#include "support/temp_cookie_file.h"

#include <stdlib.h>

#include <filesystem>

#include "http/internet.h"

namespace vantrel::testing {

void TempCookieFile::SetUp() {
    dir_ = ::testing::TempDir() + "vantrel_" + name_ + "_XXXXXX";
    // mkdtemp fills in the XXXXXX of dir_ in place.
    ASSERT_NE(mkdtemp(dir_.data()), nullptr);
    http::SetCookieFilePath(dir_ + "/vantrel/cookies.txt");
}

void TempCookieFile::TearDown() {
    std::error_code ignored;
    std::filesystem::remove_all(dir_, ignored);
}

}  // namespace vantrel::testing
