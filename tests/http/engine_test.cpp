// The transfer engine against the loopback server: the typed response, the body handed over
// piece by piece, the limits, the cancel, and connections shared by every transfer.

#include "http/engine.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "support/test_server.h"

namespace vantrel::http {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::TestServer;

TransferRequest Get(const std::string& url, std::string* body = nullptr) {
    TransferRequest request;
    request.url = url;
    request.cookies = false;
    request.onBody = [body](std::string_view piece, const TransferResponse&) {
        if (body != nullptr) body->append(piece);
        return true;
    };
    return request;
}

TEST(Engine, TheResponseIsTypedOnceFromWhatCame) {
    TestServer server;
    server.Serve("/a.png", "PNGDATA", "image/png");
    server.Redirect("/moved", "/a.png");
    server.Serve("/busy", "wait", "text/plain", 503, "Retry-After: 7\r\n");
    server.Serve("/zipped", "xx", "image/jpeg", 200, "Content-Encoding: gzip\r\n");
    struct Case {
        const char* route;
        int status;
        long long length;
        const char* type;
        const char* effective;
        long long retryAfter;  // 0: none
        bool encoded;
    } cases[] = {
        {"/a.png", 200, 7, "image/png", "/a.png", 0, false},
        {"/moved", 200, 7, "image/png", "/a.png", 0, false},
        {"/busy", 503, 4, "text/plain", "/busy", 7, false},
        {"/zipped", 200, 2, "image/jpeg", "/zipped", 0, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.route);
        std::string body;
        const TransferResponse r = PerformTransfer(Get(server.Url(c.route), &body));
        EXPECT_TRUE(r.Completed());
        EXPECT_EQ(r.status, c.status);
        EXPECT_EQ(r.contentLength, c.length);
        EXPECT_EQ(r.contentType, c.type);
        EXPECT_EQ(r.effectiveUrl, server.Url(c.effective));
        EXPECT_EQ(r.retryAfterSeconds.value_or(0), c.retryAfter);
        EXPECT_EQ(r.encoded, c.encoded);
        EXPECT_EQ(r.bodyBytes, body.size());
        // The raw headers are those of the last response, the one the body came with.
        EXPECT_EQ(r.rawHeaders.rfind("HTTP/1.1 " + std::to_string(c.status), 0), 0u);
    }
}

// A transfer ends by the first of: its limit in all, its limit on silence, a refusal of its body,
// its cancel (at once when the engine is woken), the body cap.
TEST(Engine, EveryWayOfEndingEarlyIsNamed) {
    TestServer server;
    server.Silent("/silent");
    server.Trickle("/trickle", std::string(50, 'x'), 100ms);
    server.Serve("/page", "<html>", "image/jpeg");

    TransferRequest limited = Get(server.Url("/trickle"));
    limited.timeLimit = 500ms;
    auto start = Clock::now();
    EXPECT_EQ(PerformTransfer(limited).error, TransferError::TimedOut);
    EXPECT_LT(Clock::now() - start, 3s);

    // Bytes that keep coming keep a transfer with a limit on silence alone going.
    TransferRequest flowing = Get(server.Url("/trickle"));
    flowing.stallLimit = 500ms;
    EXPECT_TRUE(PerformTransfer(flowing).Completed());
    TransferRequest silent = Get(server.Url("/silent"));
    silent.stallLimit = 500ms;
    start = Clock::now();
    EXPECT_EQ(PerformTransfer(silent).error, TransferError::TimedOut);
    EXPECT_GE(Clock::now() - start, 450ms);
    EXPECT_LT(Clock::now() - start, 3s);

    TransferRequest refused = Get(server.Url("/page"));
    refused.onBody = [](std::string_view, const TransferResponse&) { return false; };
    EXPECT_EQ(PerformTransfer(refused).error, TransferError::Refused);

    std::atomic<bool> cancel{false};
    TransferRequest cancelled = Get(server.Url("/silent"));
    cancelled.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(300ms);
        cancel = true;
        WakeEngine();
    });
    start = Clock::now();
    EXPECT_EQ(PerformTransfer(cancelled).error, TransferError::Cancelled);
    EXPECT_LT(Clock::now() - start, 1s);
    canceller.join();
    EXPECT_EQ(TransfersInFlight(), 0u);
}

