// FetchWithTimeLimit against the loopback server.

#include "download/fetch.h"

#include <gtest/gtest.h>
#include <pthread.h>
#include <sched.h>
#include <stdlib.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "http/internet.h"
#include "support/hanging_resolver.h"
#include "support/temp_cookie_file.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TestServer;

// The fetches of this test program keep their cookies in a temporary file.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::TempCookieFile("fetch"));

class FetchTest : public ::testing::Test {
  protected:
    void SetUp() override { handlesBefore_ = http::OpenHandleCount(); }
    void TearDown() override {
        EXPECT_EQ(http::OpenHandleCount(), handlesBefore_) << "a handle was not closed, or twice";
    }
    std::size_t handlesBefore_ = 0;
};

template <typename F>
Clock::duration Timed(F f) {
    const auto start = Clock::now();
    f();
    return Clock::now() - start;
}

TEST_F(FetchTest, SuccessReturnsTheBodyAndSetsTheOutValues) {
    std::string big(12345, '\0');
    for (std::size_t i = 0; i < big.size(); ++i) big[i] = static_cast<char>(i * 131 % 251);
    TestServer server;
    server.Serve("/big.jpg", big, "image/jpeg", 200, "Set-Cookie: f=1; path=/\r\n");
    server.Serve("/gone.jpg", "<p>not here</p>", "text/html", 404);
    server.Serve("/empty.jpg", "", "image/jpeg");

    std::string headers = "old", cookies = "old";
    FetchOptions options;
    options.headersOut = &headers;
    options.cookiesOut = &cookies;
    EXPECT_TRUE(FetchWithTimeLimit(server.Url("/big.jpg"), options) == big);
    EXPECT_EQ(headers.rfind("HTTP/1.1 200 OK\r\n", 0), 0u);
    EXPECT_NE(headers.find("Content-Length: 12345\r\n"), std::string::npos);
    EXPECT_EQ(cookies, "f=1");

    EXPECT_EQ(FetchWithTimeLimit(server.Url("/gone.jpg"), options), "<p>not here</p>");
    EXPECT_EQ(headers.rfind("HTTP/1.1 404 Not Found\r\n", 0), 0u);
    EXPECT_EQ(cookies, "");

    headers = "old";
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/empty.jpg"), options), "");
    EXPECT_NE(headers, "old");  // an empty body that completed still sets the out values

    EXPECT_EQ(server.ConnectionCount(), 1);  // one connection for the three fetches
}

TEST_F(FetchTest, FailuresLeaveTheOutValuesAlone) {
    TestServer server;
    server.Silent("/silent");
    server.Serve("/ok", "ok");
    struct Case {
        std::string name;
        std::string url;
        std::string method;
        int timeLimit;
        Clock::duration atMost;
    };
    const Case cases[] = {
        {"HEAD", server.Url("/ok"), "HEAD", 30, 2s},
        {"PUT", server.Url("/ok"), "put", 30, 2s},
        {"no host", "http:///a.jpg", "", 30, 2s},
        {"time-out", server.Url("/silent"), "", 1, 3s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::string headers = "kept", cookies = "kept";
        FetchOptions options;
        options.method = c.method;
        options.timeLimit = c.timeLimit;
        options.headersOut = &headers;
        options.cookiesOut = &cookies;
        std::string body = "x";
        EXPECT_LT(Timed([&] { body = FetchWithTimeLimit(c.url, options); }), c.atMost);
        EXPECT_EQ(body, "");
        EXPECT_EQ(headers, "kept");
        EXPECT_EQ(cookies, "kept");
    }
}

TEST_F(FetchTest, UnreachableServerReturnsAtOnceAsACompletedEmptyFetch) {
    // The send fails, which the request routine does not judge: the fetch completes with an
    // empty body and empty out values, without waiting for the limit.
    testing::ClosedPort closed;
    std::string headers = "old", cookies = "old";
    FetchOptions options;
    options.headersOut = &headers;
    options.cookiesOut = &cookies;
    std::string body = "x";
    EXPECT_LT(Timed([&] { body = FetchWithTimeLimit(closed.Url("/a.jpg"), options); }), 2s);
    EXPECT_EQ(body, "");
    EXPECT_EQ(headers, "");
    EXPECT_EQ(cookies, "");
}

TEST_F(FetchTest, CallerKeepsItsCpuSet) {
    // The caller narrows its CPU set for the moment it starts the request thread; it must get
    // its whole set back, whether the fetch succeeds or fails.
    cpu_set_t before;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof before, &before), 0);
    TestServer server;
    server.Serve("/a.jpg", "picture", "image/jpeg");
    testing::ClosedPort closed;
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/a.jpg")), "picture");
    EXPECT_EQ(FetchWithTimeLimit(closed.Url("/a.jpg")), "");
    cpu_set_t after;
    ASSERT_EQ(pthread_getaffinity_np(pthread_self(), sizeof after, &after), 0);
    EXPECT_TRUE(CPU_EQUAL(&before, &after));
}

