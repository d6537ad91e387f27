// Runs with more than one fetch in flight: the limits in all and per host, the delay between the
// starts to one host, the run's ends (progress, folder, cancel, records removed or added) as in a
// run one after another, and the choices of a run (retries, names never taken twice, extensions).

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"
#include "http/url.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;
namespace fs = testing::fs;

constexpr const char* kOk = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n\r\n";

// Answers every address with its own bytes after holding the fetch for a while, and keeps count
// of the fetches in flight, in all and per host, and of when each host's fetches started.
struct CountingFetch {
    std::chrono::milliseconds hold{20};
    std::function<void(std::string_view url)> during;

    std::mutex mutex;
    int inFlight = 0;
    int most = 0;
    std::map<std::string, int> perHost;
    std::map<std::string, int> mostPerHost;
    std::map<std::string, std::vector<Clock::time_point>> starts;
    std::vector<std::string> urls;

    FetchFunction Function() {
        return [this](std::string_view url, const FetchOptions& options) -> std::string {
            const std::string host = http::UrlHost(url);
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++inFlight);
                mostPerHost[host] = std::max(mostPerHost[host], ++perHost[host]);
                starts[host].push_back(Clock::now());
                urls.emplace_back(url);
            }
            if (during) during(url);
            std::this_thread::sleep_for(hold);
            {
                std::lock_guard lock(mutex);
                --inFlight;
                --perHost[host];
            }
            if (options.headersOut) *options.headersOut = kOk;
            return "bytes of " + std::string(url);
        };
    }
};

class ParallelRunTest : public ::testing::Test {
  protected:
    RunReport Run() {
        return DownloadAllPictures(list, window, window.Settings(root.path(), 0, fetch.Function()),
                                   cancel);
    }
    // n pictures on each host, the hosts taking turns in the list: a1, b1, a2, b2, ...
    void AddPictures(const std::vector<std::string>& hosts, int n) {
        for (int i = 1; i <= n; ++i) {
            for (const std::string& host : hosts) {
                list.AppendPicture("http://" + host + "/" + std::to_string(i) + ".jpg", "p");
            }
        }
    }

    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window{list};
    CountingFetch fetch;
    CancelSignal cancel;
};

TEST_F(ParallelRunTest, NeverMoreInFlightThanAllowedInAllAndPerHost) {
    AddPictures({"a.test", "b.test", "c.test"}, 8);
    window.SetParallelism({4, 2});
    // The tab changes during the run: the folder opened at the end is the last record's.
    fetch.during = [this](std::string_view url) {
        if (url == "http://b.test/4.jpg") window.SetPage("http://other.test/");
    };
    const RunReport report = Run();

    EXPECT_EQ(report.saved, 24u);
    EXPECT_EQ(report.processed, 24u);
    EXPECT_EQ(fetch.most, 4);
    for (const auto& [host, most] : fetch.mostPerHost) EXPECT_EQ(most, 2) << host;
    EXPECT_EQ(list.Counts().pending, 0u);

    // The progress counts the records finished, one by one, and the run ends as always.
    const std::vector<std::string> events = window.Events();
    ASSERT_EQ(events.size(), 2u + 24u + 3u);
    EXPECT_EQ(events[1], "max 24");
    for (std::size_t i = 1; i <= 24; ++i) EXPECT_EQ(events[1 + i], "pos " + std::to_string(i));
    EXPECT_EQ(events[26], "hide");
    EXPECT_EQ(events[28], "refresh");
    const std::string last = "p24.jpg";
    const std::string lastFolder =
        fs::exists(root / ("other.test/" + last)) ? root / "other.test" : root / "pics.test";
    EXPECT_EQ(events[27], "open " + lastFolder);
    EXPECT_EQ(ReadFile(lastFolder + "/" + last), "bytes of http://c.test/8.jpg");
}

