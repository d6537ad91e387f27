// The request routine against the loopback server, run on the test's own thread.

#include "http/request.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "http/exchange.h"
#include "http/internet.h"
#include "support/test_server.h"
#include "text/text.h"

namespace vantrel::http {
namespace {

using testing::Reply;
using testing::Request;
using testing::TestServer;

// What Perform saw after the routine ran: the record kind, the response moved out of the exchange,
// and whether all handles were still open.
struct Outcome {
    RecordKind kind = RecordKind::None;
    HttpResponseRecord response;
    bool handlesOpen = false;  // all three handles of the record were still open
};

// Writes the record, runs the routine on this thread, and takes the response when one came. It
// then closes every handle the record reports and compares the open-handle count with the count
// before. A handle the routine kept but did not report, or closed itself while still reporting it,
// shows up as a mismatch.
Outcome Perform(const HttpRequestRecord& request) {
    const std::size_t handlesBefore = OpenHandleCount();
    HttpExchange exchange;
    exchange.WriteRequest(request);
    PerformHttpRequest(&exchange);
    Outcome out;
    out.kind = exchange.kind();
    if (out.kind == RecordKind::Response) {
        auto taken = exchange.TakeResponse();
        EXPECT_TRUE(taken.has_value());
        if (taken) out.response = std::move(*taken);
    }
    const HttpResponseRecord& r = out.response;
    // True only when all three are nonzero. The failure records in these tests carry zero handles.
    out.handlesOpen = r.requestHandle != 0 && r.connectHandle != 0 && r.internetHandle != 0;
    // Request, connect, internet: each child is closed before the handle it came from.
    for (InternetHandle h : {r.requestHandle, r.connectHandle, r.internetHandle}) {
        if (h != 0) {
            EXPECT_TRUE(InternetCloseHandle(h));
        }
    }
    EXPECT_EQ(OpenHandleCount(), handlesBefore) << "the routine leaked or over-closed handles";
    return out;
}

// Only the url is set. The other fields keep their defaults, and an empty method counts as GET.
HttpRequestRecord Get(const std::string& url) {
    HttpRequestRecord r;
    r.url = url;
    return r;
}

// The request line and headers up to and including the blank line, leaving the body out.
std::string HeadLines(const Request& request) {
    return request.raw.substr(0, request.raw.find("\r\n\r\n") + 4);
}

// Cookies that other tests left in the shared store for 127.0.0.1 are dropped.
void FreshCookieStore() {
    // Each call gets a new file name, so nothing an earlier call stored is loaded again.
    static int n = 0;
    // Next to the cookie file of the test program, which goes away with it.
    const std::filesystem::path dir = std::filesystem::path(CookieFilePath()).parent_path();
    SetCookieFilePath((dir / ("fresh_" + std::to_string(++n) + ".txt")).string());
}

const std::string kAccept(kAcceptLine);
// Drops the first 8 characters and the last 2, the "Accept: " name and the closing CRLF. What
// remains is the value the server parses from the line.
const std::string kAcceptValue = kAccept.substr(8, kAccept.size() - 10);

TEST(PerformHttpRequest, PlainGetSendsExactlyTheFixedLines) {
    FreshCookieStore();
    TestServer server;
    server.Serve("/img/a.jpg", "JPEG", "image/jpeg");
    // The query, %20 included, must reach the server unchanged as part of the target.
    const std::string url = server.Url("/img/a.jpg?x=1&y=%20");
    Outcome out = Perform(Get(url));
    ASSERT_EQ(out.kind, RecordKind::Response);
    EXPECT_TRUE(out.response.completed);
    EXPECT_TRUE(out.handlesOpen);
    EXPECT_EQ(out.response.body, "JPEG");
    // wantHeaders and wantCookies are left false, so both fields stay empty even though the server
    // answered with headers.
    EXPECT_EQ(out.response.rawHeaders, "");
    EXPECT_EQ(out.response.cookies, "");

    ASSERT_EQ(server.RequestCount(), 1u);
    // The exact head: Host, the fixed User-Agent, Accept, the url itself as Referer, and
    // Accept-Language. The fresh store means no Cookie line.
    EXPECT_EQ(HeadLines(server.LastRequest()),
              "GET /img/a.jpg?x=1&y=%20 HTTP/1.1\r\n"
              "Host: " +
                  server.HostPort() +
                  "\r\n"
                  "User-Agent: Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)\r\n" +
                  kAccept + "Referer: " + url + "\r\n" + "Accept-Language: zh-cn\r\n\r\n");
}

// Header names from the caller are matched in any case. A caller's line replaces the routine's
// default instead of adding a second line, and any other line goes out as written.
TEST(PerformHttpRequest, ExtraHeadersKeepTheirOwnLinesWhateverTheirCase) {
    struct Case {
        std::string extra;
        std::string acceptWanted;
        std::string refererWanted;  // "" = the url itself
        std::string languageWanted;
    };
    const Case cases[] = {
        {"accept: text/plain\r\n", "text/plain", "", "zh-cn"},
        {"REFERER: http://elsewhere.test/\r\nX-One: 1\r\n", kAcceptValue, "http://elsewhere.test/",
         "zh-cn"},
        {"Accept-Language: en\r\n", kAcceptValue, "", "en"},
        {"Accept: a\r\nReferer: r\r\nAccept-Language: l\r\n", "a", "r", "l"},
    };
    TestServer server;
    server.Serve("/p", "ok");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extra);
        HttpRequestRecord r = Get(server.Url("/p"));
        r.extraHeaders = c.extra;
        Outcome out = Perform(r);
        EXPECT_EQ(out.response.body, "ok");
        Request seen = server.LastRequest();
        EXPECT_EQ(seen.HeaderCount("Accept"), 1);
        EXPECT_EQ(seen.HeaderCount("Referer"), 1);
        EXPECT_EQ(seen.HeaderCount("Accept-Language"), 1);
        EXPECT_EQ(seen.Header("Accept"), c.acceptWanted);
        EXPECT_EQ(seen.Header("Referer"), c.refererWanted.empty() ? r.url : c.refererWanted);
        EXPECT_EQ(seen.Header("Accept-Language"), c.languageWanted);
    }
    // The second case is the only one carrying X-One, and each case makes one request, so it is
    // request 1.
    EXPECT_EQ(server.Requests()[1].Header("X-One"), "1");
}

