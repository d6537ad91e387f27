// A cookie's lifetime is a number the server chooses; however large it is, the cookie lives
// long instead of expiring at once (an overflowing sum used to wrap into the past).

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>

#include "http/internet.h"

namespace vantrel::http {
namespace {

// The expiry field of the cookie file's entry for `name`, or -1 when there is none.
long long StoredExpiry(const std::string& name) {
    std::ifstream file(CookieFilePath());
    std::string line;
    while (std::getline(file, line)) {
        std::istringstream fields(line);
        std::string domain, subdomains, path, secure, expires, cookie;
        std::getline(fields, domain, '\t');
        std::getline(fields, subdomains, '\t');
        std::getline(fields, path, '\t');
        std::getline(fields, secure, '\t');
        std::getline(fields, expires, '\t');
        std::getline(fields, cookie, '\t');
        if (cookie == name) return std::stoll(expires);
    }
    return -1;
}

TEST(InternetSetCookie, HugeMaxAgeKeepsTheCookieInsteadOfWrappingIntoThePast) {
    const long long inTenYears = static_cast<long long>(std::time(nullptr)) + 10LL * 365 * 86400;
    const char* maxAges[] = {"9223372036854775807", "9223372036854775000",
                             "99999999999999999999999"};
    int n = 0;
    for (const char* maxAge : maxAges) {
        SCOPED_TRACE(maxAge);
        const std::string name = "far" + std::to_string(n++);
        ASSERT_TRUE(
            InternetSetCookie("http://far.test/", name, std::string("1; max-age=") + maxAge));
        EXPECT_GT(StoredExpiry(name), inTenYears);
    }
    // An ordinary lifetime is counted from now.
    ASSERT_TRUE(InternetSetCookie("http://far.test/", "hour", "1; max-age=3600"));
    const long long now = static_cast<long long>(std::time(nullptr));
    EXPECT_GE(StoredExpiry("hour"), now + 3590);
    EXPECT_LE(StoredExpiry("hour"), now + 3610);
}

}  // namespace
}  // namespace vantrel::http
