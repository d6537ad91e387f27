// ProbePicture and ProbeRunner against the loopback server.

#include "download/picture_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/fetch.h"
#include "download/probe_runner.h"
#include "http/internet.h"
#include "support/ranged_reply.h"
#include "support/sample_pictures.h"
#include "support/temp_cookie_file.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using pictures::NotPicture;
using pictures::PictureType;
using testing::Reply;
using testing::ServeRanged;
using testing::TestServer;

// Registering at namespace scope makes gtest set this environment up before any test here runs;
// gtest takes the pointer and deletes it at exit, and the returned pointer is kept only so the
// call happens.
[[maybe_unused]] const auto* const kEnvironment =
    ::testing::AddGlobalTestEnvironment(new testing::TempCookieFile("probe"));

class ProbeTest : public ::testing::Test {
  protected:
    // The handle count taken here is compared in TearDown, so a probe that leaves any handle open
    // fails the very test that made it.
    void SetUp() override { handlesBefore_ = http::OpenHandleCount(); }
    void TearDown() override { EXPECT_EQ(http::OpenHandleCount(), handlesBefore_); }
    std::size_t handlesBefore_ = 0;
};

// Every sample picture from a server that honours ranges: one request, the size from the
// Content-Range total, never more than the range read.
TEST_F(ProbeTest, ReadsEverySampleWithOneRangedRequest) {
    const std::vector<testing::SamplePicture> samples = testing::MakeSamplePictures();
    // An empty sample set skips the test instead of failing it.
    if (samples.empty()) GTEST_SKIP() << "convert is not installed";
    TestServer server;
    for (std::size_t k = 0; k < samples.size(); ++k) {
        // Each sample gets its own path, /p0, /p1 and so on, so the probe of path k is checked
        // against sample k.
        ServeRanged(server, "/p" + std::to_string(k), samples[k].bytes, "image/x-any");
    }
    for (std::size_t k = 0; k < samples.size(); ++k) {
        SCOPED_TRACE(samples[k].name);
        const ProbeResult r = ProbePicture(server.Url("/p" + std::to_string(k)));
        EXPECT_TRUE(r.facts.settled);
        EXPECT_EQ(r.facts.type, samples[k].type);
        EXPECT_EQ(r.facts.width, samples[k].width);
        EXPECT_EQ(r.facts.height, samples[k].height);
        EXPECT_EQ(r.facts.bytes, static_cast<std::int64_t>(samples[k].bytes.size()));
        EXPECT_EQ(r.facts.notPicture, NotPicture::None);
        EXPECT_EQ(r.requests, 1);
        EXPECT_LE(r.bytesRead, kProbeRangeBytes);
    }
    const testing::Request last = server.LastRequest();
    // Only the last request is checked; 0-65535 asks for the first 65536 bytes.
    EXPECT_EQ(last.Header("Range"), "bytes=0-65535");
}

