// What a server's cookie attributes can do to the cookie file: whatever they say, the file keeps
// well-formed entries that read back as they were written.

#include <gtest/gtest.h>

#include <ctime>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "http/internet.h"

namespace vantrel::http {
namespace {

struct Entry {
    std::string domain, subdomains, path, secure, expires, name, value;
};

std::vector<Entry> StoredEntries() {
    std::vector<Entry> entries;
    std::ifstream file(CookieFilePath());
    std::string line;
    while (std::getline(file, line)) {
        if (line.rfind("#HttpOnly_", 0) == 0) {
            line.erase(0, 10);
        } else if (line.empty() || line[0] == '#') {
            continue;
        }
        std::istringstream fields(line);
        Entry e;
        for (std::string* field :
             {&e.domain, &e.subdomains, &e.path, &e.secure, &e.expires, &e.name, &e.value}) {
            std::getline(fields, *field, '\t');
        }
        entries.push_back(e);
    }
    return entries;
}

// The expiry of the entry for `name`, or -1 when there is none.
long long StoredExpiry(const std::string& name) {
    for (const Entry& e : StoredEntries()) {
        if (e.name == name) return std::stoll(e.expires);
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

TEST(InternetSetCookie, DomainsTheFileCannotHoldAreRefused) {
    // An empty domain (all dots) is written as an empty first field, which reads back with every
    // field shifted: each later write added another entry under the domain "FALSE". Blanks and
    // control characters are no part of a host name.
    struct Case {
        const char* url;
        const char* data;
    } refused[] = {
        {"http://./", "1; max-age=600"},
        {"http://.x.test/", "1; max-age=600"},
        {"http://a.test./", "1; domain=.; max-age=600"},
        {"http://a.test/", "1; domain=..test; max-age=600"},
        // The file drops blanks around a domain: the entry would belong to "a.test".
        {"http:// a.test/", "1; max-age=600"},
        {"http://a.test\x01/", "1; max-age=600"},
    };
    for (const Case& c : refused) {
        SCOPED_TRACE(c.url + std::string(" ") + c.data);
        EXPECT_FALSE(InternetSetCookie(c.url, "odd", c.data));
    }
    // Trailing-dot hosts and their own domains still work.
    EXPECT_TRUE(InternetSetCookie("http://a.test./", "dot", "1; max-age=600"));
    EXPECT_TRUE(InternetSetCookie("http://b.a.test/", "sub", "1; domain=.A.test; max-age=600"));
    EXPECT_TRUE(InternetSetCookie("http://b.a.test/", "sub", "2; domain=a.test; max-age=600"));

    int subs = 0;
    for (const Entry& e : StoredEntries()) {
        SCOPED_TRACE(e.domain + " " + e.name);
        EXPECT_NE(e.name, "odd");
        EXPECT_FALSE(e.domain.empty());
        EXPECT_TRUE(e.subdomains == "TRUE" || e.subdomains == "FALSE");
        EXPECT_EQ(e.path, "/");
        if (e.name == "sub") {
            ++subs;
            EXPECT_EQ(e.domain, ".a.test");
            EXPECT_EQ(e.value, "2");
        }
    }
    // The same cookie set again replaces its entry.
    EXPECT_EQ(subs, 1);
}

}  // namespace
}  // namespace vantrel::http
