// Every HTTP test keeps its cookies in a fresh temporary cookie file, never the user's own.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <string>

#include "http/internet.h"

namespace {

class CookieFileEnvironment : public ::testing::Environment {
  public:
    void SetUp() override {
        dir_ = ::testing::TempDir() + "vantrel_http_XXXXXX";
        ASSERT_NE(mkdtemp(dir_.data()), nullptr);
        vantrel::http::SetCookieFilePath(dir_ + "/vantrel/cookies.txt");
    }
    void TearDown() override {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }

  private:
    std::string dir_;
};

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new CookieFileEnvironment);

}  // namespace