TEST_F(ParallelRunTest, TheDelaySeparatesTheStartsToOneHostOnly) {
    AddPictures({"a.test", "b.test"}, 3);
    window.SetParallelism({4, 4});
    window.SetDelay("60");
    fetch.hold = 5ms;
    const auto start = Clock::now();
    const RunReport report = Run();
    const auto took = Clock::now() - start;

    EXPECT_EQ(report.saved, 6u);
    for (const char* host : {"a.test", "b.test"}) {
        const std::vector<Clock::time_point>& s = fetch.starts[host];
        ASSERT_EQ(s.size(), 3u);
        for (std::size_t i = 1; i < s.size(); ++i) EXPECT_GE(s[i] - s[i - 1], 50ms) << host;
    }
    // The second host does not wait for the first: its first fetch starts at once.
    EXPECT_LT(fetch.starts["b.test"][0] - fetch.starts["a.test"][0], 50ms);
    EXPECT_LT(took, 6 * 60ms);
}

TEST_F(ParallelRunTest, RemovedAndAddedRecordsBehaveAsInARunOneAfterAnother) {
    AddPictures({"img.test"}, 8);
    window.SetParallelism({4, 2});
    fetch.during = [this](std::string_view url) {
        if (url == "http://img.test/1.jpg") {
            list.RemoveAddresses({"http://img.test/3.jpg", "http://img.test/4.jpg"});
        }
    };
    RunReport report = Run();
    // The run ends at the new end.
    EXPECT_EQ(report.planned, 8u);
    EXPECT_EQ(report.processed, 6u);
    EXPECT_EQ(window.Events().back(), "refresh");

    // Records appended during a run wait for the next one.
    fetch.urls.clear();
    fetch.during = [this](std::string_view url) {
        if (url == "http://img.test/1.jpg") {
            list.AppendPicture("http://img.test/new1.jpg", "n");
            list.AppendPicture("http://img.test/new2.jpg", "n");
        }
    };
    report = Run();
    EXPECT_EQ(report.planned, 6u);
    EXPECT_EQ(report.processed, 6u);
    EXPECT_EQ(fetch.urls.size(), 6u);
    for (const std::string& url : fetch.urls) EXPECT_EQ(url.find("new"), std::string::npos);
    EXPECT_EQ(list.Counts().pending, 2u);

    fetch.during = nullptr;
    Run();
    EXPECT_EQ(list.Counts().pending, 0u);
}

// A fetch that only ends when the cancel flag is raised, as the real one does.
FetchFunction BlockingFetch(std::atomic<int>& started) {
    return [&started](std::string_view, const FetchOptions& options) -> std::string {
        ++started;
        while (!options.cancel || !options.cancel->load()) std::this_thread::sleep_for(2ms);
        return {};
    };
}

TEST(ParallelRun, ClosingStopsEveryFetchInFlightAtOnce) {
    TempRoot root;
    pictures::PictureList list;
    for (int i = 1; i <= 20; ++i) {
        list.AppendPicture("http://img" + std::to_string(i % 3) + ".test/" + std::to_string(i),
                           "p");
    }
    RecordingWindow window(list);
    window.SetParallelism({8, 8});
    std::atomic<int> started{0};
    std::chrono::steady_clock::duration closing{};
    {
        DownloadManager manager(list, window,
                                window.Settings(root.path(), 0, BlockingFetch(started)));
        manager.StartDownload();
        while (started < 8) std::this_thread::sleep_for(1ms);
        const auto start = Clock::now();
        manager.CancelAll();
        manager.WaitForRuns();
        closing = Clock::now() - start;
    }
    EXPECT_LT(closing, 5s);
    EXPECT_EQ(started, 8);  // nothing started after the cancel
    for (const std::string& event : window.Events()) {
        EXPECT_TRUE(event == "show" || event == "max 20") << event;
    }
    EXPECT_EQ(list.Counts().pending, 20u);
    EXPECT_TRUE(Tree(root / "pics.test").empty());
}