TEST_F(FetchTest, SilentOrTricklingServerIsAbandonedAtTheLimit) {
    TestServer server;
    server.Silent("/silent");
    server.Trickle("/trickle", std::string(20, 't'), 500ms);
    for (std::string path : {"/silent", "/trickle"}) {
        SCOPED_TRACE(path);
        FetchOptions options;
        options.timeLimit = 2;
        std::string body = "x";
        const auto took = Timed([&] { body = FetchWithTimeLimit(server.Url(path), options); });
        EXPECT_EQ(body, "");
        EXPECT_GE(took, 1900ms);
        EXPECT_LT(took, 3500ms);
    }
}

// With the limit on stalls only, a body that keeps coming outlasts the limit, while silence ends
// the fetch after the limit, wherever it falls, and the whole fetch still has its cap.
TEST_F(FetchTest, LimitOnStallsOnlyLetsAFlowingBodyOutlastIt) {
    TestServer server;
    const std::string slow(12, 's');  // a byte every 250 ms: 3 s in all
    server.Trickle("/slow", slow, 250ms);
    server.Silent("/silent");
    server.CutMidBody("/stalls", std::string(1000, 'c'), 400, testing::Reply::End::Hold);
    struct Case {
        const char* path;
        bool stallsOnly;
        int longestFetch;
        std::string body;
        std::chrono::milliseconds atLeast;
        std::chrono::milliseconds below;
    } cases[] = {
        {"/slow", false, 0, "", 900ms, 2500ms},    // the limit covers the whole fetch
        {"/slow", true, 0, slow, 2500ms, 5000ms},  // flowing: never a second of silence
        {"/slow", true, 2, "", 1900ms, 3000ms},    // flowing, but past the cap
        {"/silent", true, 0, "", 900ms, 3000ms},   // nothing ever comes
        {"/stalls", true, 0, "", 900ms, 3000ms},   // a part, then silence
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.path) + (c.stallsOnly ? " stalls only" : " whole fetch"));
        FetchOptions options;
        options.timeLimit = 1;
        options.limitOnlyStalls = c.stallsOnly;
        options.longestFetch = c.longestFetch;
        std::string body = "x";
        const auto took = Timed([&] { body = FetchWithTimeLimit(server.Url(c.path), options); });
        EXPECT_EQ(body, c.body);
        EXPECT_GE(took, c.atLeast);
        EXPECT_LT(took, c.below);
    }
}

TEST(FetchTimeLimit, ZeroOrNegativeMeansTheDefault) {
    EXPECT_EQ(EffectiveTimeLimitSeconds(0), 90);
    EXPECT_EQ(EffectiveTimeLimitSeconds(-5), 90);
    EXPECT_EQ(EffectiveTimeLimitSeconds(5), 5);
    EXPECT_EQ(kDefaultTimeLimitSeconds, 90);
}

TEST_F(FetchTest, CancelFlagAbandonsTheFetchPromptly) {
    TestServer server;
    server.Silent("/silent");
    std::atomic<bool> cancel{false};
    FetchOptions options;  // timeLimit 0: 90 s, so only the flag can end this
    options.cancel = &cancel;
    std::string headers = "kept";
    options.headersOut = &headers;
    Clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(1500ms);
        cancelledAt = Clock::now();
        CancelFetch(cancel);
    });
    const auto start = Clock::now();
    const std::string body = FetchWithTimeLimit(server.Url("/silent"), options);
    const auto end = Clock::now();
    canceller.join();
    EXPECT_EQ(body, "");
    EXPECT_EQ(headers, "kept");
    EXPECT_GE(end - start, 1400ms);  // a limit of 0 did not end it at once
    EXPECT_LT(end - cancelledAt, 500ms);
}

// The lookup of the host name hangs (a resolver that never answers): neither the limit nor a
// cancel may wait for it.
TEST_F(FetchTest, HangingNameLookupGivesWayToTheLimitAndToCancel) {
    TestServer server;  // the port is real; only the name never resolves
    const std::string url =
        "http://" + std::string(testing::kHangingHost) + ":" + std::to_string(server.port()) + "/a";
    const int lookupsBefore = testing::HangingLookupsStarted();

    FetchOptions limited;
    limited.timeLimit = 2;
    std::string body = "x";
    const auto took = Timed([&] { body = FetchWithTimeLimit(url, limited); });
    EXPECT_EQ(body, "");
    EXPECT_GE(took, 1900ms);
    EXPECT_LT(took, 4s);

    std::atomic<bool> cancel{false};
    FetchOptions cancelled;  // 90 s: only the flag can end this
    cancelled.cancel = &cancel;
    Clock::time_point cancelledAt;
    std::thread canceller([&] {
        std::this_thread::sleep_for(500ms);
        cancelledAt = Clock::now();
        CancelFetch(cancel);
    });
    body = FetchWithTimeLimit(url, cancelled);
    const auto end = Clock::now();
    canceller.join();
    EXPECT_EQ(body, "");
    EXPECT_LT(end - cancelledAt, 1s);

    // Both fetches really were held up in the lookup.
    EXPECT_EQ(testing::HangingLookupsStarted() - lookupsBefore, 2);
    EXPECT_EQ(server.ConnectionCount(), 0);
    testing::ReleaseHangingLookups();
}

