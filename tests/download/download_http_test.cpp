// Whole runs over real HTTP: the worker with the real fetch against the loopback test server.

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

#include "download/download_worker.h"
#include "download/history.h"
#include "download_fixtures.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using testing::PictureBytes;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;
using vantrel::testing::Reply;
using vantrel::testing::Request;
using vantrel::testing::TestServer;

class DownloadHttpTest : public ::testing::Test {
  protected:
    // One run through the owner the window uses, waited for.
    RunReport RunOnce(int timeLimitSeconds = 0) {
        DownloadManager manager(list, window, window.Settings(root.path(), timeLimitSeconds));
        manager.StartDownload();
        std::vector<RunReport> reports = manager.WaitForRuns();
        EXPECT_EQ(reports.size(), 1u);
        return reports.empty() ? RunReport{} : reports.front();
    }
    std::string Folder(const std::string& host = "pics.test") { return root / host; }

    TestServer server;
    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window{list, "http://pics.test/gallery.html"};
};

TEST_F(DownloadHttpTest, CatAndDogLandInTheFolderOfThePageShown) {
    const std::string cat = PictureBytes(12345, 1);
    const std::string dog = PictureBytes(30 * 1024, 2);
    server.Serve("/img/cat.jpg", cat, "image/jpeg");
    server.Serve("/img/dog.jpg", dog, "image/jpeg");
    list.AppendPicture(server.Url("/img/cat.jpg"), "cat");
    list.AppendPicture(server.Url("/img/dog.jpg"), "dog");

    const RunReport report = RunOnce();

    EXPECT_EQ(report.saved, 2u);
    EXPECT_EQ(ReadFile(Folder() + "/cat1.jpg"), cat);
    EXPECT_EQ(ReadFile(Folder() + "/dog2.jpg"), dog);
    EXPECT_EQ(Tree(root.path()),
              (std::vector<std::string>{"pics.test", "pics.test/cat1.jpg", "pics.test/dog2.jpg"}));
    EXPECT_EQ(window.Events(), (std::vector<std::string>{"show", "max 2", "pos 1", "pos 2", "hide",
                                                         "open " + Folder(), "refresh"}));
    EXPECT_EQ(window.Label(), "共2张图片 0张待下载");

    // A second run fetches everything again; the cat that changed does not replace the first
    // one but takes the next free name, the dog that stayed the same stays one file.
    const std::string newCat = PictureBytes(999, 3);
    server.Serve("/img/cat.jpg", newCat, "image/jpeg");
    RunOnce();
    EXPECT_EQ(server.RequestCount(), 4u);
    EXPECT_EQ(ReadFile(Folder() + "/cat1.jpg"), cat);
    EXPECT_EQ(ReadFile(Folder() + "/cat1_2.jpg"), newCat);
    EXPECT_EQ(ReadFile(Folder() + "/dog2.jpg"), dog);
    EXPECT_EQ(Tree(Folder()), (std::vector<std::string>{"cat1.jpg", "cat1_2.jpg", "dog2.jpg"}));
    EXPECT_EQ(window.Label(), "共2张图片 0张待下载");
}

TEST_F(DownloadHttpTest, ChangesDuringARunApplyAsTheyShould) {
    // While the first picture is served, a capture appends a record and the user switches to a
    // tab of another site.
    bool first = true;
    server.Handle("/a.jpg", [this, &first](const Request&) {
        if (first) {
            list.AppendPicture(server.Url("/late.jpg"), "late");
            window.SetPage("https://Other.Test:8443/list.html");
            first = false;
        }
        Reply reply;
        reply.body = "A";
        reply.contentType = "image/jpeg";
        return reply;
    });
    server.Serve("/b.jpg", "B", "image/jpeg");
    server.Serve("/late.jpg", "LATE", "image/jpeg");
    list.AppendPicture(server.Url("/a.jpg"), "a");
    list.AppendPicture(server.Url("/b.jpg"), "b");

    RunOnce();
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"other.test", "other.test/b2.jpg",
                                                           "pics.test", "pics.test/a1.jpg"}));
    EXPECT_EQ(window.Events().at(window.Events().size() - 2), "open " + Folder("other.test"));
    EXPECT_EQ(server.RequestCount(), 2u);
    EXPECT_EQ(window.Label(), "共3张图片 1张待下载");

    window.SetPage("http://pics.test/");
    RunOnce();
    EXPECT_EQ(ReadFile(Folder() + "/late3.jpg"), "LATE");
    EXPECT_EQ(window.Label(), "共3张图片 0张待下载");
}