// The answers a probe meets on the real web, and what each must come to.
TEST_F(ProbeTest, AnswersOfEveryKind) {
    TestServer server;
    // The case table expects four requests for this file, so the probe must keep asking for
    // further ranges until the frame header is reached.
    const std::string big = testing::JpegWithLargeMetadata(4000, 3000, 3);
    ServeRanged(server, "/exif.jpg", big, "image/jpeg");
    // The frame header begins two bytes before the end of the first range.
    const std::string straddle = std::string("\xFF\xD8\xFF\xE2\xFF\xFA", 6) +
                                 std::string(65528, 's') +
                                 testing::JpegHeader(3000, 2000).substr(2);
    ServeRanged(server, "/straddle.jpg", straddle, "image/jpeg");
    // 200 MB announced, range ignored: the header is read and the transfer ends.
    const std::string head = testing::JpegHeader(6000, 4000);
    // Hold keeps the connection open after these bytes, so the probe ends only by closing it
    // itself; the size comes from Content-Length, 209715200, with one request.
    server.Raw("/huge.jpg",
               "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: 209715200\r\n\r\n" +
                   head + std::string(200000, 'x'),
               Reply::End::Hold);
    // A chunked reply carries no length, so the expected size is -1.
    Reply chunked;
    chunked.kind = Reply::Kind::Chunked;
    chunked.contentType = "image/png";
    chunked.body = testing::PngHeader(800, 600) + std::string(70000, 'p');
    server.ServeReply("/chunked.png", chunked);
    const std::string login = "<!DOCTYPE html><html><body>log in first</body></html>";
    server.Serve("/login.jpg", login, "text/html");
    const std::string hotlink = "<html><body>hotlink</body></html>";
    // A web page sent as image/jpeg must still come out as WebPage.
    server.Serve("/page-as-image.jpg", hotlink, "image/jpeg");
    server.Serve("/gone.jpg", "<p>not here</p>", "text/html", 404);
    server.Serve("/data.json", "{\"a\": 1}", "application/json");
    // Eight bytes labelled as an icon: the type stays Unknown, yet the table marks it
    // NotPicture::None.
    server.Serve("/icon.ico", std::string("\0\0\1\0\1\0\x10\x10", 8), "image/x-icon");
    server.Serve("/empty.jpg", "", "image/jpeg");

    // One row per path: the facts a probe must settle on and the number of requests it may use.
    struct Case {
        const char* path;
        PictureType type;
        std::uint32_t width, height;
        std::int64_t bytes;
        NotPicture notPicture;
        int requests;
    };
    const std::vector<Case> cases = {
        {"/exif.jpg", PictureType::Jpeg, 4000, 3000, static_cast<std::int64_t>(big.size()),
         NotPicture::None, 4},
        {"/straddle.jpg", PictureType::Jpeg, 3000, 2000, static_cast<std::int64_t>(straddle.size()),
         NotPicture::None, 2},
        {"/huge.jpg", PictureType::Jpeg, 6000, 4000, 209715200, NotPicture::None, 1},
        {"/chunked.png", PictureType::Png, 800, 600, -1, NotPicture::None, 1},
        {"/login.jpg", PictureType::Unknown, 0, 0, static_cast<std::int64_t>(login.size()),
         NotPicture::WebPage, 1},
        {"/page-as-image.jpg", PictureType::Unknown, 0, 0,
         static_cast<std::int64_t>(hotlink.size()), NotPicture::WebPage, 1},
        {"/gone.jpg", PictureType::Unknown, 0, 0, -1, NotPicture::Status, 1},
        {"/data.json", PictureType::Unknown, 0, 0, 8, NotPicture::Other, 1},
        {"/icon.ico", PictureType::Unknown, 0, 0, 8, NotPicture::None, 1},
        {"/empty.jpg", PictureType::Unknown, 0, 0, 0, NotPicture::Empty, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        const auto start = Clock::now();
        const ProbeResult r = ProbePicture(server.Url(c.path));
        // Five seconds bounds every case, including the huge reply whose connection is held open.
        EXPECT_LT(Clock::now() - start, 5s);
        EXPECT_TRUE(r.facts.settled);
        EXPECT_EQ(r.facts.type, c.type);
        EXPECT_EQ(r.facts.width, c.width);
        EXPECT_EQ(r.facts.height, c.height);
        EXPECT_EQ(r.facts.bytes, c.bytes);
        EXPECT_EQ(r.facts.notPicture, c.notPicture);
        if (c.notPicture == NotPicture::Status) {
            EXPECT_EQ(r.facts.status, 404);
        }
        EXPECT_EQ(r.requests, c.requests);
        // Four ranges at most, matching the largest request count in the table.
        EXPECT_LE(r.bytesRead, std::size_t{4} * kProbeRangeBytes);
    }
}

// A server that never answers costs the time limit, a cancelled probe much less; neither learns
// anything, so a later probe may try again.
TEST_F(ProbeTest, SilenceEndsAtTheLimitAndCancelEndsAtOnce) {
    TestServer server;
    server.Silent("/silent.jpg");
    ProbeOptions options;
    // The bounds below, at least 900 ms and under 3 s, show the limit is counted in seconds.
    options.timeLimit = 1;
    auto start = Clock::now();
    ProbeResult r = ProbePicture(server.Url("/silent.jpg"), options);
    EXPECT_GE(Clock::now() - start, 900ms);
    EXPECT_LT(Clock::now() - start, 3s);
    EXPECT_FALSE(r.facts.settled);
    // An unsettled result must equal default facts, so nothing half-learned is kept.
    EXPECT_EQ(r.facts, pictures::PictureFacts{});

    std::atomic<bool> cancel{false};
    options.timeLimit = 60;
    options.cancel = &cancel;
    std::thread canceller([&] {
        std::this_thread::sleep_for(200ms);
        // The cancel comes after 200 ms while the limit is 60 s; the probe must end well within 2
        // s.
        CancelFetch(cancel);
    });
    start = Clock::now();
    r = ProbePicture(server.Url("/silent.jpg"), options);
    canceller.join();
    EXPECT_LT(Clock::now() - start, 2s);
    EXPECT_FALSE(r.facts.settled);
}

TEST_F(ProbeTest, SendsTheDownloadsHeaderLinesAndCookies) {
    TestServer server;
    server.Serve("/set", "ok", "text/plain", 200, "Set-Cookie: pass=7; path=/\r\n");
    ServeRanged(server, "/a.png", testing::PngHeader(10, 20), "image/png");
    // The cookie is set straight in the cookie store for the server's address, so the probe must
    // send it without visiting /set.
    http::InternetSetCookie(server.Url("/"), "pass", "7; path=/");
    ProbeOptions options;
    options.extraHeaders = "Referer: http://site.test/page.html\r\nUser-Agent: Tester/1\r\n";
    const ProbeResult r = ProbePicture(server.Url("/a.png"), options);
    EXPECT_EQ(r.facts.width, 10u);
    const testing::Request request = server.LastRequest();
    EXPECT_EQ(request.Header("Referer"), "http://site.test/page.html");
    EXPECT_EQ(request.Header("User-Agent"), "Tester/1");
    // Other tests of this process may have left cookies of their own for the same host.
    EXPECT_NE(("; " + request.Header("Cookie") + ";").find("; pass=7;"), std::string::npos);
    EXPECT_EQ(request.Header("Range"), "bytes=0-65535");
}

TEST(ContentRange, Total) {
    EXPECT_EQ(ContentRangeTotal("bytes 0-65535/1234567"), 1234567);
    EXPECT_EQ(ContentRangeTotal("bytes 0-9/*"), -1);
    EXPECT_EQ(ContentRangeTotal("bytes */100"), 100);
    // A unit other than bytes, or a total too large for the return type, gives -1.
    EXPECT_EQ(ContentRangeTotal("items 0-9/100"), -1);
    EXPECT_EQ(ContentRangeTotal("bytes 0-9/99999999999999999999999"), -1);
}

// The runner keeps to both limits, reports every probe once, and drops all on Cancel.
TEST(ProbeRunner, KeepsToTheLimitsAndCancels) {
    std::mutex mutex;
    std::map<std::string, int> now;
    int most = 0;
    std::map<std::string, int> mostPerHost;
    std::atomic<int> reported{0};
    std::atomic<bool> hold{false};
    // The first function counts reports; the second stands in for the probe and tracks how many
    // run at once, in all and per host.
    ProbeRunner runner([&](const ProbeJob&, const ProbeResult&) { ++reported; },
                       [&](std::string_view url, const ProbeOptions& options) {
                           const std::string host(url.substr(0, url.find('/', 7)));
                           {
                               std::lock_guard lock(mutex);
                               ++now[host];
                               int total = 0;
                               for (const auto& [h, n] : now) total += n;
                               most = std::max(most, total);
                               mostPerHost[host] = std::max(mostPerHost[host], now[host]);
                           }
                           // Normal probes last 20 ms; once hold is set they would last 10 s and
                           // end only when the runner raises its cancel flag.
                           const auto until = Clock::now() + (hold ? 10s : 20ms);
                           while (Clock::now() < until && !options.cancel->load())
                               std::this_thread::sleep_for(1ms);
                           std::lock_guard lock(mutex);
                           --now[host];
                           return ProbeResult{};
                       });
    // Five in all and two per host, with 60 jobs spread over four hosts, 15 each, so both limits
    // are reached.
    runner.SetLimits({5, 2});
    std::vector<ProbeJob> jobs;
    for (int k = 0; k < 60; ++k) {
        const std::string url = "http://h" + std::to_string(k % 4) + ".test/" + std::to_string(k);
        jobs.push_back({url, url, {}});
    }
    runner.Add(jobs);
    runner.WaitIdle();
    EXPECT_EQ(reported, 60);
    // Exactly 5 shows the total limit is filled, not just kept.
    EXPECT_EQ(most, 5);
    for (const auto& [host, n] : mostPerHost) EXPECT_EQ(n, 2) << host;

    hold = true;
    runner.Add(jobs);
    // Gives the runner time to start the held probes before cancelling.
    std::this_thread::sleep_for(50ms);
    const auto start = Clock::now();
    runner.Cancel();
    runner.WaitIdle();
    EXPECT_LT(Clock::now() - start, 1s);
    EXPECT_EQ(runner.Outstanding(), 0u);
    // The count stays 60: probes dropped by Cancel are not reported, and none remain outstanding.
    EXPECT_EQ(reported, 60);
}

}  // namespace
}  // namespace vantrel::download