// The window closes while the last pictures of the run are in flight, the run's walk through the
// list already done: that is a cancel at every number at once. From the moment the cancel has
// returned the run touches the window no more, even when a fetch brings its whole picture just
// then.
TEST(ParallelRun, ClosingWhileTheLastPicturesAreInFlightIsACancel) {
    for (const int atOnce : {1, 2, 8}) {
        SCOPED_TRACE(atOnce);
        TempRoot root;
        pictures::PictureList list;
        for (int i = 1; i <= atOnce; ++i)
            list.AppendPicture("http://img.test/" + std::to_string(i), "p");
        RecordingWindow window(list);
        window.SetParallelism({atOnce, atOnce});
        std::atomic<int> started{0};
        const FetchFunction fetch = [&](std::string_view, const FetchOptions& options) {
            ++started;
            while (!options.cancel || !options.cancel->load()) std::this_thread::sleep_for(1ms);
            if (options.headersOut) *options.headersOut = kOk;
            return std::string("a whole picture");
        };
        std::size_t eventsAtCancel = 0;
        std::vector<RunReport> reports;
        {
            DownloadManager manager(list, window, window.Settings(root.path(), 0, fetch));
            ASSERT_TRUE(manager.StartDownload());
            while (started < atOnce) std::this_thread::sleep_for(1ms);
            // Let the walk through the list end, so that the run waits for the fetches alone.
            std::this_thread::sleep_for(50ms);
            manager.CancelAll();
            eventsAtCancel = window.Events().size();
            reports = manager.WaitForRuns();
        }
        EXPECT_EQ(window.Events().size(), eventsAtCancel);
        EXPECT_EQ(window.Events(),
                  (std::vector<std::string>{"show", "max " + std::to_string(atOnce)}));
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].cancelled);
        EXPECT_EQ(list.Counts().pending, static_cast<std::size_t>(atOnce));
    }
}

using ChoosingWindow = RecordingWindow;

// A picture waiting for its retry holds no lane: the pictures after it are all fetched first.
// Pictures written side by side still never replace a different one, and take their extension
// from their bytes.
TEST(ParallelRun, RetriesHoldNoLaneAndNamesStayUnique) {
    TempRoot root;
    pictures::PictureList list;
    for (int i = 1; i <= 8; ++i) list.AppendPicture("http://img.test/" + std::to_string(i), "p");
    ChoosingWindow window(list);
    window.SetParallelism({2, 2});
    window.choices.retries = 1;
    window.choices.extensionFromContent = true;
    ASSERT_TRUE(fs::create_directories(root / "pics.test"));
    testing::WriteFile(root / "pics.test/p2.png", "yesterday's picture");

    std::mutex mutex;
    std::vector<std::string> calls;
    const FetchFunction fetch = [&](std::string_view url, const FetchOptions& options) {
        bool first = false;
        {
            std::lock_guard lock(mutex);
            first = std::count(calls.begin(), calls.end(), std::string(url)) == 0;
            calls.emplace_back(url);
        }
        std::this_thread::sleep_for(10ms);
        // The first picture fails the first time. (A 503 or 429 would pause the whole site.)
        if (url == "http://img.test/1" && first) {
            if (options.headersOut) *options.headersOut = "HTTP/1.1 500 Oops\r\n\r\n";
            return std::string();
        }
        if (options.headersOut) *options.headersOut = "HTTP/1.1 200 OK\r\n\r\n";
        return "\x89PNG\r\n\x1A\n" + std::string(url);
    };
    RunSettings settings = window.Settings(root.path(), 0, fetch);
    settings.retryUnit = 150ms;
    CancelSignal cancel;
    const RunReport report = DownloadAllPictures(list, window, settings, cancel);

    EXPECT_EQ(report.saved, 8u);
    EXPECT_EQ(list.Counts().pending, 0u);
    ASSERT_EQ(calls.size(), 9u);
    EXPECT_EQ(calls.back(), "http://img.test/1");
    EXPECT_EQ(ReadFile(root / "pics.test/p1.png"), "\x89PNG\r\n\x1A\nhttp://img.test/1");
    EXPECT_EQ(ReadFile(root / "pics.test/p2.png"), "yesterday's picture");
    EXPECT_EQ(ReadFile(root / "pics.test/p2_2.png"), "\x89PNG\r\n\x1A\nhttp://img.test/2");
    EXPECT_EQ(Tree(root / "pics.test").size(), 9u);
    // The progress still counts every record once.
    const std::vector<std::string> events = window.Events();
    EXPECT_EQ(std::count_if(events.begin(), events.end(),
                            [](const std::string& e) { return e.rfind("pos ", 0) == 0; }),
              8);
}

}  // namespace
}  // namespace vantrel::download
