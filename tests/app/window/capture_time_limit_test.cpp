// A capture whose page does not answer within the browser's time limit, in the real window: the
// status bar says so, no message box stops a crawl, and nothing is listed as if the page had no
// pictures. The time limit is cut to nothing here: no page can serialise its area and
// hand it over before the window looks at its clock again.

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

constexpr int kThumbnails = 200;

std::string ListPage() {
    std::string page =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
        "<body style=\"margin:0\"><div id=\"list\" style=\"padding:10px\">";
    for (int i = 1; i <= kThumbnails; ++i) {
        const std::string n = std::to_string(i);
        page += "<a href=\"/p/" + n + ".html\"><img src=\"/t/" + n +
                ".jpg\" width=\"24\" height=\"24\"></a>";
    }
    return page + "</div></body></html>";
}

TEST(CaptureTimeLimit, APageLateWithItsAreaIsSaidInTheStatusBarAndListsNothing) {
    vantrel::testing::TestServer server;
    server.Serve("/list.html", ListPage());
    testing::TempDir dir;
    MainWindowOptions options;
    options.settingsFile = dir.path() / "img.ini";
    options.downloadRoot = (dir.path() / "root").string();
    std::vector<std::string> messages;
    options.showMessage = [&](const QString&, const QString& text) {
        messages.push_back(text.toStdString());
    };
    MainWindow w(options);
    w.resize(1000, 700);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // On the list's own padding: the capture takes the whole list.
    w.Controls().编辑框6->setText(QStringLiteral("4,4,0,0"));
    ASSERT_TRUE(testing::LoadAndWait(*w.ActiveBrowser(), server.Url("/list.html")));
    const QString late = QStringLiteral("网页没有及时回应，没有取到它的图片：") +
                         QString::fromStdString(server.Url("/list.html"));

    w.ActiveBrowser()->SetScriptTimeLimits(5000, 0);
    for (const bool findsArea : {false, true}) {
        SCOPED_TRACE(findsArea ? "found by itself" : "by the point");
        w.OptionStore().Set(BoolKey("自动识别区域"), findsArea);
        w.Status()->SetPartText(1, QString());
        QTest::mouseClick(w.Controls().按钮8, Qt::LeftButton);
        EXPECT_EQ(w.Status()->PartText(1), late);
        EXPECT_EQ(w.Pictures().Size(), 0u);
        EXPECT_TRUE(w.Controls().按钮8->isEnabled());
    }

    // Given its time, the same page gives its pictures.
    w.OptionStore().Set(BoolKey("自动识别区域"), false);
    w.Status()->SetPartText(1, QString());
    w.ActiveBrowser()->SetScriptTimeLimits(5000, 20000);
    QTest::mouseClick(w.Controls().按钮8, Qt::LeftButton);
    EXPECT_EQ(w.Pictures().Size(), static_cast<std::size_t>(kThumbnails));
    EXPECT_TRUE(w.Status()->PartText(1).isEmpty());
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace vantrel::app
