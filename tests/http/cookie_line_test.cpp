#include "http/cookie_line.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel::http {
namespace {

constexpr long long kNow = 1000000;

TEST(CookieFileLine, Table) {
    struct Case {
        const char* host;
        const char* name;
        const char* data;
        std::optional<std::string> line;
    };
    const Case cases[] = {
        {"pics.test", "", "a=1", "pics.test\tFALSE\t/\tFALSE\t0\ta\t1"},
        {"pics.test", "", " a = 1 ; Path=/x", "pics.test\tFALSE\t/x\tFALSE\t0\ta\t 1 "},
        {"pics.test", "t", "x=y; path=/", "pics.test\tFALSE\t/\tFALSE\t0\tt\tx=y"},
        // A path that does not start with "/" is no path.
        {"pics.test", "", "a=1; path=x", "pics.test\tFALSE\t/\tFALSE\t0\ta\t1"},
        {"sub.pics.test", "", "a=1; Domain=.Pics.Test; SECURE",
         ".pics.test\tTRUE\t/\tTRUE\t0\ta\t1"},
        {"pics.test", "", "a=1; domain=pics.test", ".pics.test\tTRUE\t/\tFALSE\t0\ta\t1"},
        // Only the host itself or a domain above it.
        {"pics.test", "", "a=1; domain=other.test", std::nullopt},
        {"pics.test", "", "a=1; domain=ics.test", std::nullopt},
        {"pics.test", "", "a=1; domain=sub.pics.test", std::nullopt},
        // Host names compare with every ASCII letter byte folded, as the name system does: also
        // a letter that GBK reads as the second byte of a character (found by the fuzzer).
        {"Pics.Test", "", "a=1", "pics.test\tFALSE\t/\tFALSE\t0\ta\t1"},
        {"\xD5"
         "F",
         "",
         "a=1; Domain=\xD5"
         "F",
         ".\xD5"
         "f\tTRUE\t/\tFALSE\t0\ta\t1"},
        {"x.\xD5"
         "F",
         "", "a=1",
         "x.\xD5"
         "f\tFALSE\t/\tFALSE\t0\ta\t1"},
        // Max-Age counts from now and wins over Expires, wherever it stands; 0 or less ends the
        // cookie at once.
        {"pics.test", "", "a=1; max-age=60", "pics.test\tFALSE\t/\tFALSE\t1000060\ta\t1"},
        {"pics.test", "", "a=1; Max-Age=60; Expires=Wed, 21 Oct 2015 07:28:00 GMT",
         "pics.test\tFALSE\t/\tFALSE\t1000060\ta\t1"},
        {"pics.test", "", "a=1; max-age=0", "pics.test\tFALSE\t/\tFALSE\t1\ta\t1"},
        {"pics.test", "", "a=1; expires=Wed, 21 Oct 2015 07:28:00 GMT",
         "pics.test\tFALSE\t/\tFALSE\t1445412480\ta\t1"},
        {"pics.test", "", "a=1; expires=never", "pics.test\tFALSE\t/\tFALSE\t0\ta\t1"},
        // Nothing that could break the file's line, and no cookie without a name.
        {"pics.test", "", "a=1\t2", std::nullopt},
        {"pics.test", "", "a=1\nb=2", std::nullopt},
        {"pics.test", "", "novalue", std::nullopt},
        {"pics.test", "", "=1", std::nullopt},
        {"", "", "a=1", std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.host) + " " + c.name + " " + c.data);
        EXPECT_EQ(CookieFileLine(c.host, c.name, c.data, kNow), c.line);
    }
}

}  // namespace
}  // namespace vantrel::http
