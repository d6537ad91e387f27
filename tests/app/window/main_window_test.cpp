/*
 * Tests the main window: how it is laid out and restored, the splitter, settings written to its
 * ini file, tabs opened by pages and closed from the strip, and the status bar. The fixture points
 * each window's settings at a file in a fresh temporary directory, so every test starts with no
 * stored settings unless WriteIni seeds some before Open. Open builds a window without showing it,
 * and OpenShown also shows it and waits until it is exposed. Stored reads one key of the window's
 * section back through Profile, and IniText gives the whole file for exact comparisons.
 * BrowsingTest adds a loopback server with three pages, and because loads are asynchronous its
 * tests wait on tab titles before checking anything.
 */
#include "app/window/main_window.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeView>
#include <QTreeWidget>
#include <QWindow>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "app/app_test_util.h"
#include "app/core/short_title.h"
#include "app/window/checklist_view.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using testing::RunDeferredDeletes;
using testing::WaitFor;

using testing::Q;

// Converts the window's own Rect (x, y, w, h) to a QRect so it can be compared with widget
// geometry.
QRect RectOf(const Rect& r) {
    return QRect(r.x, r.y, r.w, r.h);
}

class MainWindowTest : public ::testing::Test {
  protected:
    // The file sits one directory down, which is why WriteIni creates the parent directories
    // first.
    std::filesystem::path Ini() const { return dir_.path() / "vantrel" / "img.ini"; }

