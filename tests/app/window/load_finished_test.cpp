// "网页载入完即取" in the real window over the loopback server: a crawl with content pages is
// captured as soon as each page has loaded and gone quiet, including what a script writes into
// the page after the load, and a page that does not load still gets the whole page-open time.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QElapsedTimer>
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

using ::testing::UnorderedElementsAreArray;

// The area lies at the top left, 700 x 500, with small pictures in its first row; (600, 400) lies
// on the area itself.
constexpr const char* kPoint = "600,400,0,0";
// Far longer than any page here needs: a crawl that waits it out shows at once.
constexpr int kPageOpenTimeMs = 8000;

std::string AreaPage(const std::string& head, const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title>" + head +
           "</head><body style=\"margin:0\"><div id=\"area\" style=\"position:absolute;left:0;"
           "top:0;width:700px;height:500px\">" +
           body + "</div></body></html>";
}

// The list is written by a script a little after the load, from data it fetches then.
std::string LatePage(const std::string& dataPath) {
    return AreaPage("<script>addEventListener('load',function(){setTimeout(function(){fetch('" +
                        dataPath +
                        "').then(function(r){return r.text();}).then(function(t){"
                        "document.getElementById('area').innerHTML=t;});},100);});</script>",
                    "loading");
}

class LoadFinishedTest : public ::testing::Test {
  protected:
    std::unique_ptr<MainWindow> Open(bool loadFinished) {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "img.ini";
        options.downloadRoot = (dir_.path() / "root").string();
        options.showMessage = [this](const QString&, const QString& text) {
            messages_.push_back(text.toStdString());
        };
        auto w = std::make_unique<MainWindow>(options);
        w->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(w.get()));
        EXPECT_TRUE(w->OptionStore().Set(BoolKey("网页载入完即取"), loadFinished));
        const WindowControls& ui = w->Controls();
        ui.编辑框6->setText(QString::fromLatin1(kPoint));
        ui.编辑框7->setText(QString::fromLatin1(kPoint));
        ui.编辑框8->setText(QString::number(kPageOpenTimeMs));
        return w;
    }
    // Builds the page list of `count` pages from `pattern` and walks it; the time it took.
    static qint64 Crawl(MainWindow& w, const std::string& pattern, int count) {
        const WindowControls& ui = w.Controls();
        ui.编辑框3->setText(QString::number(count));
        ui.编辑框4->setText(QString::fromStdString(pattern));
        QTest::mouseClick(ui.按钮5, Qt::LeftButton);
        QElapsedTimer clock;
        clock.start();
        QTest::mouseClick(ui.按钮10, Qt::LeftButton);
        return clock.elapsed();
    }
    static std::vector<std::string> Addresses(MainWindow& w) {
        std::vector<std::string> out;
        for (const auto& r : w.Pictures().Snapshot()) out.push_back(r.address);
        return out;
    }

    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
    std::vector<std::string> messages_;
};

TEST_F(LoadFinishedTest, CrawlCapturesEachPageOnceItHasLoadedAndGoneQuiet) {
    std::vector<std::string> expected;
    for (int page = 1; page <= 2; ++page) {
        std::string links;
        for (int i = 1; i <= 2; ++i) {
            const std::string id = std::to_string(page) + "_" + std::to_string(i);
            links += "<a href=\"/c_" + id + ".html\"><img src=\"/t/" + id + ".gif\" title=\"t" +
                     id + "\"></a>";
            server_.Serve("/c_" + id + ".html",
                          AreaPage("", "<img src=\"/p/" + id + ".gif\" alt=\"p" + id + "\">"));
            expected.push_back(server_.Url("/t/" + id + ".gif"));
            expected.push_back(server_.Url("/p/" + id + ".gif"));
        }
        server_.Serve("/list_" + std::to_string(page) + ".html",
                      LatePage("/list_" + std::to_string(page) + ".part"));
        server_.Serve("/list_" + std::to_string(page) + ".part", links);
    }

    auto w = Open(true);
    w->Controls().选择框3->setChecked(true);
    const qint64 ms = Crawl(*w, server_.Url("/list_{*}.html"), 2);
    EXPECT_TRUE(messages_.empty());
    EXPECT_THAT(Addresses(*w), UnorderedElementsAreArray(expected));
    // Six pages: waited out, that would be 48 s.
    EXPECT_LT(ms, 3 * kPageOpenTimeMs);
}

TEST_F(LoadFinishedTest, PageThatDoesNotLoadGetsTheWholePageOpenTime) {
    vantrel::testing::ClosedPort closed;
    auto w = Open(true);
    w->Controls().编辑框8->setText(QStringLiteral("1500"));
    const qint64 ms = Crawl(*w, closed.Url("/list_{*}.html"), 1);
    EXPECT_GE(ms, 1500);
    EXPECT_TRUE(Addresses(*w).empty());
}

}  // namespace
}  // namespace vantrel::app