TEST(PerformHttpRequest, MethodsInAnyCaseAndTheFailureRecordForOthers) {
    struct Case {
        std::string method;
        std::string sent;  // "" = nothing may be sent
    };
    // An empty method and any case of get or post are accepted. HEAD, PUT and DELETE end in the
    // failure record.
    const Case cases[] = {{"", "GET"},    {"get", "GET"},   {"Get", "GET"},
                          {"GET", "GET"}, {"post", "POST"}, {"Post", "POST"},
                          {"HEAD", ""},   {"PUT", ""},      {"DELETE", ""}};
    TestServer server;
    server.Serve("/m", "body");
    for (const Case& c : cases) {
        SCOPED_TRACE("method " + c.method);
        const std::size_t before = server.RequestCount();
        HttpRequestRecord r = Get(server.Url("/m"));
        r.method = c.method;
        Outcome out = Perform(r);
        ASSERT_EQ(out.kind, RecordKind::Response);
        // Refused methods send nothing and report no handles, so Perform has nothing to close.
        if (c.sent.empty()) {
            EXPECT_FALSE(out.response.completed);
            EXPECT_EQ(out.response.requestHandle, 0u);
            EXPECT_EQ(out.response.connectHandle, 0u);
            EXPECT_EQ(out.response.internetHandle, 0u);
            EXPECT_EQ(server.RequestCount(), before);
        } else {
            EXPECT_TRUE(out.response.completed);
            EXPECT_EQ(out.response.body, "body");
            ASSERT_EQ(server.RequestCount(), before + 1);
            EXPECT_EQ(server.LastRequest().method, c.sent);
        }
    }
}

TEST(PerformHttpRequest, PostLines) {
    struct Case {
        std::string method;
        std::string postData;
        std::string extra;
        std::string contentType;  // expected, "" = none
        int contentLengthLines;
        std::string body;
    };
    const Case cases[] = {
        {"POST", "a=1&b=2", "", "application/x-www-form-urlencoded", 1, "a=1&b=2"},
        {"POST", "{}", "content-type: application/json\r\n", "application/json", 1, "{}"},
        // The routine adds its own Content-Length line even when the caller wrote one.
        {"POST", "xyz", "Content-Length: 3\r\n", "application/x-www-form-urlencoded", 2, "xyz"},
        {"POST", "", "", "", -1, ""},
        {"GET", "ignored=1", "", "", 0, ""},
        {"", "ignored=1", "", "", 0, ""},
    };
    TestServer server;
    server.Serve("/form", "done");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.method + " [" + c.postData + "] " + c.extra);
        HttpRequestRecord r = Get(server.Url("/form"));
        r.method = c.method;
        r.postData = c.postData;
        r.extraHeaders = c.extra;
        Outcome out = Perform(r);
        EXPECT_EQ(out.response.body, "done");
        Request seen = server.LastRequest();
        EXPECT_EQ(seen.Header("Content-Type"), c.contentType);
        EXPECT_EQ(seen.HeaderCount("Content-Type"), c.contentType.empty() ? 0 : 1);
        // A count of -1 marks the empty POST, where an exact count is not required.
        if (c.contentLengthLines >= 0) {
            EXPECT_EQ(seen.HeaderCount("Content-Length"), c.contentLengthLines);
        } else {
            // An empty POST carries no length of ours; at most the protocol's own "0".
            EXPECT_LE(seen.HeaderCount("Content-Length"), 1);
            if (seen.HasHeader("Content-Length")) {
                EXPECT_EQ(seen.Header("Content-Length"), "0");
            }
        }
        // Each length line present must give the size of postData, the duplicate case included:
        // "xyz" makes both lines say 3.
        if (c.contentLengthLines >= 1) {
            EXPECT_EQ(seen.Header("Content-Length"), std::to_string(c.postData.size()));
        }
        EXPECT_EQ(seen.body, c.body);
        // The body goes out with the headers and is never announced with an Expect line.
        EXPECT_EQ(seen.HeaderCount("Expect"), 0);
    }
}