TEST_F(DownloadHttpTest, FailedPicturesLeaveNoFileAndStayPending) {
    server.Silent("/silent.jpg");
    server.CutMidBody("/cut.jpg", PictureBytes(200000, 4), 70000);
    // "/missing.jpg" has no route: the server answers 404 with an error page.
    server.Serve("/good.jpg", "GOOD", "image/jpeg");
    list.AppendPicture(server.Url("/silent.jpg"), "silent");
    list.AppendPicture(server.Url("/missing.jpg"), "missing");
    list.AppendPicture(server.Url("/cut.jpg"), "cut");
    list.AppendPicture(server.Url("/good.jpg"), "good");
    ASSERT_TRUE(testing::fs::create_directory(Folder()));
    const std::string earlier = PictureBytes(5000, 5);
    testing::WriteFile(Folder() + "/missing2.jpg", earlier);

    const auto start = std::chrono::steady_clock::now();
    const RunReport report = RunOnce(1);
    EXPECT_LT(std::chrono::steady_clock::now() - start, 30s);

    EXPECT_EQ(report.failed, 3u);
    EXPECT_EQ(ReadFile(Folder() + "/missing2.jpg"), earlier);
    EXPECT_EQ(ReadFile(Folder() + "/good4.jpg"), "GOOD");
    // No partial or temporary file anywhere.
    EXPECT_EQ(Tree(root.path()), (std::vector<std::string>{"pics.test", "pics.test/good4.jpg",
                                                           "pics.test/missing2.jpg"}));
    for (std::size_t position = 1; position <= 3; ++position) {
        EXPECT_FALSE(list.RecordAt(position)->downloaded) << position;
    }
    EXPECT_EQ(window.Label(), "共4张图片 3张待下载");
    EXPECT_EQ(window.Events().at(5), "pos 4");
}

TEST_F(DownloadHttpTest, EveryPictureIsReportedWithWhatBecameOfIt) {
    server.Serve("/good.jpg", "GOOD", "image/jpeg");
    // "/missing.jpg" has no route: 404 with an error page.
    server.Silent("/silent.jpg");
    list.AppendPicture(server.Url("/good.jpg"), "good");
    list.AppendPicture(server.Url("/missing.jpg"), "missing");
    list.AppendPicture(server.Url("/silent.jpg"), "silent");

    RunOnce(1);

    const std::vector<PictureReport> reports = window.Reports();
    ASSERT_EQ(reports.size(), 3u);
    struct Expected {
        const char* route;
        const char* file;
        PictureOutcome outcome;
        int status;
    } expected[] = {
        {"/good.jpg", "good1.jpg", PictureOutcome::Saved, 200},
        {"/missing.jpg", "missing2.jpg", PictureOutcome::BadStatus, 404},
        {"/silent.jpg", "silent3.jpg", PictureOutcome::FetchFailed, 0},
    };
    for (std::size_t i = 0; i < 3; ++i) {
        const PictureReport& r = reports[i];
        SCOPED_TRACE(expected[i].route);
        EXPECT_EQ(r.position, i + 1);
        EXPECT_EQ(r.address, server.Url(expected[i].route));
        EXPECT_EQ(r.path, Folder() + "/" + expected[i].file);
        EXPECT_EQ(r.outcome, expected[i].outcome);
        EXPECT_EQ(r.status, expected[i].status);
    }
    EXPECT_EQ(reports[0].bytes, 4u);
    EXPECT_EQ(reports[0].responseHeaders.rfind("HTTP/1.1 200", 0), 0u);
    // The error page came and was thrown away; its size still tells what the server sent.
    EXPECT_GT(reports[1].bytes, 0u);
    EXPECT_EQ(reports[2].bytes, 0u);
    EXPECT_TRUE(reports[2].responseHeaders.empty());
    // The silent server was waited for up to the limit of one second.
    EXPECT_GE(reports[2].elapsed, 900ms);
    EXPECT_LT(reports[0].elapsed, reports[2].elapsed);
}

TEST_F(DownloadHttpTest, DelayComesBeforeEveryFetch) {
    for (const char* name : {"/1.jpg", "/2.jpg", "/3.jpg"}) {
        server.Serve(name, "x", "image/jpeg");
        list.AppendPicture(server.Url(name), "p");
    }
    window.SetDelay("150");
    const auto start = std::chrono::steady_clock::now();
    RunOnce();
    EXPECT_GE(std::chrono::steady_clock::now() - start, 450ms);
    EXPECT_EQ(window.DelayReads(), 3);
    EXPECT_EQ(list.Counts().pending, 0u);
}