    // Layout checks after this call show that geometry is already set at construction, before the
    // window is shown.
    std::unique_ptr<MainWindow> Open(const std::string& startAddress = {}) {
        MainWindowOptions options;
        options.startAddress = startAddress;
        options.settingsFile = Ini();
        return std::make_unique<MainWindow>(options);
    }
    // Needed wherever visibility or mouse input matters: Qt reports every widget of a window that
    // was never shown as not visible.
    std::unique_ptr<MainWindow> OpenShown(const std::string& startAddress = {}) {
        auto window = Open(startAddress);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    // Binary mode writes the "\n" line ends exactly as given, with no newline translation on any
    // platform.
    void WriteIni(const std::string& data) {
        std::filesystem::create_directories(Ini().parent_path());
        std::ofstream(Ini(), std::ios::binary) << data;
    }
    // Reads the raw bytes so that key order and line ends can be compared exactly.
    std::string IniText() const {
        std::ifstream in(Ini(), std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    std::string Stored(const char* key) const {
        return Profile(Ini()).Read(MainWindow::kSettingsSection, key);
    }

    testing::TempDir dir_;
};

TEST_F(MainWindowTest, ControlsStandAtTheirDesignPlacesWithTheirTexts) {
    auto w = Open();
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片批量下载 v1.0"));
    EXPECT_EQ(w->pos(), QPoint(50, 50));
    EXPECT_EQ(w->frameGeometry().size(), QSize(843, 792));

    // A null text means the control's text is not checked.
    struct Place {
        const char* name;
        const char* parent;
        QRect rect;
        const char* text;
    };
    // Controls that the layout does not move keep the window definition's places.
    const Place places[] = {
        {"按钮1", "MainWindow", {4, 3, 33, 26}, "后退"},
        {"按钮2", "MainWindow", {37, 3, 33, 26}, "前进"},
        {"按钮3", "MainWindow", {70, 3, 35, 26}, "刷新"},
        {"选择夹2", "外形框1", {8, 16, 200, 216}, nullptr},
        {"按钮7", "常规", {10, 39, 88, 32}, "(&2)选择列表"},
        {"按钮11", "常规", {101, 38, 83, 32}, "(&1)选择内容"},
        {"按钮8", "常规", {8, 76, 176, 32}, "(&3)保存选择区域"},
        {"选择框3", "常规", {11, 114, 61, 24}, "内容页"},
        {"进度条2", "常规", {71, 118, 120, 17}, nullptr},
        {"选择夹4", "常规", {9, 145, 184, 55}, nullptr},
        {"编辑框6", "列表位置", {7, 31, 170, 20}, ""},
        {"编辑框7", "内容位置", {7, 31, 170, 20}, ""},
        {"标签1", "列表", {9, 27, 64, 21}, "共有多少页"},
        {"编辑框3", "列表", {78, 28, 82, 20}, ""},
        {"标签2", "列表", {8, 46, 128, 24}, "页面地址{*}号表示页码"},
        {"编辑框4", "列表", {6, 67, 170, 23}, ""},
        {"按钮5", "列表", {5, 91, 58, 26}, "应用"},
        {"按钮10", "列表", {65, 91, 58, 26}, "下载"},
        {"进度条3", "列表", {8, 120, 182, 14}, nullptr},
        {"超级列表框2", "列表", {7, 136, 184, 70}, nullptr},
        {"标签5", "设置", {14, 29, 96, 24}, "只保存地址包含"},
        {"编辑框2", "设置", {12, 50, 176, 24}, ""},
        {"标签6", "设置", {12, 73, 96, 24}, "需要去除了文字"},
        {"编辑框5", "设置", {12, 94, 176, 24}, ""},
        {"标签3", "设置", {12, 118, 160, 24}, "网页打开时间(根据网速调整)"},
        {"编辑框8", "设置", {12, 138, 176, 24}, "3000"},
        {"标签4", "设置", {12, 163, 160, 24}, "下载图片延时"},
        {"编辑框9", "设置", {12, 185, 176, 24}, "0"},
        {"选择夹3", "外形框1", {8, 233, 200, 255}, nullptr},
        {"超级列表框1", "图片下载", {5, 32, 190, 189}, nullptr},
        {"进度条1", "图片下载", {7, 225, 186, 19}, nullptr},
        {"标签7", "图片下载", {6, 226, 177, 18}, ""},
        {"按钮9", "外形框1", {8, 489, 104, 32}, "全选"},
        {"按钮12", "外形框1", {112, 489, 96, 32}, "删除"},
        {"按钮6", "外形框1", {8, 522, 200, 31}, "开始下载图片"},
        {"网页框0", "外形框2", {16, 392, 88, 176}, nullptr},
    };
    // SCOPED_TRACE names the control in every failure; an ASSERT here ends the whole test at the
    // first missing control.
    for (const Place& p : places) {
        SCOPED_TRACE(p.name);
        auto* control = testing::Named<QWidget>(*w, p.name);
        ASSERT_NE(control, nullptr);
        ASSERT_NE(control->parentWidget(), nullptr);
        EXPECT_EQ(control->parentWidget()->objectName(), Q(p.parent));
        EXPECT_EQ(control->geometry(), p.rect);
        if (!p.text) continue;
        // The text is read according to the kind of control; any other kind given a non-null text
        // fails the test.
        if (auto* button = qobject_cast<QAbstractButton*>(control)) {
            EXPECT_EQ(button->text(), Q(p.text));
        } else if (auto* label = qobject_cast<QLabel*>(control)) {
            EXPECT_EQ(label->text(), Q(p.text));
        } else if (auto* edit = qobject_cast<QLineEdit*>(control)) {
            EXPECT_EQ(edit->text(), Q(p.text));
        } else {
            ADD_FAILURE() << "no text on this kind of control";
        }
    }

    // Collects the visible tab titles of a TabGroup, one for each of its pages, from its tab bar.
    auto pages = [](TabGroup* group) {
        QStringList names;
        for (int i = 0; i < group->PageCount(); ++i) names << group->Bar()->tabText(i);
        return names;
    };
    EXPECT_EQ(pages(w->Controls().选择夹2),
              QStringList({Q("常规"), Q("列表"), Q("设置"), Q("选项")}));
    EXPECT_EQ(pages(w->Controls().选择夹3), QStringList({Q("图片下载")}));
    EXPECT_EQ(pages(w->Controls().选择夹4), QStringList({Q("列表位置"), Q("内容位置")}));

    // The picture list starts with exactly two columns at widths 100 and 80.
    auto* pictures = w->Controls().超级列表框1;
    ASSERT_EQ(pictures->model()->columnCount(), 2);
    EXPECT_EQ(pictures->model()->headerData(0, Qt::Horizontal).toString(), Q("图片地址"));
    EXPECT_EQ(pictures->model()->headerData(1, Qt::Horizontal).toString(), Q("文件名"));
    EXPECT_EQ(pictures->columnWidth(0), 100);
    EXPECT_EQ(pictures->columnWidth(1), 80);
    auto* pages2 = w->Controls().超级列表框2;
    ASSERT_EQ(pages2->columnCount(), 1);
    EXPECT_EQ(pages2->headerItem()->text(0), Q("地址"));
    EXPECT_TRUE(w->Controls().进度条1->isHidden());
    EXPECT_FALSE(w->Controls().选择框3->isChecked());

    // Before any page has loaded, the single tab carries the preparing text.
    EXPECT_EQ(w->Tabs()->count(), 1);
    EXPECT_EQ(w->Tabs()->tabText(0), Q("正在准备.."));
    EXPECT_EQ(w->Status()->PartText(0), Q("状态"));
    EXPECT_EQ(w->Status()->PartText(1), QString());
    EXPECT_EQ(w->Controls().编辑框1->text(), QString());
    const QFont addressFont = w->Controls().编辑框1->font();
    EXPECT_EQ(addressFont.families().value(0).toStdString(), "微软雅黑");
    EXPECT_EQ(addressFont.pixelSize(), 16);
    // 时钟1 already runs at construction, firing once a second.
    auto* timer = w->Controls().时钟1;
    ASSERT_NE(timer, nullptr);
    EXPECT_TRUE(timer->isActive());
    EXPECT_EQ(timer->interval(), 1000);
}

TEST_F(MainWindowTest, FirstStartLaysOutAtTheDesignSizeAndWritesEmptyPoints) {
    auto w = Open();
    EXPECT_EQ(w->BrowserList(), std::vector<WebView*>{w->Controls().网页框1.data()});
    EXPECT_EQ(w->ActiveBrowser(), w->Controls().网页框1.data());

    // Worked numbers: the splitter defaults to x 22 and is 8 wide, so the left panel is 22 - 2 =
    // 20 wide and the right area starts at 30 with width 843 - 30 = 813; the browser inside it
    // gets 813 - 10 = 803 by 670.
    EXPECT_EQ(w->Tabs()->geometry(), QRect(0, 40, 843, 40));
    EXPECT_EQ(w->Controls().外形框1->geometry(), QRect(0, 72, 20, 670));
    EXPECT_EQ(w->Splitter()->geometry(), QRect(22, 72, 8, 670));
    EXPECT_EQ(w->Controls().外形框2->geometry(), QRect(30, 72, 813, 670));
    EXPECT_EQ(w->ActiveBrowser()->geometry(), QRect(0, 0, 803, 670));
    EXPECT_EQ(w->ContentBrowser()->geometry(), QRect(0, 0, 803, 670));
    EXPECT_EQ(w->Controls().编辑框1->geometry(), QRect(107, 4, 666, 26));
    EXPECT_EQ(w->Controls().按钮4->geometry(), QRect(773, 3, 55, 27));
    EXPECT_TRUE(w->ContentBrowser()->isHidden());
    EXPECT_TRUE(w->TemplateBrowser()->isHidden());

    // A first start writes the two empty region points and nothing else; the split is not written.
    EXPECT_EQ(IniText(), "[界面]\n编辑框6=\n编辑框7=\n");
    EXPECT_EQ(w->Controls().编辑框6->text(), QString());
}

TEST_F(MainWindowTest, StoredSettingsAreRestoredAndWrittenBack) {
    struct Case {
        const char* stored;
        int splitterLeft;
    };
    // Stored splits that are zero, not numbers or empty fall back to the default 22; "123.7" keeps
    // its whole part, 123; the panel is always 2 narrower than the splitter's left edge.
    for (const Case c :
         {Case{"0", 22}, Case{"abc", 22}, Case{"", 22}, Case{"123.7", 123}, Case{"292", 292}}) {
        SCOPED_TRACE(c.stored);
        WriteIni(std::string("[界面]\n分隔=") + c.stored + "\n编辑框6=1,2,3,4\n编辑框7=5,6,7,8\n");
        auto w = Open();
        EXPECT_EQ(w->Splitter()->x(), c.splitterLeft);
        EXPECT_EQ(w->Controls().外形框1->width(), c.splitterLeft - 2);
        EXPECT_EQ(w->Controls().编辑框6->text(), Q("1,2,3,4"));
        EXPECT_EQ(w->Controls().编辑框7->text(), Q("5,6,7,8"));
        // Restoring never writes the split; the points go back as read.
        EXPECT_EQ(Stored("分隔"), c.stored);
        EXPECT_EQ(Stored("编辑框6"), "1,2,3,4");
    }
}

TEST_F(MainWindowTest, DraggingTheSplitterStoresItsRestingPlaceForTheNextStart) {
    {
        auto w = OpenShown();
        SplitterBar* bar = w->Splitter();
        ASSERT_EQ(bar->x(), 22);
        // Dragged carries two numbers, checked below as the bar's old place and the drop place.
        QSignalSpy dragged(bar, &SplitterBar::Dragged);
        // Grab the bar 4 pixels into it and drop it with its left edge at 300.
        QTest::mousePress(bar, Qt::LeftButton, {}, QPoint(4, 100));
        // The move in between is what makes this a drag; the plain click further down, with no
        // move, emits nothing.
        QTest::mouseMove(bar, QPoint(4 + 150, 100));
        QTest::mouseRelease(bar, Qt::LeftButton, {}, QPoint(4 + 278, 100));
        ASSERT_EQ(dragged.count(), 1);
        EXPECT_EQ(dragged.first().at(0).toInt(), 22);
        // The drop place 300 becomes the right area's left edge; the bar sits 8 to its left at
        // 292, the panel at 292 - 2 = 290, and 292 is what gets stored.
        EXPECT_EQ(dragged.first().at(1).toInt(), 300);
        EXPECT_EQ(bar->x(), 292);
        EXPECT_EQ(w->Controls().外形框1->width(), 290);
        EXPECT_EQ(w->Controls().外形框2->x(), 300);
        EXPECT_EQ(Stored("分隔"), "292");

        // A click without a move is no drag.
        QTest::mouseClick(bar, Qt::LeftButton, {}, QPoint(4, 100));
        EXPECT_EQ(dragged.count(), 1);
    }
    // The first window was destroyed when the block ended, so this start reads the 292 it stored.
    auto restarted = Open();
    EXPECT_EQ(restarted->Splitter()->x(), 292);
    EXPECT_EQ(restarted->Controls().外形框1->width(), 290);
}

TEST_F(MainWindowTest, DoubleClickCollapsesThePanelAndReopensItAt200) {
    WriteIni("[界面]\n分隔=292\n");
    auto w = OpenShown();
    QWidget* panel = w->Controls().外形框1;
    ASSERT_TRUE(panel->isVisible());

    // Collapsing moves the bar to 0; the panel would be -2 wide, so it is hidden and the right
    // area starts at the bar's width, 8.
    QTest::mouseDClick(w->Splitter(), Qt::LeftButton, {}, QPoint(4, 100));
    EXPECT_EQ(w->Splitter()->x(), 0);
    EXPECT_FALSE(panel->isVisible()) << "a panel -2 wide has no room";
    EXPECT_EQ(w->Controls().外形框2->x(), 8);

    QTest::mouseDClick(w->Splitter(), Qt::LeftButton, {}, QPoint(4, 100));
    // Reopening makes the right area start at 200, so the bar stands at 192 and the panel is 190
    // wide.
    EXPECT_EQ(w->Splitter()->x(), 192);
    EXPECT_TRUE(panel->isVisible());
    EXPECT_EQ(panel->width(), 190);
    EXPECT_EQ(Stored("分隔"), "292") << "a double click stores nothing";
}

TEST_F(MainWindowTest, ResizingSizesOnlyTheShownBrowser) {
    auto w = OpenShown();
    // With null arguments this still adds a second browser and makes it the active one.
    w->OpenTabForNewWindow(nullptr, nullptr);
    ASSERT_EQ(w->BrowserList().size(), 2u);
    WebView* first = w->BrowserList()[0];
    WebView* second = w->BrowserList()[1];
    ASSERT_EQ(w->ActiveBrowser(), second);

    // Sizes are outer sizes: the frame, if the platform draws one, is part of the 1000 x 700.
    w->resize(QSize(1000, 700) - (w->frameGeometry().size() - w->size()));
    ASSERT_EQ(w->frameGeometry().size(), QSize(1000, 700));
    // Only the shown browser and the content browser take the new size; the background browser
    // keeps its earlier 803 by 670.
    EXPECT_EQ(second->geometry(), QRect(0, 0, 960, 578));
    EXPECT_EQ(w->ContentBrowser()->geometry(), QRect(0, 0, 960, 578));
    EXPECT_EQ(first->geometry(), QRect(0, 0, 803, 670));
    EXPECT_EQ(w->Status()->geometry(), QRect(0, w->height() - 20, w->width(), 20));

    // The user selects the first tab: it comes back at its old size until the next layout.
    QTest::mouseClick(w->Tabs(), Qt::LeftButton, {}, w->Tabs()->tabRect(0).center());
    ASSERT_EQ(w->ActiveBrowser(), first);
    EXPECT_TRUE(first->isVisible());
    EXPECT_FALSE(second->isVisible());
    EXPECT_EQ(first->geometry(), QRect(0, 0, 803, 670));
    // A new layout pass is what brings the reselected browser to the current size.
    w->ApplyLayout();
    EXPECT_EQ(first->geometry(), QRect(0, 0, 960, 578));
}

TEST_F(MainWindowTest, ControlsWithoutRoomHideAndComeBackAsTheyWere) {
    auto w = OpenShown();
    WebView* browser = w->ActiveBrowser();
    QWidget* area = w->Controls().外形框2;
    // The frame is measured once so that each resize below can be given as an outer size.
    const QSize frame = w->frameGeometry().size() - w->size();

    // Too low for the browser area: it and the shown browser have no room.
    w->resize(QSize(843, 100) - frame);
    // At 100 pixels high the browser area has no room and is hidden along with the browser it
    // holds.
    EXPECT_FALSE(area->isVisible());
    EXPECT_TRUE(browser->isHidden());
    EXPECT_TRUE(w->ContentBrowser()->isHidden());

    w->resize(QSize(843, 792) - frame);
    EXPECT_TRUE(area->isVisible());
    EXPECT_TRUE(browser->isVisible());
    EXPECT_TRUE(w->ContentBrowser()->isHidden()) << "it was hidden before and stays so";

    // A control shown directly keeps being shown through later layouts.
    w->ContentBrowser()->show();
    w->ApplyLayout();
    EXPECT_TRUE(w->ContentBrowser()->isVisible());
}

TEST_F(MainWindowTest, EveryChangeOfARegionPointIsWritten) {
    auto w = OpenShown();
    auto* listPoint = w->Controls().编辑框6;
    w->Controls().选择夹2->SetCurrentPage(0);
    listPoint->setFocus();
    QTest::keyClick(listPoint, '1');
    EXPECT_EQ(Stored("编辑框6"), "1");
    QTest::keyClicks(listPoint, ",2,3");
    EXPECT_EQ(Stored("编辑框6"), "1,2,3");
    QTest::keyClick(listPoint, Qt::Key_Backspace);
    EXPECT_EQ(Stored("编辑框6"), "1,2,");

    // A write by the program counts the same.
    w->Controls().编辑框7->setText(Q("5,6,7,8"));
    EXPECT_EQ(Stored("编辑框7"), "5,6,7,8");
    // Only the two points are in the file, in their fixed order; typing never writes the split.
    EXPECT_EQ(IniText(), "[界面]\n编辑框6=1,2,\n编辑框7=5,6,7,8\n");
}

TEST_F(MainWindowTest, StatusTextOfABackgroundTabIsIgnored) {
    auto w = OpenShown();
    w->OpenTabForNewWindow(nullptr, nullptr);
    WebView* background = w->BrowserList()[0];
    WebView* shown = w->BrowserList()[1];
    // The signal is emitted directly, without hovering; the view passes itself so the window can
    // tell which tab the text comes from.
    emit shown->StatusTextChanged(shown, Q("http://shown.test/link"));
    EXPECT_EQ(w->Status()->PartText(1), Q("http://shown.test/link"));
    emit background->StatusTextChanged(background, Q("http://background.test/"));
    EXPECT_EQ(w->Status()->PartText(1), Q("http://shown.test/link"));
    // An empty text clears the status part rather than leaving the previous link there.
    emit shown->StatusTextChanged(shown, QString());
    EXPECT_EQ(w->Status()->PartText(1), QString());
}

// ---- With pages from the loopback server ----

class BrowsingTest : public MainWindowTest {
  protected:
    // The second page's title is twelve characters long, and its tab text is checked with a
    // trailing "..." while the caption shows the title in full; the third page is served without a
    // charset.
    void SetUp() override {
        server_.Serve("/index.html",
                      "<title>Index</title>"
                      "<a id=blank href=\"/third.html\" target=\"_blank\">third</a>",
                      "text/html; charset=utf-8");
        server_.Serve("/second.html", "<title>一二三四五六七八九十一二</title><p>two</p>",
                      "text/html; charset=utf-8");
        server_.Serve("/third.html", "<title>Third</title><p>three</p>");
    }

    // Opens the window on the index page and waits for its title.
    std::unique_ptr<MainWindow> OpenOnIndex() {
        auto w = OpenShown(server_.Url("/index.html"));
        EXPECT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Index"); }));
        return w;
    }

    // The index page opens two windows: one by script, one by a link with target _blank.
    void OpenTwoMore(MainWindow& w) {
        // Each step waits for both the tab count and the title, so the caller starts from settled
        // tabs.
        WebView* first = w.BrowserList()[0];
        first->RunScript("window.open('/second.html');");
        ASSERT_TRUE(WaitFor([&] {
            return w.Tabs()->count() == 2 &&
                   w.Tabs()->tabText(1) == Q("一二三四五六七八九十一二...");
        }));
        first->RunScript("document.getElementById('blank').click();");
        ASSERT_TRUE(
            WaitFor([&] { return w.Tabs()->count() == 3 && w.Tabs()->tabText(2) == Q("Third"); }));
    }

    vantrel::testing::TestServer server_;
};

TEST_F(BrowsingTest, NewWindowsOpenInTabsOfTheirOwnAndTitlesReachCaptionAddressBarAndTab) {
    auto w = OpenOnIndex();
    WebView* first = w->Controls().网页框1;
    auto* addressBar = w->Controls().编辑框1;
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片下载工具- Index"));
    EXPECT_EQ(addressBar->text().toStdString(), server_.Url("/index.html"));

    first->RunScript("window.open('/second.html');");
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->count() == 2; }));
    ASSERT_EQ(w->BrowserList().size(), 2u);
    WebView* second = w->BrowserList()[1];
    EXPECT_NE(second, first);
    EXPECT_EQ(w->ActiveBrowser(), second);
    EXPECT_EQ(w->Tabs()->currentIndex(), 1);
    EXPECT_TRUE(second->isVisible());
    EXPECT_FALSE(first->isVisible());
    // The shown browser takes the rectangle that the window's layout computed for the active
    // browser.
    EXPECT_EQ(second->geometry(), RectOf(w->Geometry().activeBrowser));

