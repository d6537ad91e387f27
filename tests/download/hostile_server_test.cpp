// Servers that misbehave in every way we know of, each met by a whole download run with a short
// time limit. Every run must end within its limit and two seconds, leave no file and no temporary
// behind, keep its record pending, and hold no more memory than one body may take.

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"
#include "http/internet.h"
#include "support/hanging_resolver.h"
#include "support/process_memory.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;
using vantrel::testing::Reply;
using vantrel::testing::TestServer;

constexpr int kLimitSeconds = 2;

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
constexpr bool kUnderSanitizer = true;
#else
constexpr bool kUnderSanitizer = false;
#endif

// Starts the peak afresh from the memory held now; false when the system does not allow it.
bool ResetPeakResident() {
    std::ofstream clear("/proc/self/clear_refs");
    clear << "5";
    clear.flush();
    return static_cast<bool>(clear);
}

std::string PictureBytes(std::size_t size) {
    std::string bytes(size, '\0');
    for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>(i * 7 + 1);
    return bytes;
}

struct HostileCase {
    const char* name;
    // Sets up `route` on the server; the picture's address is the server's, route and all.
    std::function<void(TestServer& server, const std::string& route)> serve;
    bool hangingLookup = false;
};

std::vector<HostileCase> HostileCases() {
    using End = Reply::End;
    const std::string head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\n";
    return {
        {"silent", [](TestServer& s, const std::string& r) { s.Silent(r); }},
        {"trickle",
         [](TestServer& s, const std::string& r) { s.Trickle(r, PictureBytes(100), 200ms); }},
        {"endless body", [](TestServer& s, const std::string& r) { s.Endless(r); }},
        {"redirect loop", [](TestServer& s, const std::string& r) { s.Redirect(r, r); }},
        {"redirect loop over two addresses",
         [](TestServer& s, const std::string& r) {
             s.Redirect(r, r + ".2");
             s.Redirect(r + ".2", s.Url(r), 301);
         }},
        {"redirect to file:",
         [](TestServer& s, const std::string& r) { s.Redirect(r, "file:///etc/hostname"); }},
        {"redirect to ftp:",
         [](TestServer& s, const std::string& r) {
             s.Redirect(r, "ftp://" + s.HostPort() + "/x.jpg");
         }},
        {"1 MB header",
         [head](TestServer& s, const std::string& r) {
             s.Raw(r, head + "X-Padding: " + std::string(1 << 20, 'h') +
                          "\r\nContent-Length: 3\r\n\r\nabc");
         }},
        {"body cut short, closed",
         [](TestServer& s, const std::string& r) { s.CutMidBody(r, PictureBytes(100000), 30000); }},
        {"body cut short, held open",
         [](TestServer& s, const std::string& r) {
             s.CutMidBody(r, PictureBytes(100000), 30000, End::Hold);
         }},
        {"bad chunking",
         [head](TestServer& s, const std::string& r) {
             s.Raw(r,
                   head + "Transfer-Encoding: chunked\r\n\r\n5\r\nabcde\r\nzz\r\nxyz\r\n0\r\n\r\n");
         }},
        {"chunked body cut short",
         [head](TestServer& s, const std::string& r) {
             s.Raw(r, head + "Transfer-Encoding: chunked\r\n\r\n10\r\nabcde");
         }},
        {"reset mid-body",
         [](TestServer& s, const std::string& r) {
             s.CutMidBody(r, PictureBytes(100000), 30000, End::Reset);
         }},
        {"empty 200", [](TestServer& s, const std::string& r) { s.Serve(r, "", "image/jpeg"); }},
        {"empty 200 without a length",
         [head](TestServer& s, const std::string& r) { s.Raw(r, head + "\r\n"); }},
        {"204", [](TestServer& s, const std::string& r) { s.Serve(r, "", "image/jpeg", 204); }},
        {"2 GB announced",
         [head](TestServer& s, const std::string& r) {
             s.Raw(r, head + "Content-Length: 2147483648\r\n\r\n" + PictureBytes(65536), End::Hold);
         }},
        {"slow sender of headers",
         [head](TestServer& s, const std::string& r) {
             Reply reply;
             reply.kind = Reply::Kind::SlowHeaders;
             reply.body = head + "Content-Length: 3\r\n\r\nabc";
             reply.trickleInterval = 100ms;
             reply.end = End::Hold;
             s.ServeReply(r, std::move(reply));
         }},
        {"html page with 200",
         [](TestServer& s, const std::string& r) {
             s.Serve(r, "<!DOCTYPE html><title>请登录</title><p>please log in</p>", "text/html");
         }},
        {"html page sent as a picture",
         [](TestServer& s, const std::string& r) {
             s.Serve(r, "\n<html><body>hotlinking is not allowed</body></html>", "image/jpeg");
         }},
        {"hanging name lookup", [](TestServer&, const std::string&) {}, true},
    };
}

