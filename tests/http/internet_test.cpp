// The internet layer against the loopback server: redirects, keep-alive, cookies, limits and
// cancellation.

#include "http/internet.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "http/engine.h"
#include "support/process_memory.h"
#include "support/test_server.h"

namespace vantrel::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TestServer;

// One request's three handles, closed in reverse order.
struct Opened {
    InternetHandle internet = 0;
    InternetHandle connect = 0;
    InternetHandle request = 0;

    Opened(int port, const std::string& object, std::uint32_t flags = kFlagReload,
           const std::string& verb = "GET", const std::string& user = {},
           const std::string& password = {}) {
        // Each Opened starts its own internet handle, so two Opened objects share no handle; any
        // connection reuse the tests count happens beneath the handle layer.
        internet = InternetOpen("vantrel-test", AccessType::Direct);
        connect = InternetConnect(internet, "127.0.0.1", port, user, password);
        // The last argument false asks for a plain request; the TLS cases pass true instead.
        request = HttpOpenRequest(connect, verb, object, "HTTP/1.1", flags, false);
    }
    // Request first, then connect, then internet, so each handle is closed before the one it was
    // opened from. A test may already have closed request itself; the close here then just returns
    // false, as HandlesAreSmallKindCheckedAndClosedOnce expects of a second close.
    ~Opened() {
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
    }
    // sent holds what HttpSendRequest returned. endedOk is the ok flag of the read that brought
    // zero bytes, which tells a real end of body from a failed or cut one.
    struct Result {
        bool sent = false;
        std::string body;
        bool endedOk = false;
    };
    // Sends once, then reads 4096 bytes at a time until a read returns nothing. Reading runs even
    // when sending failed, and the failing cases expect it to yield an empty body.
    Result Fetch(const std::string& headers = {}) {
        Result result;
        result.sent = HttpSendRequest(request, headers);
        char buf[4096];
        for (;;) {
            ReadResult r = InternetReadFile(request, buf, sizeof buf);
            // A zero count ends the loop either way; only r.ok says whether it was the true end.
            // Example: a body cut after 1234 of 5000 bytes gives 1234 bytes, then count 0 with ok
            // false.
            if (r.count == 0) {
                result.endedOk = r.ok;
                break;
            }
            result.body.append(buf, r.count);
        }
        return result;
    }
};

TEST(Internet, RedirectsAreFollowedUpToTenAndOnlyToHttp) {
    TestServer server;
    // Builds the chain /r0 -> /r1 -> ... -> /r10 -> /r11. Starting at /r1 takes ten hops and
    // reaches the body; starting at /r0 takes eleven and must fail.
    for (int i = 0; i < 11; ++i) {
        server.Redirect("/r" + std::to_string(i), "/r" + std::to_string(i + 1));
    }
    server.Serve("/r11", "arrived");
    server.Redirect("/loop", "/loop");
    server.Redirect("/ftp", "ftp://127.0.0.1/x");
    server.Redirect("/file", "file:///etc/passwd");
    struct Case {
        std::string start;
        bool sent;
        std::string body;
    };
    const Case cases[] = {
        {"/r1", true, "arrived"},  // ten redirects
        {"/r0", false, ""},        // eleven
        {"/loop", false, ""},     {"/ftp", false, ""}, {"/file", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.start);
        Opened o(server.port(), c.start);
        auto start = Clock::now();
        Opened::Result r = o.Fetch();
        EXPECT_EQ(r.sent, c.sent);
        EXPECT_EQ(r.body, c.body);
        EXPECT_EQ(r.endedOk, c.sent);
        // A failing chain, the self-loop included, must give up within five seconds rather than
        // keep following.
        EXPECT_LT(Clock::now() - start, 5s);
    }
}