    // The engine may first report the address as the title, until the page's own title is in.
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(1) == Q("一二三四五六七八九十一二..."); }));
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片下载工具- 一二三四五六七八九十一二"));
    EXPECT_EQ(addressBar->text().toStdString(), server_.Url("/second.html"));
    EXPECT_EQ(second->CurrentAddress(), server_.Url("/second.html"));
    EXPECT_EQ(w->Tabs()->tabText(0), Q("Index"));

    // A link with target _blank in the background tab opens a third tab, which is selected.
    first->RunScript("document.getElementById('blank').click();");
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(2) == Q("Third"); }));
    EXPECT_EQ(w->BrowserList().size(), 3u);
    EXPECT_EQ(w->ActiveBrowser(), w->BrowserList()[2]);
    EXPECT_EQ(w->Tabs()->currentIndex(), 2);
    EXPECT_EQ(w->BrowserList()[2]->CurrentAddress(), server_.Url("/third.html"));

    // Switching shows the tab's own page address; the caption stays.
    QTest::mouseClick(w->Tabs(), Qt::LeftButton, {}, w->Tabs()->tabRect(0).center());
    EXPECT_EQ(w->ActiveBrowser(), first);
    EXPECT_EQ(addressBar->text().toStdString(), server_.Url("/index.html"));
    // The caption still carries the last title that came in, "Third", and not the title of the tab
    // now selected.
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片下载工具- Third"));

    // The caption shows the title in full, also text that the toolkit has a meaning for.
    first->RunScript("document.title = 'Sale [*] now [*][*]';");
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Sale [*] now [*][*]"); }));
    ASSERT_NE(w->windowHandle(), nullptr);
    // The native window's title is checked, because Qt drops a "[*]" placeholder from a widget's
    // title when it treats it as one.
    EXPECT_EQ(w->windowHandle()->title().toStdString(), "Vantrel图片下载工具- Sale [*] now [*][*]");
}

