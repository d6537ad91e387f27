// Every HTTP test keeps its cookies in a fresh temporary cookie file, never the user's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "http/internet.h"

namespace {

class CookieFileEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        std::string dir = ::testing::TempDir() + "vantrel_http_XXXXXX";
        ASSERT_NE(mkdtemp(dir.data()), nullptr);
        vantrel::http::SetCookieFilePath(dir + "/vantrel/cookies.txt");
    }
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CookieFileEnvironment);

}  // namespace
