// Every HTTP test keeps its cookies in a fresh temporary cookie file, never the user's own.

#include "support/temp_cookie_file.h"

namespace {

[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new vantrel::testing::TempCookieFile("http"));

}  // namespace
