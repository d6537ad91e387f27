// The start page and the address bar's Enter, on the real engine: an empty address shows the
// built-in page, which loads nothing from the network and names its tab by its title, while the
// address bar and the page address the logic reads stay empty; Enter goes where 转到 goes.

#include "app/browser/start_page.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QWebEngineProfile>
#include <QWebEngineUrlRequestInterceptor>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using testing::WaitFor;

using testing::Q;

// Notes every request made for a page of the program's own (the start page), for as long as it
// lives. Browsers of earlier tests share the profile; their late requests do not count.
class RequestLog : public QWebEngineUrlRequestInterceptor {
  public:
    RequestLog() { QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(this); }
    ~RequestLog() override {
        QWebEngineProfile::defaultProfile()->setUrlRequestInterceptor(nullptr);
    }

    void interceptRequest(QWebEngineUrlRequestInfo& info) override {
        const QString page = info.firstPartyUrl().scheme();
        if (page != QStringLiteral("qrc") && page != QStringLiteral("data")) return;
        const std::lock_guard<std::mutex> lock(mutex_);
        urls_.push_back(info.requestUrl());
    }
    std::vector<QUrl> Urls() const {
        const std::lock_guard<std::mutex> lock(mutex_);
        return urls_;
    }

  private:
    mutable std::mutex mutex_;
    std::vector<QUrl> urls_;
};

class StartPageTest : public ::testing::Test {
  protected:
    void SetUp() override {
        server_.Serve("/page.html", "<title>Page</title><p>page</p>", "text/html; charset=utf-8");
    }
    std::unique_ptr<MainWindow> OpenShown(const std::string& startAddress = {}) {
        MainWindowOptions options;
        options.startAddress = startAddress;
        options.settingsFile = dir_.path() / "img.ini";
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static bool WaitForTab(MainWindow& w, const char* text) {
        return WaitFor([&] { return w.Tabs()->tabText(0) == Q(text); });
    }
    static void PressEnter(MainWindow& w) {
        QLineEdit* bar = w.Controls().编辑框1;
        bar->setFocus();
        QTest::keyClick(bar, Qt::Key_Return);
    }

    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
};

TEST_F(StartPageTest, EveryStartShowsTheBuiltInPageUnderItsTitleAndLoadsNothing) {
    const RequestLog requests;
    auto w = OpenShown();
    ASSERT_TRUE(WaitForTab(*w, "Vantrel 开始页"));
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片下载工具- Vantrel 开始页"));
    WebView* view = w->ActiveBrowser();
    EXPECT_TRUE(IsStartPage(view->url()));
    // The page stands for the empty address: the bar and the page address the logic reads.
    EXPECT_EQ(w->Controls().编辑框1->text(), QString());
    EXPECT_EQ(w->PublishedPageAddress(), "");

    // Three steps and the hint, naming the buttons as they read.
    EXPECT_EQ(view->Evaluate(QStringLiteral("document.querySelectorAll('ol > li').length")).toInt(),
              3);
    const QString text = view->Evaluate(QStringLiteral("document.body.innerText")).toString();
    for (const char* part : {"“转到”", "“(1)选择内容”", "“(2)选择列表”", "“(3)保存选择区域”",
                             "“开始下载图片”", "双击两次"}) {
        EXPECT_TRUE(text.contains(Q(part))) << part;
    }
    // Nothing but the program's own resources.
    for (const QUrl& url : requests.Urls()) {
        EXPECT_TRUE(url.scheme() == QStringLiteral("qrc") || url.scheme() == QStringLiteral("data"))
            << url.toString().toStdString();
    }
}

TEST_F(StartPageTest, EnterInTheAddressBarGoesAndAnEmptyAddressBringsTheStartPageBack) {
    auto w = OpenShown();
    ASSERT_TRUE(WaitForTab(*w, "Vantrel 开始页"));
    QLineEdit* bar = w->Controls().编辑框1;
    const std::string address = server_.Url("/page.html");

    bar->setFocus();
    QTest::keyClicks(bar, QString::fromStdString(address));
    const std::size_t before = server_.RequestCount();
    PressEnter(*w);
    ASSERT_TRUE(WaitForTab(*w, "Page"));
    EXPECT_GT(server_.RequestCount(), before);
    EXPECT_EQ(bar->text().toStdString(), address);
    EXPECT_EQ(w->PublishedPageAddress(), address);

    // Emptied, the bar takes the shown tab back to the start page, by Enter as by 转到.
    bar->clear();
    PressEnter(*w);
    ASSERT_TRUE(WaitForTab(*w, "Vantrel 开始页"));
    EXPECT_EQ(bar->text(), QString());
    EXPECT_EQ(w->PublishedPageAddress(), "");

    QTest::mouseClick(w->Controls().按钮1, Qt::LeftButton);
    ASSERT_TRUE(WaitForTab(*w, "Page"));
    EXPECT_EQ(bar->text().toStdString(), address);
    bar->clear();
    QTest::mouseClick(w->Controls().按钮4, Qt::LeftButton);
    ASSERT_TRUE(WaitForTab(*w, "Vantrel 开始页"));
    EXPECT_EQ(bar->text(), QString());
}

TEST_F(StartPageTest, AStartAddressOpensInsteadOfTheStartPage) {
    const std::string address = server_.Url("/page.html");
    auto w = OpenShown(address);
    ASSERT_TRUE(WaitForTab(*w, "Page"));
    EXPECT_FALSE(IsStartPage(w->ActiveBrowser()->url()));
    EXPECT_EQ(w->Controls().编辑框1->text().toStdString(), address);
}

}  // namespace
}  // namespace vantrel::app