TEST_F(DownloadHttpTest, ClosingDuringASilentFetchReturnsAtOnce) {
    server.Silent("/silent.jpg");
    list.AppendPicture(server.Url("/silent.jpg"), "silent");
    std::chrono::steady_clock::duration closing{};
    {
        DownloadManager manager(list, window, window.Settings(root.path()));  // a 90 second limit
        manager.StartDownload();
        manager.StartDownload();
        ASSERT_TRUE(server.WaitForRequests(2, 10s));
        const auto start = std::chrono::steady_clock::now();
        manager.CancelAll();
        manager.WaitForRuns();
        closing = std::chrono::steady_clock::now() - start;
    }
    EXPECT_LT(closing, 10s);
    // The window may be going away: a cancelled fetch is not reported to it.
    EXPECT_TRUE(window.Reports().empty());
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_TRUE(Tree(Folder()).empty());
}

// The window closes while the last pictures of a run are transfers of the engine, some with
// their whole picture nearly there: at every number at once that is a cancel, and from the moment
// it has returned the run touches the window no more.
TEST_F(DownloadHttpTest, ClosingWithTransfersInFlightIsACancelAtEveryNumber) {
    server.Silent("/silent.jpg");
    server.Trickle("/slow.jpg", std::string(200, 's'), 20ms);
    for (const int atOnce : {1, 2, 8}) {
        SCOPED_TRACE(atOnce);
        pictures::PictureList pictures;
        RecordingWindow shown(pictures);
        shown.SetParallelism({atOnce, atOnce});
        for (int i = 1; i <= atOnce; ++i) {
            // Addresses of their own, so that each record is fetched.
            pictures.AppendPicture(
                server.Url(i % 2 ? "/silent.jpg" : "/slow.jpg") + "?" + std::to_string(i), "p");
        }
        const std::size_t before = server.RequestCount();
        std::size_t eventsAtCancel = 0;
        std::vector<RunReport> reports;
        const auto start = std::chrono::steady_clock::now();
        {
            DownloadManager manager(pictures, shown, shown.Settings(root.path()));
            ASSERT_TRUE(manager.StartDownload());
            ASSERT_TRUE(server.WaitForRequests(before + static_cast<std::size_t>(atOnce), 10s));
            manager.CancelAll();
            eventsAtCancel = shown.Events().size();
            reports = manager.WaitForRuns();
        }
        EXPECT_LT(std::chrono::steady_clock::now() - start, 5s);
        EXPECT_EQ(shown.Events().size(), eventsAtCancel);
        EXPECT_EQ(shown.Events(),
                  (std::vector<std::string>{"show", "max " + std::to_string(atOnce)}));
        EXPECT_TRUE(shown.Reports().empty());
        ASSERT_EQ(reports.size(), 1u);
        EXPECT_TRUE(reports[0].cancelled);
        EXPECT_EQ(pictures.Counts().pending, static_cast<std::size_t>(atOnce));
        EXPECT_TRUE(Tree(Folder()).empty());
    }
}

// Pictures in flight at once each keep their connection open for the next: however many waves of
// fetches a run makes, the server sees no more connections than fetches at once. Eight is more
// than the idle transfers kept by default.
TEST_F(DownloadHttpTest, ParallelFetchesReuseTheirConnections) {
    std::mutex mutex;
    int inFlight = 0;
    int most = 0;
    for (int i = 1; i <= 40; ++i) {
        const std::string path = "/p/" + std::to_string(i) + ".jpg";
        server.Handle(path, [&, i](const Request&) {
            {
                std::lock_guard lock(mutex);
                most = std::max(most, ++inFlight);
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(15));
            {
                std::lock_guard lock(mutex);
                --inFlight;
            }
            Reply reply;
            reply.body = PictureBytes(20000, static_cast<unsigned>(i));
            reply.contentType = "image/jpeg";
            return reply;
        });
        list.AppendPicture(server.Url(path), "p");
    }
    window.SetParallelism({8, 8});
    const RunReport report = RunOnce();

    EXPECT_EQ(report.saved, 40u);
    EXPECT_EQ(ReadFile(Folder() + "/p40.jpg"), PictureBytes(20000, 40));
    EXPECT_LE(most, 8);
    EXPECT_GT(most, 1);
    EXPECT_LE(server.ConnectionCount(), 8);
}

