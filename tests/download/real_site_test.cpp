// Whole download runs against servers that behave as real galleries do: pictures behind scripts
// and query strings, served under the wrong media type or none, addresses and captions in every
// script, a picture host of its own, and servers that ask to be left alone for a while. Each run
// is checked where the user looks: the files in the host folder, their bytes, and which pictures
// stay pending.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <ctime>
#include <mutex>
#include <string>
#include <vector>

#include "download/download_worker.h"
#include "download_fixtures.h"
#include "support/test_server.h"

namespace vantrel::download {
namespace {

using namespace std::chrono_literals;
using testing::HttpDate;
using testing::ReadFile;
using testing::RecordingWindow;
using testing::TempRoot;
using testing::Tree;
using vantrel::testing::Reply;
using vantrel::testing::Request;
using vantrel::testing::TestServer;

// The first bytes of each kind, followed by bytes that tell the pictures apart.
std::string Jpeg(unsigned seed) {
    return std::string("\xFF\xD8\xFF\xE0\0\x10JFIF\0", 11) + testing::PictureBytes(3000, seed);
}
std::string Png(unsigned seed) {
    return std::string("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16) + testing::PictureBytes(2000, seed);
}
std::string Gif(unsigned seed) {
    return "GIF89a" + testing::PictureBytes(500, seed);
}
std::string Webp(unsigned seed) {
    return std::string("RIFF\x64\0\0\0WEBPVP8 ", 16) + testing::PictureBytes(800, seed);
}
std::string Avif(unsigned seed) {
    return std::string(
               "\0\0\0\x1C"
               "ftypavif\0\0\0\0avifmif1miaf",
               28) +
           testing::PictureBytes(900, seed);
}
const std::string kSvg =
    "<?xml version=\"1.0\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"9\" "
    "height=\"9\"><rect width=\"9\" height=\"9\"/></svg>";

std::vector<std::string> Files(const std::string& folder) {
    std::vector<std::string> files;
    for (const std::string& entry : Tree(folder)) {
        if (entry.find('/') == std::string::npos) files.push_back(entry);
    }
    return files;
}

TEST(RealSite, PicturesAreSavedWhateverTheyAreServedAs) {
    TestServer site;
    TestServer cdn;  // a picture host of its own, reached by a redirect
    const std::string page = site.Url("/album/12.html");
    struct Case {
        const char* route;    // as the server sees it
        const char* address;  // as the page lists it, on the site
        std::string caption;
        std::string body;
        const char* type;
        const char* plainName;    // the file with the defaults; empty: stays pending
        const char* contentName;  // with "按内容定扩展名"
    };
    const std::vector<Case> cases = {
        {"/img", "/img?id=3&w=800", "猫", Png(1), "image/png", "猫1.jpg", "猫1.png"},
        {"/a/webp.jpg", "/a/webp.jpg", "webp", Webp(2), "image/jpeg", "webp2.jpg", "webp2.webp"},
        {"/avif", "/avif", "avif", Avif(3), "application/octet-stream", "avif3.jpg", "avif3.avif"},
        {"/gif", "/gif", "gif", Gif(4), "", "gif4.jpg", "gif4.gif"},
        {"/svg", "/svg", "svg", kSvg, "text/plain", "svg5.jpg", "svg5.svg"},
        // A script that sends the picture but leaves its language's default type.
        {"/show.php", "/show.php?id=6", "php", Jpeg(6), "text/html", "php6.jpg", "php6.jpg"},
        {"/view.php", "/view.php?id=7", "php", Png(7), "text/html; charset=UTF-8", "php7.jpg",
         "php7.png"},
        {"/anim.php", "/anim.php", "动图", Gif(8), "text/html", "动图8.jpg", "动图8.gif"},
        // Pages in place of the picture, under any type: never a file.
        {"/login.jpg", "/login.jpg", "login",
         "<!DOCTYPE html><html><body><form>登录</form></body></html>", "image/jpeg", "", ""},
        {"/hotlink.png", "/hotlink.png", "hot", "\r\n  <html><body>盗链</body></html>", "text/html",
         "", ""},
        {"/%E5%9B%BE/%E7%8C%AB.jpg", "/%E5%9B%BE/%E7%8C%AB.jpg", "🐱 中文 שלום", Jpeg(11),
         "image/jpeg", "🐱 中文 שלום11.jpg", "🐱 中文 שלום11.jpg"},
        {"/photos/my%20cat.jpg", "/photos/my cat.jpg", "a/b:c", Jpeg(12), "image/jpeg",
         "a_b_c12.jpg", "a_b_c12.jpg"},
    };
    for (const Case& c : cases) site.Serve(c.route, c.body, c.type);
    cdn.Serve("/c/1.jpg", Jpeg(13), "image/jpeg");
    site.Redirect("/r/1.jpg", "http://localhost:" + std::to_string(cdn.port()) + "/c/1.jpg");

    for (const bool byContent : {false, true}) {
        SCOPED_TRACE(byContent ? "extension by content" : "defaults");
        TempRoot root;
        pictures::PictureList list;
        for (const Case& c : cases) list.AppendPicture(site.Url(c.address), c.caption, page);
        list.AppendPicture(site.Url("/r/1.jpg"), "cdn", page);
        RecordingWindow window(list, page);
        window.choices.extensionFromContent = byContent;
        CancelSignal cancel;
        const RunReport report =
            DownloadAllPictures(list, window, window.Settings(root.path(), 5), cancel);

        // The folder is the page's host, also for the picture the site's own host sent on.
        const std::string folder = root / "127.0.0.1";
        std::vector<std::string> expected = {"cdn13.jpg"};
        std::size_t pending = 0;
        for (std::size_t i = 0; i < cases.size(); ++i) {
            const Case& c = cases[i];
            SCOPED_TRACE(c.address);
            const std::string name = byContent ? c.contentName : c.plainName;
            const auto record = list.RecordAt(i + 1);
            ASSERT_TRUE(record);
            EXPECT_EQ(record->downloaded, !name.empty());
            if (name.empty()) {
                ++pending;
                continue;
            }
            expected.push_back(name);
            EXPECT_TRUE(ReadFile(folder + "/" + name) == c.body);
        }
        EXPECT_TRUE(ReadFile(folder + "/cdn13.jpg") == Jpeg(13));
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(Files(folder), expected);  // no temporary, nothing else
        EXPECT_EQ(report.saved, expected.size());
        EXPECT_EQ(report.failed, pending);
        EXPECT_EQ(Tree(root.path()).size(), expected.size() + 1);
    }
}

TEST(RealSite, ABusyServerIsAskedAgainNoSoonerThanTheDateItNames) {
    TestServer site;
    const std::string page = site.Url("/gallery.html");
    std::mutex mutex;
    std::vector<std::chrono::system_clock::time_point> asked;
    std::time_t freeAt = 0;
    site.Handle("/busy.jpg", [&](const Request&) {
        std::lock_guard lock(mutex);
        const auto now = std::chrono::system_clock::now();
        asked.push_back(now);
        Reply reply;
        if (asked.size() == 1) {
            // Free again at the second after next: one to two seconds from now.
            freeAt = std::chrono::system_clock::to_time_t(now) + 2;
            reply.status = 503;
            reply.body = "busy";
            reply.extraHeaders = "Retry-After: " + HttpDate(freeAt) + "\r\n";
        } else if (now < std::chrono::system_clock::from_time_t(freeAt)) {
            reply.status = 503;
            reply.body = "still busy";
        } else {
            reply.body = Jpeg(1);
            reply.contentType = "image/jpeg";
        }
        return reply;
    });
    TempRoot root;
    pictures::PictureList list;
    list.AppendPicture(site.Url("/busy.jpg"), "busy", page);
    RecordingWindow window(list, page);
    window.choices.retries = 2;
    RunSettings settings = window.Settings(root.path(), 5);
    settings.retryUnit = 50ms;  // left to itself, the run would ask again at once
    CancelSignal cancel;
    const RunReport report = DownloadAllPictures(list, window, settings, cancel);
    EXPECT_EQ(report.saved, 1u);
    EXPECT_TRUE(ReadFile(root / "127.0.0.1/busy1.jpg") == Jpeg(1));
    std::lock_guard lock(mutex);
    ASSERT_EQ(asked.size(), 2u);
    EXPECT_GE(asked[1], std::chrono::system_clock::from_time_t(freeAt));
}

TEST(RealSite, ASiteThatLimitsItsRateIsPausedAsItAsks) {
    // The site answers a request that comes within 50 ms of the last picture it gave with a
    // refusal; a pause of 100 ms (the first wait before a retry here) is enough for it.
    struct Case {
        const char* name;
        int status;
        const char* retryAfter;
        int atOnce;
        int retries;
        std::size_t saved;
    };
    const Case cases[] = {
        {"429, one at a time", 429, "", 1, 2, 6},
        {"429, four at once", 429, "", 4, 2, 6},
        {"503 with Retry-After, four at once", 503, "Retry-After: 0\r\n", 4, 2, 6},
        {"503, as a server's request limit answers, two at once", 503, "", 2, 2, 6},
        // Without retries every picture is asked once, in its turn, as always.
        {"429 without retries", 429, "", 1, 0, 1},
    };
    constexpr int kPictures = 6;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TestServer site;
        std::mutex mutex;
        auto lastGiven = std::chrono::steady_clock::now() - 1h;
        site.SetFallback([&](const Request& request) {
            std::lock_guard lock(mutex);
            const auto now = std::chrono::steady_clock::now();
            Reply reply;
            if (now - lastGiven < 50ms) {
                reply.status = c.status;
                reply.body = "slow down";
                reply.extraHeaders = c.retryAfter;
                return reply;
            }
            lastGiven = now;
            reply.body = Jpeg(static_cast<unsigned>(request.path.size())) + request.path;
            reply.contentType = "image/jpeg";
            return reply;
        });
        TempRoot root;
        pictures::PictureList list;
        const std::string page = site.Url("/gallery.html");
        for (int i = 0; i < kPictures; ++i) {
            list.AppendPicture(site.Url("/p/" + std::to_string(i) + ".jpg"), "p", page);
        }
        RecordingWindow window(list, page);
        window.SetParallelism(Parallelism{c.atOnce, c.atOnce});
        window.choices.retries = c.retries;
        RunSettings settings = window.Settings(root.path(), 5);
        settings.retryUnit = 100ms;
        CancelSignal cancel;
        const RunReport report = DownloadAllPictures(list, window, settings, cancel);
        EXPECT_EQ(report.saved, c.saved);
        EXPECT_EQ(Files(root / "127.0.0.1").size(), c.saved);
        if (c.retries == 0) {
            EXPECT_EQ(site.RequestCount(), static_cast<std::size_t>(kPictures));
        }
    }
}

}  // namespace
}  // namespace vantrel::download
