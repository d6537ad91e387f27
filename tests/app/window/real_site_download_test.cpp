// The download of a gallery that serves its pictures the way real sites do, in the real window
// with the options of the button "适合大多数网站": pictures behind scripts that name no type or
// the wrong one, a hotlink guard, a site that asks for a pause, a picture that is gone. Then the
// same gallery a second time, as a user does the next day.

#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QPushButton>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "download/history.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using testing::Q;
using testing::WaitFor;
using vantrel::testing::Reply;
using vantrel::testing::Request;
using vantrel::testing::TestServer;

std::string ReadFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

std::string Bytes(std::string head, unsigned seed) {
    for (unsigned i = 0; i < 4000; ++i) head.push_back(static_cast<char>((i * 7 + seed) & 0xFF));
    return head;
}

TEST(RealSiteDownload, TheCommonSitesOptionsSaveAnAwkwardGalleryAndTheNextDayFetchNothingAgain) {
    TestServer site;
    const std::string page = site.Url("/album/7.html");
    site.Serve("/album/7.html", "<html><body><p>相册</p></body></html>");
    const std::string jpeg = Bytes(std::string("\xFF\xD8\xFF\xE0", 4), 1);
    const std::string png = Bytes(std::string("\x89PNG\r\n\x1A\n", 8), 2);
    const std::string guarded = Bytes(std::string("\xFF\xD8\xFF\xE1", 4), 3);
    const std::string busy = Bytes("GIF89a", 4);
    // A script that sends a JPEG and leaves its language's default type.
    site.Serve("/show.php", jpeg, "text/html");
    site.Serve("/img", png, "image/png");
    site.Handle("/guarded.jpg", [&](const Request& request) {
        Reply reply;
        if (request.Header("Referer") != page) {
            reply.status = 403;
            reply.body = "<html>盗链</html>";
            return reply;
        }
        reply.body = guarded;
        reply.contentType = "image/jpeg";
        return reply;
    });
    std::atomic<int> busyAsked{0};
    site.Handle("/busy.gif", [&](const Request&) {
        Reply reply;
        if (busyAsked++ == 0) {
            reply.status = 429;
            reply.body = "slow down";
            reply.extraHeaders = "Retry-After: 1\r\n";
            return reply;
        }
        reply.body = busy;
        reply.contentType = "image/gif";
        return reply;
    });
    // "/gone.jpg" is not served: a 404.

    testing::TempDir dir;
    std::vector<std::string> opened;
    MainWindowOptions options;
    options.settingsFile = dir.path() / "config" / "img.ini";
    options.downloadRoot = (dir.path() / "root").string();
    options.savedListFile = (dir.path() / "state" / "pending.txt").string();
    options.openFolder = [&](const QString& folder) { opened.push_back(folder.toStdString()); };
    auto w = std::make_unique<MainWindow>(options);
    w->show();
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), page));
    w->History().Clear();
    auto* common = testing::Named<QPushButton>(*w, "适合大多数网站");
    ASSERT_NE(common, nullptr);
    common->click();

    const std::vector<std::pair<std::string, std::string>> pictures = {
        {"/show.php?id=1", "脚本"}, {"/img?id=2&w=800", "无扩展名"}, {"/guarded.jpg", "防盗链"},
        {"/busy.gif", "忙"},        {"/gone.jpg", "没了"},
    };
    for (const auto& [path, caption] : pictures) {
        w->Pictures().AppendPicture(site.Url(path), caption, page);
    }
    QTest::mouseClick(testing::Named<QPushButton>(*w, "按钮6"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return opened.size() == 1 && w->RunningDownloads() == 0; }));

    const std::filesystem::path folder = dir.path() / "root" / "127.0.0.1";
    EXPECT_TRUE(ReadFile(folder / "脚本1.jpg") == jpeg);
    EXPECT_TRUE(ReadFile(folder / "无扩展名2.png") == png);
    EXPECT_TRUE(ReadFile(folder / "防盗链3.jpg") == guarded);
    EXPECT_TRUE(ReadFile(folder / "忙4.gif") == busy);
    // Nothing else: no temporary, no file for the picture that is gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              4);
    EXPECT_TRUE(
        WaitFor([&] { return w->Status()->PartText(1) == Q("下载完成：成功 4 张，失败 1 张"); }));
    EXPECT_TRUE(WaitFor([&] { return w->Controls().标签7->text() == Q("共5张图片 1张待下载"); }));
    const ChecklistModel* rows = ChecklistModelOf(w->Controls().超级列表框1);
    ASSERT_EQ(rows->rowCount(), 1);
    EXPECT_EQ(rows->index(0, 1).data().toString(), Q("没了"));
    EXPECT_EQ(rows->index(0, 0).data(Qt::ToolTipRole).toString(), Q("下载失败：HTTP 404"));

    // The next day: the same gallery is listed again in a fresh list. What was saved is passed
    // over without a request; only the picture still missing is asked for.
    std::map<std::string, int> before;
    for (const Request& request : site.Requests()) ++before[request.path];
    w = nullptr;
    opened.clear();
    std::filesystem::remove(options.savedListFile);
    w = std::make_unique<MainWindow>(options);
    w->show();
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), page));
    for (const auto& [path, caption] : pictures) {
        w->Pictures().AppendPicture(site.Url(path), caption, page);
    }
    QTest::mouseClick(testing::Named<QPushButton>(*w, "按钮6"), Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return opened.size() == 1 && w->RunningDownloads() == 0; }));
    std::map<std::string, int> after;
    for (const Request& request : site.Requests()) ++after[request.path];
    for (const auto& [path, caption] : pictures) {
        const std::string route = path.substr(0, path.find('?'));
        EXPECT_EQ(after[route] - before[route], route == "/gone.jpg" ? 1 : 0) << route;
    }
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder),
                            std::filesystem::directory_iterator()),
              4);
    EXPECT_TRUE(WaitFor([&] { return w->Controls().标签7->text() == Q("共5张图片 1张待下载"); }));
    w->History().Clear();
}

}  // namespace
}  // namespace vantrel::app
