#include "http/resolve.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::http {
namespace {

// The page shown has a host in mixed case and a port: both rules drop the port and the page's
// directory and use the host in small letters.
constexpr const char* kPage = "http://Pics.Test:8080/dir/list.html";

struct Row {
    const char* stored;
    const char* link;     // what ResolveLinkAddress gives
    const char* picture;  // what ResolvePictureAddress gives
};

TEST(Resolve, TableOfStoredAddresses) {
    const Row rows[] = {
        {"http://x.test/a.jpg", "http://x.test/a.jpg", "http://x.test/a.jpg"},
        {"https://x.test/a.jpg", "https://x.test/a.jpg", "https://x.test/a.jpg"},
        // Absolute in capitals: only the picture rule folds the case.
        {"HTTP://X/c", "http://pics.test/HTTP://X/c", "HTTP://X/c"},
        {"Http://X/c", "http://pics.test/Http://X/c", "Http://X/c"},
        {"p2.html", "http://pics.test/p2.html", "http://pics.test/p2.html"},
        {"list/p2.html", "http://pics.test/list/p2.html", "http://pics.test/list/p2.html"},
        {"/img/a.jpg", "http://pics.test//img/a.jpg", "http://pics.test//img/a.jpg"},
        {"../img/a.jpg", "http://pics.test//img/a.jpg", "http://pics.test//img/a.jpg"},
        {"../../a.jpg", "http://pics.test///a.jpg", "http://pics.test///a.jpg"},
        {"./a.jpg", "http://pics.test/./a.jpg", "http://pics.test/./a.jpg"},
        {"a..b.jpg", "http://pics.test/a..b.jpg", "http://pics.test/ab.jpg"},
        {"javascript:go(2)", "http://pics.test/javascript:go(2)",
         "http://pics.test/javascript:go(2)"},
        {"#top", "http://pics.test/#top", "http://pics.test/#top"},
        {"img/a.jpg?w=1&h=2", "http://pics.test/img/a.jpg?w=1&h=2",
         "http://pics.test/img/a.jpg?w=1&h=2"},
        {"htt", "http://pics.test/htt", "http://pics.test/htt"},
        {"", "http://pics.test/", "http://pics.test/"},
        // An absolute link keeps its "../": only built addresses are rewritten.
        {"http://X/b/../c", "http://X/b/../c", "http://X/b/../c"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.stored);
        EXPECT_EQ(ResolveLinkAddress(row.stored, kPage), row.link);
        EXPECT_EQ(ResolvePictureAddress(row.stored, kPage), row.picture);
    }
}

TEST(Resolve, HostComesFromThePageShownAtEachCall) {
    EXPECT_EQ(ResolvePictureAddress("a.jpg", "http://one.test/x/y.html"), "http://one.test/a.jpg");
    EXPECT_EQ(ResolvePictureAddress("a.jpg", "http://two.test"), "http://two.test/a.jpg");
    // A page address without a scheme still yields its host, and the result is http.
    EXPECT_EQ(ResolveLinkAddress("p.html", "three.test/list"), "http://three.test/p.html");
    EXPECT_EQ(ResolveLinkAddress("p.html", ""), "http:///p.html");
}

TEST(Resolve, HttpsPageKeepsItsSchemeAndHost) {
    const char* page = "https://Secure.Test:8443/gallery/index.html";
    EXPECT_EQ(ResolvePictureAddress("img/a.jpg", page), "https://secure.test/img/a.jpg");
    EXPECT_EQ(ResolvePictureAddress("../a..b.jpg", page), "https://secure.test//ab.jpg");
    EXPECT_EQ(ResolveLinkAddress("../p2.html", page), "https://secure.test//p2.html");
    EXPECT_EQ(ResolveLinkAddress("http://x.test/p", page), "http://x.test/p");
}

}  // namespace
}  // namespace vantrel::http