TEST(PerformHttpRequest, ResponsesComeBackByteForByte) {
    std::string big(12345, '\0');
    // The bytes include zeros and every high value, so a body treated as a C string or as text
    // would come back shorter or changed.
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>((i * 7919) % 256);
    TestServer server;
    server.Serve("/big", big, "application/octet-stream");
    server.Serve("/empty", "");
    server.Serve("/missing", "<h1>no such picture</h1>", "text/html", 404);
    server.Chunked("/chunked", big);
    // A body marked Content-Encoding: gzip must come back as the raw bytes sent, not decoded.
    server.Serve("/gz", std::string("\x1f\x8b\x08\x00rawgzip", 11), "image/jpeg", 200,
                 "Content-Encoding: gzip\r\n");
    // Larger than the room a read prepares at a time and than what is buffered before the
    // transfer pauses, with and without a length.
    std::string large((5 << 20) + 7, '\0');
    for (std::size_t i = 0; i < large.size(); ++i) large[i] = static_cast<char>((i * 131) % 251);
    server.Serve("/large", large, "image/jpeg");
    // A chunked body of 3 MiB plus 3 bytes, next to the 5 MiB plus 7 bytes of /large sent with a
    // length.
    server.Chunked("/large-chunked", large.substr(0, (3 << 20) + 3));
    struct Case {
        std::string path;
        std::string body;
    };
    const Case cases[] = {{"/big", big},
                          {"/empty", ""},
                          {"/missing", "<h1>no such picture</h1>"},
                          {"/chunked", big},
                          {"/gz", std::string("\x1f\x8b\x08\x00rawgzip", 11)},
                          {"/large", large},
                          {"/large-chunked", large.substr(0, (3 << 20) + 3)}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        Outcome out = Perform(Get(server.Url(c.path)));
        EXPECT_TRUE(out.response.completed);
        EXPECT_TRUE(out.handlesOpen);
        EXPECT_EQ(out.response.body.size(), c.body.size());
        // EXPECT_TRUE on == prints no contents on a mismatch, so megabytes of body are kept out of
        // the output.
        EXPECT_TRUE(out.response.body == c.body);
    }
}

TEST(PerformHttpRequest, BodyCutShortEndsInTheFailureRecord) {
    // A broken transfer must not hand back the bytes that came as if they were the whole body:
    // with a chunked body nobody downstream could tell.
    TestServer server;
    server.CutMidBody("/cut-length", std::string(5000, 'k'), 1234);
    Reply chunkedCut;
    chunkedCut.kind = Reply::Kind::Raw;
    // The chunk size line announces 0x1000 bytes, but only 700 follow before the reply ends.
    chunkedCut.body =
        "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nTransfer-Encoding: chunked\r\n\r\n"
        "1000\r\n" +
        std::string(700, 'c');
    server.ServeReply("/cut-chunked", chunkedCut);
    for (const char* path : {"/cut-length", "/cut-chunked"}) {
        SCOPED_TRACE(path);
        HttpRequestRecord request = Get(server.Url(path));
        // Asked for, so the check below shows that headers are also withheld when the transfer
        // fails.
        request.wantHeaders = true;
        const Outcome out = Perform(request);
        EXPECT_EQ(out.kind, RecordKind::Response);
        EXPECT_FALSE(out.response.completed);
        EXPECT_TRUE(out.response.body.empty());
        EXPECT_TRUE(out.response.rawHeaders.empty());
        EXPECT_FALSE(out.handlesOpen) << "the routine closes the handles of a failed transfer";
    }
}

