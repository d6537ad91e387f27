// What a picture's request says of where it comes from: the header lines built from the options,
// how a run reads them, and what goes out on the wire.

#include "download/picture_request.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>

#include "download/download_worker.h"
#include "download/fetch.h"
#include "download_fixtures.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

constexpr const char* kOk = "HTTP/1.1 200 OK\r\n\r\n";
constexpr const char* kAgent = "Mozilla/5.0 (X11; Linux x86_64) Engine/1.0";

pictures::PictureRecord Record(std::string page) {
    pictures::PictureRecord record;
    record.address = "http://img.test/a.jpg";
    record.page = std::move(page);
    return record;
}

TEST(PictureRequestHeaders, FollowTheOptionsAndNeverBreakALine) {
    struct Case {
        const char* name;
        std::string page;
        bool refererFromPage;
        std::string agent;
        std::string headers;
    };
    const Case cases[] = {
        {"defaults: the plain request", "http://pics.test/list.html", false, "", ""},
        {"page as referer", "http://pics.test/list.html", true, "",
         "Referer: http://pics.test/list.html\r\n"},
        {"no page known: the plain referer", "", true, "", ""},
        {"engine's agent", "http://pics.test/list.html", false, kAgent,
         std::string("User-Agent: ") + kAgent + "\r\n"},
        {"both", "http://pics.test/l.html", true, kAgent,
         std::string("Referer: http://pics.test/l.html\r\nUser-Agent: ") + kAgent + "\r\n"},
        {"a page that would add a line", "http://pics.test/\r\nCookie: x=1", true, "", ""},
        {"an agent that would add a line", "", false, "A\nB", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(PictureRequestHeaders(Record(c.page), {c.refererFromPage, c.agent}), c.headers);
    }
}

// The identity is taken once, when the run starts (a change of the options during a run applies
// from the next run on); each record sends its own page.
TEST(PictureRequestHeaders, ARunSendsEachRecordsPageAsTheOptionsStoodAtItsStart) {
    testing::TempRoot root;
    pictures::PictureList list;
    testing::RecordingWindow window(list);
    list.AppendPicture("http://img.test/1.jpg", "one", "http://pics.test/list.html");
    list.AppendPicture("http://img.test/2.jpg", "two", "http://pics.test/content_2.html");
    list.AppendPicture("http://img.test/3.jpg", "three", "http://pics.test/content_3.html");

    std::mutex mutex;
    std::map<std::string, std::string> sent;
    RunSettings settings;
    settings.root = root.path();
    settings.fetch = [&](std::string_view url, const FetchOptions& options) {
        std::lock_guard<std::mutex> lock(mutex);
        sent[std::string(url)] = options.extraHeaders;
        // Switched off while the first picture is fetched: the run goes on as it started.
        settings.identity.refererFromPage = false;
        if (options.headersOut) *options.headersOut = kOk;
        return std::string("x");
    };
    settings.identity.refererFromPage = true;
    DownloadManager manager(list, window, {});
    ASSERT_TRUE(manager.StartDownload(settings));
    ASSERT_EQ(manager.WaitForRuns().front().saved, 3u);
    EXPECT_EQ(sent["http://img.test/1.jpg"], "Referer: http://pics.test/list.html\r\n");
    EXPECT_EQ(sent["http://img.test/2.jpg"], "Referer: http://pics.test/content_2.html\r\n");
    EXPECT_EQ(sent["http://img.test/3.jpg"], "Referer: http://pics.test/content_3.html\r\n");
}

// On the wire the lines take the place of the plain ones: one Referer, one User-Agent.
TEST(PictureRequestHeaders, ReplaceThePlainRefererAndAgentOnTheWire) {
    vantrel::testing::TestServer server;
    server.Serve("/a.jpg", "x", "image/jpeg");
    const std::string url = server.Url("/a.jpg");

    FetchWithTimeLimit(url);
    vantrel::testing::Request request = server.LastRequest();
    EXPECT_EQ(request.Header("Referer"), url);
    EXPECT_EQ(request.Header("User-Agent"), "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.0)");

    FetchOptions options;
    options.extraHeaders =
        PictureRequestHeaders(Record("http://127.0.0.1/page.html"), {true, kAgent});
    FetchWithTimeLimit(url, options);
    request = server.LastRequest();
    EXPECT_EQ(request.HeaderCount("Referer"), 1);
    EXPECT_EQ(request.Header("Referer"), "http://127.0.0.1/page.html");
    EXPECT_EQ(request.HeaderCount("User-Agent"), 1);
    EXPECT_EQ(request.Header("User-Agent"), kAgent);
}

}  // namespace
}  // namespace vantrel::download