TEST_F(BrowsingTest, CloseRulesAndTitlesAfterAClose) {
    auto w = OpenOnIndex();
    TabStrip* tabs = w->Tabs();
    // A point 20 pixels from the strip's right end, past every tab, so the double click lands on
    // no tab.
    const QPoint emptyStrip(tabs->width() - 20, 10);

    // One tab: nothing closes.
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, emptyStrip);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(w->ActiveBrowser(), w->Controls().网页框1.data());
    EXPECT_TRUE(w->ActiveBrowser()->isVisible());

    OpenTwoMore(*w);
    // QPointer shows when the view is really deleted; deletion is deferred, so RunDeferredDeletes
    // must run before isNull is checked.
    QPointer<WebView> second = w->BrowserList()[1];
    WebView* third = w->BrowserList()[2];

    // Select the second tab and double-click anywhere on the strip: the selected tab closes.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(w->ActiveBrowser(), second.data());
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, emptyStrip);
    ASSERT_EQ(tabs->count(), 2);
    ASSERT_EQ(w->BrowserList().size(), 2u);
    EXPECT_EQ(w->BrowserList()[1], third);
    // After a close, the selected tab and the active browser still agree.
    EXPECT_EQ(w->ActiveBrowser(), w->BrowserList()[tabs->currentIndex()]);
    EXPECT_TRUE(w->ActiveBrowser()->isVisible());
    RunDeferredDeletes();
    EXPECT_TRUE(second.isNull());

    // The third page now answers to index 1.
    third->RunScript("document.title = 'Renamed';");
    ASSERT_TRUE(WaitFor([&] { return tabs->tabText(1) == Q("Renamed"); }));
    EXPECT_EQ(tabs->tabText(0), Q("Index"));

    // A title from the tab in the background renames its own tab, and takes the caption and the
    // address bar.
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(1).center());
    ASSERT_EQ(w->ActiveBrowser(), third);
    w->BrowserList()[0]->RunScript("document.title = 'Back there';");
    ASSERT_TRUE(WaitFor([&] { return tabs->tabText(0) == Q("Back there"); }));
    EXPECT_EQ(tabs->tabText(1), Q("Renamed"));
    EXPECT_EQ(w->windowTitle(), Q("Vantrel图片下载工具- Back there"));
    EXPECT_EQ(w->Controls().编辑框1->text().toStdString(), server_.Url("/index.html"));

    // The first tab can be closed too, and its view goes with it.
    QPointer<WebView> firstView = w->Controls().网页框1;
    QTest::mouseClick(tabs, Qt::LeftButton, {}, tabs->tabRect(0).center());
    QTest::mouseDClick(tabs, Qt::LeftButton, {}, emptyStrip);
    ASSERT_EQ(tabs->count(), 1);
    EXPECT_EQ(w->BrowserList(), std::vector<WebView*>{third});
    EXPECT_EQ(w->ActiveBrowser(), third);
    EXPECT_TRUE(third->isVisible());
    RunDeferredDeletes();
    EXPECT_TRUE(firstView.isNull());
    EXPECT_TRUE(w->Controls().网页框1.isNull());
}