TEST(PerformHttpRequest, ExplicitPortReachesThatPortWithOnlyThePathAsObject) {
    TestServer server;
    server.Serve("/a/b.jpg", "x");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port()) + "/a/b.jpg?q=1";
    EXPECT_EQ(Perform(Get(url)).response.body, "x");
    // The object is the path and query alone; host and port travel in the Host line instead.
    EXPECT_EQ(server.LastRequest().target, "/a/b.jpg?q=1");
    EXPECT_EQ(server.LastRequest().Header("Host"), server.HostPort());
}

TEST(PerformHttpRequest, BlankProxyUserAndPasswordCountAsNone) {
    TestServer server;
    server.Serve("/p", "direct");
    HttpRequestRecord r = Get(server.Url("/p"));
    // Blanks only, so the routine treats the proxy as unset and connects directly.
    r.proxy = "  \xe3\x80\x80 ";  // blanks, one of them full-width
    r.userName = "   ";
    r.password = " ";
    Outcome out = Perform(r);
    EXPECT_EQ(out.response.body, "direct");
    Request seen = server.LastRequest();
    EXPECT_FALSE(seen.absoluteForm);
    EXPECT_FALSE(seen.HasHeader("Authorization"));
}

TEST(PerformHttpRequest, ProxyGetsAbsoluteFormRequests) {
    TestServer proxy;
    proxy.Serve("/pic.jpg", "via proxy");
    HttpRequestRecord r = Get("http://pics.test/pic.jpg?v=2");
    r.proxy = proxy.HostPort();
    Outcome out = Perform(r);
    EXPECT_EQ(out.response.body, "via proxy");
    Request seen = proxy.LastRequest();
    // Through a proxy the target is the whole url, and Host is the url's host without the proxy's
    // port.
    EXPECT_TRUE(seen.absoluteForm);
    EXPECT_EQ(seen.target, "http://pics.test/pic.jpg?v=2");
    EXPECT_EQ(seen.Header("Host"), "pics.test");
}

TEST(PerformHttpRequest, CredentialsAnswerBasicAndDigestChallenges) {
    TestServer server;
    server.RequireBasicAuth("/basic", "ann", "s3cret", "basic ok");
    server.RequireDigestAuth("/digest", "ann", "s3cret", "digest ok");
    for (std::string path : {"/basic", "/digest"}) {
        SCOPED_TRACE(path);
        HttpRequestRecord r = Get(server.Url(path));
        r.userName = "ann";
        r.password = "s3cret";
        // The right credentials answer either challenge kind. With a wrong password or none, the
        // refusal's own body still comes back as the response.
        EXPECT_EQ(Perform(r).response.body, path.substr(1) + " ok");
        r.password = "wrong";
        EXPECT_EQ(Perform(r).response.body, "denied");
        r.userName = "";
        r.password = "";
        EXPECT_EQ(Perform(r).response.body, "denied");
    }
}

