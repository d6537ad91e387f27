#pragma once

// A test program's HTTP requests keep their cookies in a fresh temporary cookie file, never the
// user's own. Register once per test program:
//   [[maybe_unused]] const auto* const kCookies =
//       ::testing::AddGlobalTestEnvironment(new vantrel::testing::TempCookieFile("name"));

#include <gtest/gtest.h>

#include <string>

namespace vantrel::testing {

class TempCookieFile : public ::testing::Environment {
  public:
    explicit TempCookieFile(std::string name) : name_(std::move(name)) {}
    void SetUp() override;
    void TearDown() override;

  private:
    std::string name_;
    std::string dir_;
};

}  // namespace vantrel::testing