TEST_F(BrowsingTest, HoveredLinkReachesTheStatusBar) {
    auto w = OpenOnIndex();
    WebView* view = w->ActiveBrowser();
    // The link's centre is computed in the page, so the mouse can be moved to exactly that point.
    const QVariant rect = view->Evaluate(
        "(function(){var r=document.getElementById('blank').getBoundingClientRect();"
        "return [r.left + r.width / 2, r.top + r.height / 2];})()");
    const QVariantList xy = rect.toList();
    ASSERT_EQ(xy.size(), 2);
    const QPoint at(xy[0].toInt(), xy[1].toInt());
    // Where the view has a focus proxy, the mouse is moved over the proxy instead of the view.
    QWidget* target = view->focusProxy() ? view->focusProxy() : view;
    QTest::mouseMove(target, at);
    // The hover text can be slow to arrive, so this wait gets 5000 ms.
    ASSERT_TRUE(WaitFor([&] { return !w->Status()->PartText(1).isEmpty(); }, 5000));
    EXPECT_EQ(w->Status()->PartText(1).toStdString(), server_.Url("/third.html"));
}

TEST_F(BrowsingTest, ToolRowDrivesTheShownBrowser) {
    auto w = OpenOnIndex();
    auto* addressBar = w->Controls().编辑框1;
    addressBar->setText(QString::fromStdString(server_.Url("/third.html")));
    // 按钮4 loads the address typed into 编辑框1 in the shown browser.
    QTest::mouseClick(w->Controls().按钮4, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Third"); }));
    QTest::mouseClick(w->Controls().按钮1, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Index"); }));
    QTest::mouseClick(w->Controls().按钮2, Qt::LeftButton);
    ASSERT_TRUE(WaitFor([&] { return w->Tabs()->tabText(0) == Q("Third"); }));
    // A reload leaves the title unchanged, so the test watches the server's request count rise
    // instead.
    const std::size_t before = server_.RequestCount();
    QTest::mouseClick(w->Controls().按钮3, Qt::LeftButton);
    EXPECT_TRUE(WaitFor([&] { return server_.RequestCount() > before; }));
}

}  // namespace
}  // namespace vantrel::app