TEST(PerformHttpRequest, HeadersAndCookiesOnlyWhenAskedFor) {
    TestServer server;
    server.Serve("/c", "c", "text/html", 200,
                 "Set-Cookie: a=1; path=/\r\nSet-Cookie: b=2; path=/\r\nX-Long: " +
                     std::string(3000, 'h') + "\r\n");
    HttpRequestRecord r = Get(server.Url("/c"));
    // A nonblank cookie field keeps the store out of the request, as the "mine=1", false case of
    // the combinations test shows.
    r.cookies = "sent=1";  // keeps the shared store out of this test
    r.wantCookies = true;
    Outcome cookiesOnly = Perform(r);
    // Only the name=value part of each Set-Cookie, joined by "; " with the attributes left out.
    EXPECT_EQ(cookiesOnly.response.cookies, "a=1; b=2");
    EXPECT_EQ(cookiesOnly.response.rawHeaders, "");

    r.wantHeaders = true;
    Outcome both = Perform(r);
    EXPECT_EQ(both.response.cookies, "a=1; b=2");
    // A header block longer than 2048 bytes comes back whole.
    const std::string& raw = both.response.rawHeaders;
    EXPECT_EQ(raw.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << raw;
    EXPECT_NE(raw.find("Set-Cookie: b=2; path=/\r\n"), std::string::npos);
    EXPECT_NE(raw.find(std::string(3000, 'h') + "\r\n"), std::string::npos);
    // The block ends with its blank line.
    EXPECT_EQ(raw.substr(raw.size() - 4), "\r\n\r\n");

    r.wantCookies = false;
    EXPECT_EQ(Perform(r).response.cookies, "");
}

TEST(PerformHttpRequest, RawHeadersAreThoseOfTheFinalResponse) {
    TestServer server;
    server.Redirect("/old", "/new", 301);
    server.Serve("/new", "moved here", "text/plain");
    HttpRequestRecord r = Get(server.Url("/old"));
    r.wantHeaders = true;
    Outcome out = Perform(r);
    EXPECT_EQ(out.response.body, "moved here");
    // After a 301 the headers are those of the final 200 answer, with no Location left from the
    // redirect.
    EXPECT_EQ(out.response.rawHeaders.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_EQ(out.response.rawHeaders.find("Location"), std::string::npos);
}

TEST(PerformHttpRequest, InvalidOrMissingRequestLeavesTheExchangeAlone) {
    // A null exchange must be ignored.
    PerformHttpRequest(nullptr);
    HttpExchange exchange;
    HttpRequestRecord r = Get("http://127.0.0.1:1/");
    r.valid = false;
    exchange.WriteRequest(r);
    const std::string before = exchange.Read().bytes;
    PerformHttpRequest(&exchange);
    EXPECT_EQ(exchange.Read().kind, RecordKind::Request);
    // An invalid record is left as it was: still a request, byte for byte.
    EXPECT_EQ(exchange.Read().bytes, before);
}

TEST(PerformHttpRequest, EmptyHostEndsInTheFailureRecord) {
    Outcome out = Perform(Get("http:///nohost"));
    ASSERT_EQ(out.kind, RecordKind::Response);
    EXPECT_FALSE(out.response.completed);
    // A url without a host gives the failure record with no handles.
    EXPECT_EQ(out.response.requestHandle, 0u);
}

TEST(BuildRequestHeaders, AppendsOnlyWhatIsMissing) {
    // The missing lines go after the caller's text, in the order Accept, Referer, Accept-Language.
    EXPECT_EQ(BuildRequestHeaders("", "http://a.test/x"),
              kAccept + "Referer: http://a.test/x\r\nAccept-Language: zh-cn\r\n");
    // "Accept: " is not found inside "Accept-Language: ", and the other way round.
    EXPECT_EQ(BuildRequestHeaders("Accept-Language: en\r\n", "u"),
              "Accept-Language: en\r\n" + kAccept + "Referer: u\r\n");
}

}  // namespace
}  // namespace vantrel::http

namespace vantrel::http {
namespace {

TEST(PerformHttpRequest, CookieFieldAndSystemStoreCombinations) {
    struct Case {
        std::string cookies;
        bool useSystemCookieStore;
        bool storeTakesPart;  // the store's cookies go out, and the response's get stored
    };
    // A blank cookie field counts as empty. A nonblank field without the system store shuts the
    // store out both ways. With the system store, the store takes part whatever the field holds.
    const Case cases[] = {
        {"", false, true}, {"  ", false, true},    {"mine=1", false, false},
        {"", true, true},  {"mine=1", true, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE("[" + c.cookies + "] " + std::to_string(c.useSystemCookieStore));
        FreshCookieStore();
        // Put into the fresh store before each case, so whether it goes out shows whether the
        // store took part.
        ASSERT_TRUE(InternetSetCookie("http://127.0.0.1", "stored", "s; path=/"));
        TestServer server;
        // A new name each round, so a cookie stored by an earlier round can't pass for this one.
        const std::string fresh = "r" + std::to_string(++round);
        server.Serve("/set", "", "text/html", 200, "Set-Cookie: " + fresh + "=v; path=/\r\n");
        server.Serve("/look", "");
        HttpRequestRecord r = Get(server.Url("/set"));
        r.cookies = c.cookies;
        r.useSystemCookieStore = c.useSystemCookieStore;
        Perform(r);
        const Request sent = server.LastRequest();
        if (!text::IsBlank(c.cookies)) {
            // A nonblank field must go out as its own Cookie line, exactly as given.
            EXPECT_NE(sent.raw.find("\r\nCookie: " + c.cookies + "\r\n"), std::string::npos)
                << sent.raw;
        }
        EXPECT_EQ(sent.raw.find("stored=s") != std::string::npos, c.storeTakesPart) << sent.raw;

        // A plain request with default fields, so the store takes part; its Cookie line shows what
        // the store holds now.
        Perform(Get(server.Url("/look")));  // plain request: what is in the store now
        const std::string later = server.LastRequest().Header("Cookie");
        EXPECT_EQ(later.find(fresh + "=v") != std::string::npos, c.storeTakesPart) << later;
    }
}

}  // namespace
}  // namespace vantrel::http