TEST_F(FetchTest, AlreadyCancelledFetchReturnsAtOnce) {
    TestServer server;
    server.Silent("/silent");
    const std::atomic<bool> cancel{true};
    FetchOptions options;
    options.cancel = &cancel;
    for (int i = 0; i < 20; ++i) {  // the thread is stopped at whatever point it has reached
        EXPECT_LT(Timed([&] { EXPECT_EQ(FetchWithTimeLimit(server.Url("/silent"), options), ""); }),
                  1s);
    }
}

TEST_F(FetchTest, EventProcessingThatThrowsStillEndsTheRequest) {
    TestServer server;
    server.Silent("/silent");
    FetchOptions options;
    options.pumpMessages = true;
    options.processEvents = []() -> bool { throw std::runtime_error("window gone"); };
    EXPECT_LT(Timed([&] {
                  EXPECT_THROW(FetchWithTimeLimit(server.Url("/silent"), options),
                               std::runtime_error);
              }),
              1s);
}

TEST_F(FetchTest, PumpedWaitProcessesEventsAndEachEventRestartsTheLimit) {
    TestServer server;
    server.Silent("/silent");
    server.Serve("/ok", "ok");

    int calls = 0;
    FetchOptions options;
    options.pumpMessages = true;
    options.processEvents = [&] {
        ++calls;
        return false;
    };
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/ok"), options), "ok");

    // Events keep coming for 1.5 s; the 1 s limit only runs out a second after the last one.
    options.timeLimit = 1;
    calls = 0;
    const auto start = Clock::now();
    options.processEvents = [&] {
        ++calls;
        return Clock::now() - start < 1500ms;
    };
    const auto took =
        Timed([&] { EXPECT_EQ(FetchWithTimeLimit(server.Url("/silent"), options), ""); });
    EXPECT_GE(took, 2400ms);
    EXPECT_LT(took, 4000ms);
    EXPECT_GT(calls, 20);  // the caller's events were processed all along

    // Without events the limit holds.
    options.processEvents = [] { return false; };
    const auto quiet = Timed([&] { FetchWithTimeLimit(server.Url("/silent"), options); });
    EXPECT_GE(quiet, 900ms);
    EXPECT_LT(quiet, 2000ms);
}

TEST_F(FetchTest, CookieSetByOneFetchGoesWithTheNext) {
    TestServer server;
    server.Serve("/set", "", "text/html", 200, "Set-Cookie: visit=42; path=/\r\n");
    server.Serve("/next.jpg", "pic");
    FetchWithTimeLimit(server.Url("/set"));
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/next.jpg")), "pic");
    EXPECT_NE(server.LastRequest().Header("Cookie").find("visit=42"), std::string::npos);

    // Explicit cookies replace the store for that request.
    FetchOptions options;
    options.cookies = "mine=1";
    FetchWithTimeLimit(server.Url("/next.jpg"), options);
    EXPECT_EQ(server.LastRequest().Header("Cookie"), "mine=1");
}

TEST_F(FetchTest, ManyFetchesAtOnceEachGetTheirOwnAnswer) {
    TestServer server;
    for (int i = 0; i < 40; ++i) {
        server.Serve("/p" + std::to_string(i),
                     std::string(1000 + i * 977, static_cast<char>('a' + i % 26)));
    }
    std::vector<std::thread> threads;
    std::atomic<int> wrong{0};
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            for (int i = t; i < 40; i += 8) {
                const std::string body = FetchWithTimeLimit(server.Url("/p" + std::to_string(i)));
                if (body != std::string(1000 + i * 977, static_cast<char>('a' + i % 26))) ++wrong;
            }
        });
    }
    for (auto& t : threads) t.join();
    EXPECT_EQ(wrong, 0);
    EXPECT_EQ(server.RequestCount(), 40u);
}

TEST_F(FetchTest, HttpsAddressIsFetchedOverTls) {
    TestServer server(TestServer::Security::Tls);
    server.Serve("/s.jpg", "secure picture", "image/jpeg");
    http::SetCaFile(server.CertificateFile());
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/s.jpg")), "secure picture");
    EXPECT_EQ(server.LastRequest().Header("Referer"), server.Url("/s.jpg"));
    http::SetCaFile("");
}

TEST_F(FetchTest, PostAndCredentialsReachTheServer) {
    TestServer server;
    server.RequireBasicAuth("/private", "u", "p", "secret");
    server.Serve("/form", "posted");
    FetchOptions options;
    options.userName = "u";
    options.password = "p";
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/private"), options), "secret");

    FetchOptions post;
    post.method = "POST";
    post.postData = "k=v";
    post.extraHeaders = "X-Extra: 1\r\n";
    EXPECT_EQ(FetchWithTimeLimit(server.Url("/form"), post), "posted");
    EXPECT_EQ(server.LastRequest().body, "k=v");
    EXPECT_EQ(server.LastRequest().Header("X-Extra"), "1");
}

}  // namespace
}  // namespace vantrel::download
