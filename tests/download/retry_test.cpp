// Retries within a run: which failures, how long each waits, and that a waiting retry lets the
// pictures after it go on.

#include "download/retry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;

TEST(Retry, OnlyFailuresThatMayPassAreTriedAgain) {
    EXPECT_TRUE(IsWorthRetrying(0, false));   // no response: time-out, connection refused
    EXPECT_TRUE(IsWorthRetrying(200, true));  // body cut short
    EXPECT_TRUE(IsWorthRetrying(429, true));
    EXPECT_TRUE(IsWorthRetrying(500, true));
    EXPECT_TRUE(IsWorthRetrying(503, true));
    EXPECT_FALSE(IsWorthRetrying(404, true));
    EXPECT_FALSE(IsWorthRetrying(410, true));
    EXPECT_FALSE(IsWorthRetrying(403, true));
}

TEST(Retry, WaitsDoubleUpToAMinuteAndHonourRetryAfter) {
    EXPECT_EQ(RetryWait(1, 0, ""), 1s);
    EXPECT_EQ(RetryWait(2, 0, ""), 2s);
    EXPECT_EQ(RetryWait(3, 500, ""), 4s);
    EXPECT_EQ(RetryWait(7, 0, ""), 60s);
    EXPECT_EQ(RetryWait(1000, 0, ""), 60s);
    const std::string asked = "HTTP/1.1 503 Busy\r\nRetry-After: 7\r\n\r\n";
    EXPECT_EQ(RetryWait(1, 503, asked), 7s);
    EXPECT_EQ(RetryWait(1, 429, "HTTP/1.1 429 x\r\nretry-after: 30\r\n\r\n"), 30s);
    EXPECT_EQ(RetryWait(1, 500, asked), 1s);  // only on 429 and 503
    EXPECT_EQ(RetryWait(4, 503, asked), 8s);  // a shorter request does not shorten the wait
    EXPECT_EQ(RetryWait(1, 503, "HTTP/1.1 503 x\r\nRetry-After: 99999999999999999999\r\n\r\n"),
              60s);
    // Garbage or a negative number is neither seconds nor a date.
    for (const char* value : {"soon", "-5", "", "Wed"}) {
        EXPECT_FALSE(
            RetryAfterSeconds(std::string("HTTP/1.1 503 x\r\nRetry-After: ") + value + "\r\n\r\n"))
            << value;
    }
}

TEST(Retry, RetryAfterDateIsTheTimeLeftUntilThen) {
    // Wed, 21 Oct 2015 07:28:00 GMT
    const auto then = std::chrono::system_clock::from_time_t(1445412480);
    struct Case {
        const char* value;
        std::chrono::system_clock::time_point now;
        long long seconds;
    };
    const Case cases[] = {
        {"Wed, 21 Oct 2015 07:28:00 GMT", then - 5s, 5},
        {"Wed, 21 Oct 2015 07:28:00 GMT", then - 4200ms, 5},  // a moment early is too early
        {"Wednesday, 21-Oct-15 07:28:00 GMT", then - 7s, 7},  // the obsolete forms
        {"Wed Oct 21 07:28:00 2015", then - 7s, 7},
        {"Wed, 21 Oct 2015 07:28:00 GMT", then, 0},
        {"Wed, 21 Oct 2015 07:28:00 GMT", then + 10s, 0},     // gone by
        {"Wed, 21 Oct 2015 07:28:00 GMT", then - 3600s, 60},  // at most a minute
    };
    for (const Case& c : cases) {
        const std::string raw =
            std::string("HTTP/1.1 429 Too Many\r\nRetry-After: ") + c.value + "\r\n\r\n";
        EXPECT_EQ(RetryAfterSeconds(raw, c.now), c.seconds) << c.value;
    }
    // A server whose clock is an hour behind ours: its own Date tells the wait.
    const std::string skewed =
        "HTTP/1.1 503 Busy\r\nDate: Wed, 21 Oct 2015 07:27:52 GMT\r\n"
        "Retry-After: Wed, 21 Oct 2015 07:28:00 GMT\r\n\r\n";
    EXPECT_EQ(RetryAfterSeconds(skewed, then + 3600s), 8);
    EXPECT_EQ(RetryAfterSeconds(skewed, then - 3600s), 8);
    // Counted from now by the run: a date a few seconds ahead is waited for.
    const std::string raw = "HTTP/1.1 503 x\r\nRetry-After: " +
                            testing::HttpDate(std::chrono::system_clock::to_time_t(
                                std::chrono::system_clock::now() + 30s)) +
                            "\r\n\r\n";
    EXPECT_GE(RetryWait(1, 503, raw), 29s);
    EXPECT_LE(RetryWait(1, 503, raw), 31s);
}

TEST(RetryQueue, TakesWhatIsDueEarliestFirst) {
    RetryQueue<int> queue;
    const auto now = std::chrono::steady_clock::now();
    queue.Add(1, now + 2s);
    queue.Add(2, now + 1s);
    queue.Add(3, now + 5s);
    EXPECT_EQ(queue.NextDue(), now + 1s);
    EXPECT_FALSE(queue.TakeDue(now));
    EXPECT_EQ(queue.TakeDue(now + 3s), 2);
    EXPECT_EQ(queue.TakeDue(now + 3s), 1);
    EXPECT_FALSE(queue.TakeDue(now + 3s));
    EXPECT_EQ(queue.TakeDue(now + 5s), 3);
    EXPECT_TRUE(queue.Empty());
}