struct Outcome {
    Clock::duration took{};
    RunReport report;
    bool pending = false;
};

TEST(HostileServers, EveryRunEndsInTimeAndLeavesNothing) {
    TestServer server;
    TempRoot root;
    const std::vector<HostileCase> cases = HostileCases();
    std::vector<std::string> pictures;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const std::string route = "/case" + std::to_string(i) + ".jpg";
        cases[i].serve(server, route);
        pictures.push_back(cases[i].hangingLookup
                               ? "http://" + std::string(vantrel::testing::kHangingHost) + ":" +
                                     std::to_string(server.port()) + route
                               : server.Url(route));
    }
    const int lookupsBefore = vantrel::testing::HangingLookupsStarted();
    const std::size_t handlesBefore = http::OpenHandleCount();
    const bool peakMeasured = ResetPeakResident();
    const std::size_t residentBefore = vantrel::testing::ProcessMemoryBytes("VmHWM:");

    // All at once, so that the table costs about one limit of wall time.
    std::vector<Outcome> outcomes(cases.size());
    std::vector<std::thread> runs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        runs.emplace_back([&, i] {
            pictures::PictureList list;
            RecordingWindow window(list, "http://case" + std::to_string(i) + ".test/");
            list.AppendPicture(pictures[i], "p");
            CancelSignal cancel;
            const auto start = Clock::now();
            outcomes[i].report = DownloadAllPictures(
                list, window, RunSettings{root.path(), kLimitSeconds, {}}, cancel);
            outcomes[i].took = Clock::now() - start;
            outcomes[i].pending = !list.RecordAt(1)->downloaded;
        });
    }
    for (std::thread& run : runs) run.join();
    const std::size_t peak = vantrel::testing::ProcessMemoryBytes("VmHWM:");

    std::vector<std::string> folders;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        folders.push_back("case" + std::to_string(i) + ".test");
        EXPECT_LT(outcomes[i].took, std::chrono::seconds(kLimitSeconds) + 2s);
        EXPECT_EQ(outcomes[i].report.saved, 0u);
        EXPECT_EQ(outcomes[i].report.failed, 1u);
        EXPECT_TRUE(outcomes[i].pending);
    }
    // Only the empty host folders: no file, no temporary (hidden names included).
    std::sort(folders.begin(), folders.end());
    EXPECT_EQ(Tree(root.path()), folders);
    EXPECT_EQ(http::OpenHandleCount(), handlesBefore);
    EXPECT_EQ(vantrel::testing::HangingLookupsStarted() - lookupsBefore, 1);
    // The endless body is the greediest: it may fill one body up to the cap, nothing more. Under
    // a sanitizer the resident size also holds the sanitizer's own memory (freed blocks kept in
    // quarantine, shadow memory), which is no measure of ours.
    if (peakMeasured && residentBefore > 0 && !kUnderSanitizer) {
        EXPECT_LT(peak - residentBefore, http::kMaxBodyBytes + (std::size_t{64} << 20))
            << "peak grew by " << (peak - residentBefore) / (1 << 20) << " MiB";
    }
    vantrel::testing::ReleaseHangingLookups();
}

// Closing the window while a run waits for a name that never resolves: the run must not wait for
// the lookup, whatever the limit.
TEST(HostileServers, ClosingDuringAHangingLookupReturnsAtOnce) {
    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window(list);
    list.AppendPicture("http://" + std::string(vantrel::testing::kHangingHost) + "/a.jpg", "a");
    const int lookupsBefore = vantrel::testing::HangingLookupsStarted();
    Clock::duration closing{};
    {
        DownloadManager manager(list, window, {root.path(), 0, {}});  // a 90 second limit
        ASSERT_TRUE(manager.StartDownload());
        const auto waitUntil = Clock::now() + 10s;
        while (vantrel::testing::HangingLookupsStarted() == lookupsBefore &&
               Clock::now() < waitUntil) {
            std::this_thread::sleep_for(10ms);
        }
        ASSERT_GT(vantrel::testing::HangingLookupsStarted(), lookupsBefore);
        const auto start = Clock::now();
        manager.CancelAll();
        manager.WaitForRuns();
        closing = Clock::now() - start;
    }
    EXPECT_LT(closing, 2s);
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"pics.test"}));
    vantrel::testing::ReleaseHangingLookups();
}

}  // namespace
}  // namespace vantrel::download