// A server that answers a request for the whole picture with "206 Partial Content" sends a cut
// of it: no file, the record stays pending and the history does not learn the address.
TEST_F(DownloadHttpTest, PartOfAPictureAskedForWholeIsAFailure) {
    RecordingWindow skipping{list};
    skipping.choices.skipSaved = true;
    server.Serve("/part.jpg", PictureBytes(100, 6), "image/jpeg", 206,
                 "Content-Range: bytes 0-99/5000\r\n");
    server.Serve("/whole.jpg", PictureBytes(100, 7), "image/jpeg");
    list.AppendPicture(server.Url("/part.jpg"), "part");
    list.AppendPicture(server.Url("/whole.jpg"), "whole");
    RunSettings settings = skipping.Settings(root.path());
    settings.history = std::make_shared<DownloadHistory>(root / "history.tsv");
    CancelSignal cancel;
    const RunReport report = DownloadAllPictures(list, skipping, settings, cancel);

    EXPECT_EQ(report.failed, 1u);
    EXPECT_EQ(Tree(Folder()), (std::vector<std::string>{"whole2.jpg"}));
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
    EXPECT_TRUE(list.RecordAt(2)->downloaded);
    EXPECT_FALSE(settings.history->Find(server.Url("/part.jpg")));
    EXPECT_TRUE(settings.history->Find(server.Url("/whole.jpg")));
    ASSERT_EQ(skipping.Reports().size(), 2u);
    EXPECT_EQ(skipping.Reports()[0].outcome, PictureOutcome::BadStatus);
    EXPECT_EQ(skipping.Reports()[0].status, 206);
}

// The body goes to its temporary beside the picture's name while it comes, not into memory
// first: with half of a large picture sent and the rest held back, the folder already holds
// that half. Closing then leaves nothing behind.
TEST_F(DownloadHttpTest, BodyIsWrittenToItsTemporaryAsItArrives) {
    const std::string picture = PictureBytes(4 << 20, 8);
    const std::size_t sent = 2 << 20;
    Reply reply;
    reply.kind = Reply::Kind::CutMidBody;
    reply.body = picture;
    reply.cutAfter = sent;
    reply.end = Reply::End::Hold;
    reply.contentType = "image/jpeg";
    server.ServeReply("/big.jpg", std::move(reply));
    list.AppendPicture(server.Url("/big.jpg"), "big");
    const auto written = [&] {
        std::uintmax_t bytes = 0;
        std::error_code ec;
        for (const auto& entry : testing::fs::directory_iterator(Folder(), ec)) {
            bytes += entry.file_size(ec);
        }
        return bytes;
    };
    {
        DownloadManager manager(list, window, window.Settings(root.path()));
        manager.StartDownload();
        const auto until = std::chrono::steady_clock::now() + 20s;
        while (written() < sent && std::chrono::steady_clock::now() < until) {
            std::this_thread::sleep_for(5ms);
        }
        EXPECT_EQ(written(), sent);
        manager.CancelAll();
        manager.WaitForRuns();
    }
    EXPECT_TRUE(Tree(Folder()).empty());
    EXPECT_FALSE(list.RecordAt(1)->downloaded);
}

// An IPv6 literal host ("[::1]:PORT") is one host: the picture is fetched from it, and the page's
// literal names a folder made safe like any other.
TEST(DownloadIpv6, LiteralHostIsFetchedAndNamesASafeFolder) {
    std::unique_ptr<TestServer> server;
    try {
        server =
            std::make_unique<TestServer>(TestServer::Security::Plain, TestServer::Address::Ipv6);
    } catch (const std::exception&) {
        GTEST_SKIP() << "no IPv6 loopback here";
    }
    const std::string picture = PictureBytes(4096, 6);
    server->Serve("/a.jpg", picture, "image/jpeg");
    TempRoot root;
    pictures::PictureList list;
    RecordingWindow window(list, server->Url("/gallery.html"));
    list.AppendPicture(server->Url("/a.jpg"), "a");
    ASSERT_EQ(server->Url("/a.jpg").rfind("http://[::1]:", 0), 0u);

    DownloadManager manager(list, window, window.Settings(root.path(), 5));
    manager.StartDownload();
    manager.WaitForRuns();

    EXPECT_EQ(server->RequestCount(), 1u);
    EXPECT_TRUE(ReadFile(root / "___1_/a1.jpg") == picture);
    EXPECT_TRUE(list.RecordAt(1)->downloaded);
}

}  // namespace
}  // namespace vantrel::download