// Each round fetches /a.jpg on a new thread that is joined before /b.jpg is fetched here. Six
// requests over one server connection show the kept connection passing between handles and
// threads.
TEST(Internet, KeepAliveConnectionIsReusedAcrossRequestsAndThreads) {
    TestServer server;
    server.Serve("/a.jpg", std::string(30000, 'a'));
    server.Serve("/b.jpg", std::string(100, 'b'));
    for (int i = 0; i < 3; ++i) {
        std::thread([&] {
            Opened a(server.port(), "/a.jpg");
            EXPECT_EQ(a.Fetch().body.size(), 30000u);
        }).join();
        Opened b(server.port(), "/b.jpg");
        EXPECT_EQ(b.Fetch().body.size(), 100u);
    }
    EXPECT_EQ(server.RequestCount(), 6u);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

// The layer's requests are transfers of the engine: they share its connections with every other
// transfer of the process.
TEST(Internet, RequestsShareTheEnginesConnections) {
    TestServer server;
    server.Serve("/a.jpg", std::string(3000, 'a'));
    // PerformTransfer goes to the engine directly. Alternating it with Opened fetches and counting
    // four requests on one connection shows both paths use the same pool.
    TransferRequest plain;
    plain.url = server.Url("/a.jpg");
    for (int i = 0; i < 2; ++i) {
        EXPECT_TRUE(PerformTransfer(plain).Completed());
        Opened o(server.port(), "/a.jpg");
        EXPECT_EQ(o.Fetch().body.size(), 3000u);
    }
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(server.ConnectionCount(), 1);
}

TEST(Internet, AbortedTransferDoesNotLeaveItsConnectionForTheNextRequest) {
    TestServer server;
    server.Trickle("/slow", "abcdef", 200ms);
    server.Serve("/ok", "fine");
    {
        // Only one byte of /slow is read before the handles close. The connection still holds
        // unread body, so /ok must get a second connection, as the count of 2 checks, rather than
        // reuse that one.
        Opened slow(server.port(), "/slow");
        ASSERT_TRUE(HttpSendRequest(slow.request, ""));
        char c;
        EXPECT_EQ(InternetReadFile(slow.request, &c, 1).count, 1u);
    }  // closed half-way through the body
    Opened next(server.port(), "/ok");
    EXPECT_EQ(next.Fetch().body, "fine");
    EXPECT_EQ(server.ConnectionCount(), 2);
}

TEST(Internet, CutConnectionEndsTheReadAsAFailureAfterTheBytesThatCame) {
    TestServer server;
    // The server drops the connection after 1234 of the 5000 bytes. The bytes that came are still
    // handed out, and only the final empty read reports failure.
    server.CutMidBody("/cut", std::string(5000, 'k'), 1234);
    Opened o(server.port(), "/cut");
    Opened::Result r = o.Fetch();
    EXPECT_TRUE(r.sent);
    EXPECT_EQ(r.body, std::string(1234, 'k'));
    EXPECT_FALSE(r.endedOk);
}

TEST(Internet, ClosedPortFailsAtOnce) {
    // Nobody listens on this port. The refused connect must fail the send within two seconds.
    testing::ClosedPort closed;
    auto start = Clock::now();
    Opened o(closed.port(), "/x");
    Opened::Result r = o.Fetch();
    EXPECT_FALSE(r.sent);
    EXPECT_EQ(r.body, "");
    EXPECT_LT(Clock::now() - start, 2s);
}

TEST(Internet, EndlessBodyStopsAtTheCapWithBoundedMemory) {
    TestServer server;
    server.Endless("/endless");
    Opened o(server.port(), "/endless");
    ASSERT_TRUE(HttpSendRequest(o.request, ""));
    // Measured after the send, so only what the body reading adds is weighed against the 64 MiB
    // bound.
    const std::size_t before = testing::ProcessMemoryBytes("VmRSS:");
    std::size_t peak = before;
    std::size_t total = 0;
    std::vector<char> buf(1 << 16);
    ReadResult r;
    while ((r = InternetReadFile(o.request, buf.data(), buf.size())).count > 0) {
        total += r.count;
        // True about once per 16 MiB: just after total passes a multiple of 16 MiB the remainder
        // is below one buffer. With full 65536-byte reads, 256 reads reach 16777216, remainder 0.
        if (total % (16 << 20) < buf.size())
            peak = std::max(peak, testing::ProcessMemoryBytes("VmRSS:"));
    }
    // Reading stops at the cap with a failed read, not a clean end.
    EXPECT_FALSE(r.ok);
    EXPECT_LE(total, kMaxBodyBytes);
    // Together with the line above, this bounds total to the last 4 MiB below the cap. Delivery
    // may stop short of the cap, but not by more than that.
    EXPECT_GT(total, kMaxBodyBytes - (4u << 20));
    // The layer holds at most a few MiB of unread body, however much the server pushes.
    EXPECT_LT(peak - before, std::size_t{64} << 20);
}

TEST(Internet, AnnouncedLengthOverTheCapFailsBeforeTheBody) {
    TestServer server;
    testing::Reply reply;
    reply.kind = testing::Reply::Kind::Raw;
    // Announces one byte more than the cap. The four bytes that follow must never reach the
    // caller.
    reply.body =
        "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(kMaxBodyBytes + 1) + "\r\n\r\nxxxx";
    server.ServeReply("/huge", reply);
    Opened o(server.port(), "/huge");
    Opened::Result r = o.Fetch();
    EXPECT_EQ(r.body, "");
    EXPECT_FALSE(r.endedOk);
}

// Cancel (or close) from another thread while the owner is blocked; returns how long the
// blocked call took after the cancel.
template <typename Block, typename Stop>
Clock::duration BlockedReturnsAfter(Block block, Stop stop) {
    // returnedAt is written before returned is set and read only after join, so the main thread
    // sees its final value.
    std::atomic<bool> returned{false};
    Clock::time_point returnedAt;
    std::thread owner([&] {
        block();
        returnedAt = Clock::now();
        returned = true;
    });
    // Gives the owner thread time to enter the blocking call. If it returned already, the
    // expectation below reports that the call never blocked.
    std::this_thread::sleep_for(300ms);
    EXPECT_FALSE(returned.load()) << "the call did not block";
    const auto stoppedAt = Clock::now();
    stop();
    owner.join();
    // The time from the stop call to the return of block(); the callers require under a second.
    return returnedAt - stoppedAt;
}

TEST(Internet, CancelAndCloseWakeBlockedSendAndRead) {
    TestServer server;
    // /silent never answers, so the send blocks until InternetCancel from the other thread wakes
    // it.
    server.Silent("/silent");
    server.Trickle("/trickle", std::string(100, 't'), 1000ms);
    const std::size_t handlesBefore = OpenHandleCount();
    {
        Opened o(server.port(), "/silent");
        auto took = BlockedReturnsAfter([&] { EXPECT_FALSE(HttpSendRequest(o.request, "")); },
                                        [&] { InternetCancel(o.request); });
        EXPECT_LT(took, 1s);
        char c;
        EXPECT_EQ(InternetReadFile(o.request, &c, 1).count, 0u);  // later calls fail at once
    }
    {
        Opened o(server.port(), "/trickle");
        ASSERT_TRUE(HttpSendRequest(o.request, ""));
        char buf[200];
        // One byte arrives here. The next read blocks for more and must be woken by closing the
        // handle from the other thread.
        EXPECT_EQ(InternetReadFile(o.request, buf, sizeof buf).count, 1u);
        auto took = BlockedReturnsAfter(
            [&] { EXPECT_EQ(InternetReadFile(o.request, buf, sizeof buf).count, 0u); },
            [&] { EXPECT_TRUE(InternetCloseHandle(o.request)); });
        EXPECT_LT(took, 1s);
        // The stop lambda already closed it. This close fails, and so does the destructor's.
        EXPECT_FALSE(InternetCloseHandle(o.request));  // closed once only
    }
    // Cancel and close from another thread must leave the handle count where it was once the
    // Opened objects are gone.
    EXPECT_EQ(OpenHandleCount(), handlesBefore);
}

TEST(Internet, CookiesSetByOneResponseGoWithTheNextRequestAndIntoTheFile) {
    TestServer server;
    server.Serve("/login", "in", "text/html", 200,
                 "Set-Cookie: sid=s1; path=/\r\nSet-Cookie: keep=k1; Max-Age=3600; path=/\r\n");
    server.Serve("/page", "page");
    { Opened(server.port(), "/login").Fetch(); }
    { Opened(server.port(), "/page").Fetch(); }
    const std::string sent = server.LastRequest().Header("Cookie");
    EXPECT_NE(sent.find("sid=s1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("keep=k1"), std::string::npos) << sent;

    // A request without cookies neither sends nor takes any.
    server.Serve("/nocookie", "n", "text/html", 200, "Set-Cookie: other=o1; path=/\r\n");
    { Opened(server.port(), "/nocookie", kFlagReload | kFlagNoCookies).Fetch(); }
    EXPECT_FALSE(server.LastRequest().HasHeader("Cookie"));
    { Opened(server.port(), "/page").Fetch(); }
    EXPECT_EQ(server.LastRequest().Header("Cookie").find("other"), std::string::npos);

    std::ifstream file(CookieFilePath());
    std::stringstream content;
    content << file.rdbuf();
    // The file holds tab-separated fields with name then value, like the lines the loading test
    // writes. Only keep, the cookie with a Max-Age, is looked for here.
    EXPECT_NE(content.str().find("\tkeep\tk1"), std::string::npos) << content.str();
    // Cookies are credentials: nobody but the owner may read the file.
    const auto perms = std::filesystem::status(CookieFilePath()).permissions();
    // Masks the group and others bits of the file mode; none may be set.
    EXPECT_EQ(perms & (std::filesystem::perms::group_all | std::filesystem::perms::others_all),
              std::filesystem::perms::none);
}

TEST(Internet, CookieFileIsLoadedAndSessionCookiesOfEarlierRunsAreDropped) {
    // Saved and restored below so later tests go on using the program's own cookie file. The
    // EXPECT before the restore does not return early.
    const std::string previous = CookieFilePath();
    const std::string path = ::testing::TempDir() + "vantrel_cookie_load.txt";
    {
        std::ofstream file(path);
        file << "# Netscape HTTP Cookie File\n"
             << "127.0.0.1\tFALSE\t/\tFALSE\t4102444800\tlasting\tyes\n"
             << "127.0.0.1\tFALSE\t/\tFALSE\t0\tsession\tno\n";
    }
    SetCookieFilePath(path);
    TestServer server;
    server.Serve("/p", "");
    { Opened(server.port(), "/p").Fetch(); }
    // The line whose expiry field is 0 is dropped on loading, so only lasting is sent.
    EXPECT_EQ(server.LastRequest().Header("Cookie"), "lasting=yes");
    SetCookieFilePath(previous);
    std::remove(path.c_str());
}

TEST(Internet, SetCookieKeepsToItsOwnDomain) {
    TestServer server;
    server.Serve("/p", "");
    // Name given apart from the data; the data "1; path=/" supplies value and attributes.
    EXPECT_TRUE(InternetSetCookie("http://127.0.0.1", "mine", "1; path=/"));
    // An empty name means the data carries name=value itself, whatever path the url has.
    EXPECT_TRUE(InternetSetCookie("http://127.0.0.1/any/path", "", "whole=2; path=/"));
    // A domain attribute naming another host than the url's is refused.
    EXPECT_FALSE(InternetSetCookie("http://127.0.0.1", "theirs", "1; domain=other.test"));
    EXPECT_FALSE(InternetSetCookie("", "x", "1"));
    { Opened(server.port(), "/p", kFlagReload).Fetch(); }
    const std::string sent = server.LastRequest().Header("Cookie");
    EXPECT_NE(sent.find("mine=1"), std::string::npos) << sent;
    EXPECT_NE(sent.find("whole=2"), std::string::npos) << sent;
    EXPECT_EQ(sent.find("theirs"), std::string::npos) << sent;
}

TEST(Internet, HandlesAreSmallKindCheckedAndClosedOnce) {
    InternetHandle internet = InternetOpen("a", AccessType::Direct);
    ASSERT_NE(internet, 0u);
    // An empty host is refused when connecting, before any request exists.
    EXPECT_EQ(InternetConnect(internet, "", 80), 0u);           // no server
    // 70000 is above the 65535 limit of a port.
    EXPECT_EQ(InternetConnect(internet, "h.test", 70000), 0u);  // no such port
    // An internet handle is the wrong kind to open a request from, so zero comes back.
    EXPECT_EQ(HttpOpenRequest(internet, "GET", "/", "HTTP/1.1", 0, false), 0u);
    InternetHandle connect = InternetConnect(internet, "h.test", 80);
    ASSERT_NE(connect, 0u);
    InternetHandle request = HttpOpenRequest(connect, "GET", "/", "HTTP/1.1", 0, false);
    ASSERT_NE(request, 0u);
    EXPECT_EQ(HttpQueryRawHeaders(request), "");
    char c;
    EXPECT_EQ(InternetReadFile(request, &c, 1).count, 0u);  // nothing sent yet
    // A connect handle is not a request, so reading from it gives nothing.
    EXPECT_EQ(InternetReadFile(connect, &c, 1).count, 0u);
    EXPECT_TRUE(InternetCloseHandle(request));
    EXPECT_FALSE(InternetCloseHandle(request));
    EXPECT_FALSE(HttpSendRequest(request, ""));
    EXPECT_TRUE(InternetCloseHandle(connect));
    EXPECT_TRUE(InternetCloseHandle(internet));
    // Zero is no handle, so closing it fails.
    EXPECT_FALSE(InternetCloseHandle(0));
}

TEST(Internet, SecureRequestSpeaksTls) {
    // No TLS server here. A plain server hangs up on the handshake, so the plain answer is never
    // read; and a proxy for https is asked for a tunnel to the default port 443.
    TestServer server;
    server.Serve("/s", "plain");
    {
        InternetHandle internet = InternetOpen("a", AccessType::Direct);
        InternetHandle connect = InternetConnect(internet, "127.0.0.1", server.port());
        InternetHandle request =
            HttpOpenRequest(connect, "GET", "/s", "HTTP/1.1", kFlagReload, true);
        EXPECT_FALSE(HttpSendRequest(request, ""));
        char c;
        EXPECT_EQ(InternetReadFile(request, &c, 1).count, 0u);
        // The plain server never saw a complete HTTP request, because the handshake failed first.
        EXPECT_EQ(server.RequestCount(), 0u);
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
    }
    TestServer proxy;
    // One list gives https its own entry, the other a bare host:port. In both cases https must use
    // the proxy, and the http= entry must stay unused.
    for (const std::string& list : {"https=" + proxy.HostPort(), proxy.HostPort()}) {
        SCOPED_TRACE(list);
        const std::size_t before = proxy.RequestCount();
        InternetHandle internet =
            InternetOpen("a", AccessType::Proxy, "http=unused.test:1 " + list);
        // Port 0 takes the scheme's default, which the CONNECT target shows as 443.
        InternetHandle connect = InternetConnect(internet, "pics.test", 0);
        InternetHandle request =
            HttpOpenRequest(connect, "GET", "/s", "HTTP/1.1", kFlagReload, true);
        EXPECT_FALSE(HttpSendRequest(request, ""));
        // ASSERT keeps LastRequest from being read when the proxy got nothing.
        ASSERT_EQ(proxy.RequestCount(), before + 1);
        EXPECT_EQ(proxy.LastRequest().method, "CONNECT");
        EXPECT_EQ(proxy.LastRequest().target, "pics.test:443");
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
    }
}

}  // namespace
}  // namespace vantrel::http

namespace vantrel::http {
namespace {

TEST(Internet, HttpsRoundTripOverKeptConnection) {
    TestServer server(TestServer::Security::Tls);
    server.Serve("/secure.jpg", std::string(50000, 's'), "image/jpeg");
    // Makes the server's own certificate trusted for the handshake.
    SetCaFile(server.CertificateFile());
    for (int i = 0; i < 2; ++i) {
        InternetHandle internet = InternetOpen("a", AccessType::Direct);
        InternetHandle connect = InternetConnect(internet, "127.0.0.1", server.port());
        InternetHandle request =
            HttpOpenRequest(connect, "GET", "/secure.jpg", "HTTP/1.1", kFlagReload, true);
        EXPECT_TRUE(HttpSendRequest(request, ""));
        std::string body;
        char buf[2048];
        for (ReadResult r; (r = InternetReadFile(request, buf, sizeof buf)).count > 0;) {
            body.append(buf, r.count);
        }
        EXPECT_EQ(body, std::string(50000, 's'));
        InternetCloseHandle(request);
        InternetCloseHandle(connect);
        InternetCloseHandle(internet);
    }
    // Two requests on separate handles share one TLS connection.
    EXPECT_EQ(server.ConnectionCount(), 1);

    // Without trusting the certificate the fetch fails.
    SetCaFile("");
    // A new server, so no connection kept from the trusted round can carry the request past the
    // certificate check.
    TestServer other(TestServer::Security::Tls);
    other.Serve("/x", "x");
    InternetHandle internet = InternetOpen("a", AccessType::Direct);
    InternetHandle connect = InternetConnect(internet, "127.0.0.1", other.port());
    InternetHandle request = HttpOpenRequest(connect, "GET", "/x", "HTTP/1.1", kFlagReload, true);
    EXPECT_FALSE(HttpSendRequest(request, ""));
    InternetCloseHandle(request);
    InternetCloseHandle(connect);
    InternetCloseHandle(internet);
    // The failure comes at the handshake, before any request reaches the server.
    EXPECT_EQ(other.RequestCount(), 0u);
}

}  // namespace
}  // namespace vantrel::http