TEST(RetryQueue, EntriesOfASiteThatAsksForAPauseWaitForItToo) {
    RetryQueue<int> queue;
    const auto now = std::chrono::steady_clock::now();
    queue.Add(1, now + 1s);  // odd numbers: one site, even ones: another
    queue.Add(2, now + 2s);
    queue.Add(3, now + 3s);
    ASSERT_NE(queue.PeekDue(now + 1s), nullptr);
    EXPECT_EQ(*queue.PeekDue(now + 1s), 1);  // looked at, still there
    queue.DueNoSooner(now + 4s, [](int entry) { return entry % 2 == 1; });
    EXPECT_EQ(queue.PeekDue(now + 1s), nullptr);
    EXPECT_EQ(queue.TakeDue(now + 3s), 2);
    EXPECT_FALSE(queue.TakeDue(now + 3s));
    EXPECT_EQ(queue.TakeDue(now + 4s), 1);
    EXPECT_EQ(queue.TakeDue(now + 4s), 3);
}

// Answers each url from a list of answers, one per call, the last one for ever after.
class SequenceFetch {
  public:
    std::map<std::string, std::vector<std::pair<std::string, std::string>>> answers;
    std::vector<std::string> calls;

    FetchFunction Function() {
        return [this](std::string_view url, const FetchOptions& options) -> std::string {
            calls.emplace_back(url);
            auto& list = answers[std::string(url)];
            if (list.empty()) return {};
            auto [headers, body] = list.front();
            if (list.size() > 1) list.erase(list.begin());
            if (headers.empty()) return {};
            if (options.headersOut) *options.headersOut = headers;
            return body;
        };
    }
};

using RetryWindow = testing::RecordingWindow;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\n\r\n";

TEST(RetryRun, FailuresAreTriedAgainWhileTheOthersGoOn) {
    testing::TempRoot root;
    pictures::PictureList list;
    RetryWindow window{list};
    window.choices.retries = 2;
    SequenceFetch fetch;
    CancelSignal cancel;
    list.AppendPicture("http://a.test/flaky", "");
    list.AppendPicture("http://a.test/missing", "");
    list.AppendPicture("http://a.test/good", "");
    list.AppendPicture("http://a.test/down", "");
    fetch.answers["http://a.test/flaky"] = {
        {"", ""}, {"HTTP/1.1 503 Busy\r\n\r\n", ""}, {kOk, "F"}};
    fetch.answers["http://a.test/missing"] = {{"HTTP/1.1 404 Not Found\r\n\r\n", ""}};
    fetch.answers["http://a.test/good"] = {{kOk, "G"}};
    fetch.answers["http://a.test/down"] = {{"HTTP/1.1 500 Oops\r\n\r\n", ""}};
    RunSettings settings = window.Settings(root.path(), 0, fetch.Function());
    settings.retryUnit = 20ms;

    const RunReport report = DownloadAllPictures(list, window, settings, cancel);
    EXPECT_EQ(report.saved, 2u);
    EXPECT_EQ(report.failed, 2u);
    EXPECT_TRUE(list.RecordAt(1)->downloaded);
    EXPECT_FALSE(list.RecordAt(2)->downloaded);
    EXPECT_TRUE(list.RecordAt(3)->downloaded);
    EXPECT_FALSE(list.RecordAt(4)->downloaded);
    EXPECT_EQ(testing::ReadFile(root / "pics.test/1.jpg"), "F");
    // The first tries go in order, none waiting for a retry; 404 is asked once, the rest three
    // times each (the first try and two more).
    ASSERT_GE(fetch.calls.size(), 4u);
    EXPECT_EQ(std::vector<std::string>(fetch.calls.begin(), fetch.calls.begin() + 4),
              (std::vector<std::string>{"http://a.test/flaky", "http://a.test/missing",
                                        "http://a.test/good", "http://a.test/down"}));
    EXPECT_EQ(std::count(fetch.calls.begin(), fetch.calls.end(), "http://a.test/missing"), 1);
    EXPECT_EQ(std::count(fetch.calls.begin(), fetch.calls.end(), "http://a.test/flaky"), 3);
    EXPECT_EQ(std::count(fetch.calls.begin(), fetch.calls.end(), "http://a.test/down"), 3);
    // The reports name the last failure.
    const std::vector<PictureReport> reports = window.Reports();
    ASSERT_EQ(reports.size(), 4u);
    for (const PictureReport& r : reports) {
        if (r.position == 4) {
            EXPECT_EQ(r.status, 500);
        }
    }
}

TEST(RetryRun, NoRetriesByDefaultAndACancelEndsTheWait) {
    testing::TempRoot root;
    pictures::PictureList list;
    RetryWindow window{list};
    SequenceFetch fetch;
    CancelSignal cancel;
    list.AppendPicture("http://a.test/down", "");
    fetch.answers["http://a.test/down"] = {{"HTTP/1.1 500 Oops\r\n\r\n", ""}};
    RunSettings settings = window.Settings(root.path(), 0, fetch.Function());
    DownloadAllPictures(list, window, settings, cancel);
    EXPECT_EQ(fetch.calls.size(), 1u);

    // A retry a minute away: the cancel ends the run at once.
    settings.choices.retries = 5;
    settings.retryUnit = 60s;
    std::thread canceller([&] {
        std::this_thread::sleep_for(100ms);
        cancel.Cancel();
    });
    const auto start = std::chrono::steady_clock::now();
    const RunReport report = DownloadAllPictures(list, window, settings, cancel);
    canceller.join();
    EXPECT_TRUE(report.cancelled);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 10s);
}

}  // namespace
}  // namespace vantrel::download
