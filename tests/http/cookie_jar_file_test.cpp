/*
 * Checks the conversion between one line of a libcurl-style cookie file and a JarCookie, and the
 * building of a whole file from stored lines. The first test parses each line and writes it back,
 * so both directions must agree on the "#HttpOnly_" prefix and on the leading dot that goes with
 * the subdomain flag. The second lists lines that must give no cookie. The last fixes a time and
 * checks which stored lines survive into the file text.
 */
#include "http/cookie_jar_file.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <vector>

namespace vantrel::http {
namespace {

// Builds a JarCookie in the file's column order so each table row reads like its line; the strings
// are taken by value and moved in.
JarCookie Cookie(std::string domain, bool subdomains, std::string path, bool secure, bool httpOnly,
                 long long expires, std::string name, std::string value) {
    JarCookie c;
    c.domain = std::move(domain);
    c.includeSubdomains = subdomains;
    c.path = std::move(path);
    c.secure = secure;
    c.httpOnly = httpOnly;
    c.expires = expires;
    c.name = std::move(name);
    c.value = std::move(value);
    return c;
}

// Lines as libcurl lists them, read and written back unchanged.
TEST(JarLine, StoreLinesReadAndWriteBackTheSame) {
    struct Case {
        const char* line;
        JarCookie cookie;
    };
    // A leading "." in the domain column goes with TRUE in the subdomain column and is not kept in
    // JarCookie::domain, and "#HttpOnly_" becomes the httpOnly flag, so JarLine has to put both
    // back.
    const Case cases[] = {
        {"127.0.0.1\tFALSE\t/\tFALSE\t0\tsid\tabc",
         Cookie("127.0.0.1", false, "/", false, false, 0, "sid", "abc")},
        {"#HttpOnly_127.0.0.1\tFALSE\t/m\tFALSE\t0\tsid\tabc",
         Cookie("127.0.0.1", false, "/m", false, true, 0, "sid", "abc")},
        {".pics.test\tTRUE\t/\tTRUE\t2000000000\tkeep\tk=1 2",
         Cookie("pics.test", true, "/", true, false, 2000000000, "keep", "k=1 2")},
        {"#HttpOnly_.pics.test\tTRUE\t/\tFALSE\t2000000000\tempty\t",
         Cookie("pics.test", true, "/", false, true, 2000000000, "empty", "")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.line);
        const std::optional<JarCookie> parsed = ParseJarLine(c.line);
        ASSERT_TRUE(parsed.has_value());
        EXPECT_EQ(*parsed, c.cookie);
        // Writing the parsed cookie must give back the very same line, so parsing loses nothing
        // the writer needs.
        EXPECT_EQ(JarLine(*parsed), c.line);
    }
    // Capitals in the domain and a line end are taken as the file may hold them.
    EXPECT_EQ(ParseJarLine(".Pics.TEST\ttrue\t/\tfalse\t0\tn\tv\r\n"),
              Cookie("pics.test", true, "/", false, false, 0, "n", "v"));
}

TEST(JarLine, WhatIsNoCookieIsRefused) {
    for (const char* line : {
             "",
             "# Netscape HTTP Cookie File",
             "127.0.0.1\tFALSE\t/\tFALSE\t0\tsid",        // six fields
             "127.0.0.1\tFALSE\t/\tFALSE\tsoon\tsid\tv",  // no expiry
             "127.0.0.1\tFALSE\t/\tFALSE\t-5\tsid\tv",
             "127.0.0.1\tFALSE\t/\tFALSE\t0\t\tv",  // no name
             "\tFALSE\t/\tFALSE\t0\tsid\tv",        // no domain
             ".\tTRUE\t/\tFALSE\t0\tsid\tv",
         }) {
        // Each line must give no cookie at all rather than a partial one: a blank or comment line,
        // a missing seventh field, an expiry that is not a number or is negative, an empty name or
        // domain, or a domain that is only a dot.
        EXPECT_FALSE(ParseJarLine(line).has_value()) << line;
    }
}

TEST(CookieFileText, HoldsEveryLiveCookieAndNothingElse) {
    // With now at 1700000000, expiry 0 (a session cookie) and 1700000001 stay. 1700000000 is
    // dropped because it is not later than now, 1 is long past, and the unparsable line is
    // dropped.
    const long long now = 1'700'000'000;
    const std::string text = CookieFileText(
        {
            "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts",
            "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t1700000001\tlive\tl",
            "127.0.0.1\tFALSE\t/\tFALSE\t1700000000\tgone\tg",  // runs out now
            "127.0.0.1\tFALSE\t/\tFALSE\t1\tremoved\t",
            "not a cookie",
        },
        now);
    EXPECT_EQ(text.rfind("# Netscape HTTP Cookie File\n", 0), 0u) << text;
    // The body starts after the first blank line, so the header block may hold any comment lines
    // before it.
    const std::string body = text.substr(text.find("\n\n") + 2);
    EXPECT_EQ(body,
              "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\ts\n"
              "#HttpOnly_127.0.0.1\tFALSE\t/\tFALSE\t1700000001\tlive\tl\n");
    // An empty store still makes a valid file.
    EXPECT_EQ(CookieFileText({}, now).find('\t'), std::string::npos);
}

}  // namespace
}  // namespace vantrel::http
