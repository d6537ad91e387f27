#include "http/url.h"

#include <gtest/gtest.h>

#include <string>

#include "text/text.h"

namespace vantrel::http {
namespace {

struct UrlCase {
    std::string url;
    std::string host;
    std::string hostWithPort;
    std::string path;
    long long port;
    bool secure;
};

class UrlSplitting : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlSplitting, HostPathPortAndScheme) {
    const UrlCase& c = GetParam();
    EXPECT_EQ(UrlHost(c.url), c.host);
    EXPECT_EQ(UrlHost(c.url, true), c.hostWithPort);
    EXPECT_EQ(UrlPath(c.url), c.path);
    EXPECT_EQ(UrlPort(c.url), c.port);
    EXPECT_EQ(UrlIsSecure(c.url), c.secure);
}

INSTANTIATE_TEST_SUITE_P(
    Table, UrlSplitting,
    ::testing::Values(
        UrlCase{"http://Pics.Test:8080/img/a.jpg?x=1", "pics.test", "pics.test:8080",
                "/img/a.jpg?x=1", 8080, false},
        UrlCase{"http://pics.test", "pics.test", "pics.test", "/", 80, false},
        UrlCase{"pics.test/a/b", "pics.test", "pics.test", "/a/b", 80, false},
        UrlCase{"http://pics.test?q=1", "pics.test?q=1", "pics.test?q=1", "/", 80, false},
        // https is recognised: its host, default port 443, explicit ports as for http.
        UrlCase{"https://pics.test/a", "pics.test", "pics.test", "/a", 443, true},
        UrlCase{"https://Pics.Test:8443/a?b", "pics.test", "pics.test:8443", "/a?b", 8443, true},
        UrlCase{"https://pics.test", "pics.test", "pics.test", "/", 443, true},
        // Whichever marker comes first wins.
        UrlCase{"https://a.test/r?u=http://b.test/y", "a.test", "a.test", "/r?u=http://b.test/y",
                443, true},
        UrlCase{"http://a.test/r?u=https://b.test/y", "a.test", "a.test", "/r?u=https://b.test/y",
                80, false},
        // Markers are case-sensitive.
        UrlCase{"HTTP://PICS.TEST/x", "http", "http:", "//PICS.TEST/x", 0, false},
        UrlCase{"HTTPS://PICS.TEST/x", "https", "https:", "//PICS.TEST/x", 0, false},
        UrlCase{"http://pics.test:/x", "pics.test", "pics.test:", "/x", 0, false},
        UrlCase{"http://pics.test:80abc/x", "pics.test", "pics.test:80abc", "/x", 80, false},
        UrlCase{"", "", "", "/", 80, false},
        UrlCase{"ftp://a.test/x?u=http://b.test/y/z", "b.test", "b.test", "/y/z", 80, false},
        UrlCase{"http://user:pass@pics.test/a", "user", "user:pass@pics.test", "/a", 0, false},
        UrlCase{"http://user:8pass@pics.test/a", "user", "user:8pass@pics.test", "/a", 8, false},
        UrlCase{"http://pics.test: 81/x", "pics.test", "pics.test: 81", "/x", 81, false},
        UrlCase{"http://pics.test:８０８０/x", "pics.test", "pics.test:８０８０", "/x", 8080,
                false},
        // An IPv6 literal is one host, brackets and all; the port comes after the "]".
        UrlCase{"http://[::1]:8080/x.jpg", "[::1]", "[::1]:8080", "/x.jpg", 8080, false},
        UrlCase{"http://[::1]/x.jpg", "[::1]", "[::1]", "/x.jpg", 80, false},
        UrlCase{"https://[2001:DB8::A]?q", "[2001:db8::a]?q", "[2001:db8::a]?q", "/", 443, true},
        UrlCase{"http://[fe80::1%25eth0]:81/", "[fe80::1%25eth0]", "[fe80::1%25eth0]:81", "/", 81,
                false},
        // A "[" never closed is no literal: the first ":" starts the port, as for any host.
        UrlCase{"http://[::1/x", "[", "[::1", "/x", 0, false}));

TEST(UrlSplitting, DoubleByteCharactersAreNotFoldedOrSplit) {
    // The trail byte of a GBK character may be a capital letter: it keeps its case.
    text::SetSystemCodePage(text::CodePage::Gbk);
    const std::string host =
        "http://P\x81"
        "A.test/x";
    EXPECT_EQ(UrlHost(host),
              "p\x81"
              "A.test");
    text::SetSystemCodePage(text::CodePage::Utf8);
}

}  // namespace
}  // namespace vantrel::http