// Transfers in flight at once share the engine's connections: waves of them to one server open
// no more connections than were ever in flight together.
TEST(Engine, ConnectionsAreKeptAndShared) {
    TestServer server;
    server.Serve("/p", std::string(1000, 'p'), "image/jpeg");
    for (int wave = 0; wave < 5; ++wave) {
        std::atomic<int> left{4};
        std::vector<TransferResponse> responses(4);
        for (int i = 0; i < 4; ++i) {
            StartTransfer(Get(server.Url("/p")), [&, i](TransferResponse r) {
                responses[static_cast<std::size_t>(i)] = std::move(r);
                --left;
            });
        }
        while (left > 0) std::this_thread::sleep_for(1ms);
        for (const TransferResponse& r : responses) EXPECT_TRUE(r.Completed());
    }
    EXPECT_LE(server.ConnectionCount(), 4);
}

// Timers of the loop: in the order of their times (of the same time, as handed in), none early,
// and one handed in by a task comes too.
TEST(Engine, TimersComeInOrderAndNeverEarly) {
    std::mutex mutex;
    std::condition_variable ended;
    std::vector<std::pair<int, EngineClock::duration>> came;
    const auto start = EngineClock::now();
    const auto note = [&](int id) {
        std::lock_guard lock(mutex);
        came.emplace_back(id, EngineClock::now() - start);
        ended.notify_all();
    };
    CallAt(start + 120ms, [&] { note(3); });
    CallAt(start + 40ms, [&] { note(1); });
    CallAt(start + 40ms, [&] {
        note(2);
        CallAt(EngineClock::now(), [&] { note(4); });
    });
    CallAt(start - 1s, [&] { note(0); });  // already due
    std::unique_lock lock(mutex);
    ASSERT_TRUE(ended.wait_for(lock, 5s, [&] { return came.size() == 5; }));
    const int order[] = {0, 1, 2, 4, 3};
    const EngineClock::duration earliest[] = {0ms, 40ms, 40ms, 40ms, 120ms};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(came[i].first, order[i]);
        EXPECT_GE(came[i].second, earliest[i]);
    }
}

// A receiver that pauses the body gets the same piece again once it resumes, and nothing is lost
// or doubled.
TEST(Engine, PausedBodyGoesOnWhenTheReceiverResumes) {
    TestServer server;
    std::string sent(3 << 20, 'x');
    for (std::size_t i = 0; i < sent.size(); i += 4096) sent[i] = static_cast<char>('a' + i % 26);
    server.Serve("/big", sent, "image/jpeg");
    std::atomic<bool> resume{false};
    std::string body;
    int pauses = 0;
    TransferRequest request = Get(server.Url("/big"));
    request.resume = &resume;
    request.onBody = [&](std::string_view piece, const TransferResponse&) -> BodyAnswer {
        // Every third piece is held back once, then taken after a resume from another thread.
        if (pauses < 20 && body.size() / 100000 > static_cast<std::size_t>(pauses)) {
            ++pauses;
            std::thread([&resume] {
                std::this_thread::sleep_for(5ms);
                resume = true;
                WakeEngine();
            }).detach();
            return BodyAnswer::PauseHere();
        }
        body.append(piece);
        return true;
    };
    const TransferResponse r = PerformTransfer(std::move(request));
    EXPECT_TRUE(r.Completed());
    EXPECT_EQ(pauses, 20);
    EXPECT_EQ(r.bodyBytes, sent.size());
    EXPECT_TRUE(body == sent);
}

}  // namespace
}  // namespace vantrel::http
