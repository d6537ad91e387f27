/*
 * Builds every control of the main window by hand, each at a fixed pixel rectangle inside its
 * parent and with the window definition's name as its objectName. The small Make helpers create a
 * widget under its parent, set its name and geometry, then apply one kind's settings.
 * BuildWindowControls sets up the window itself and the tool row, makes the left frame, and hands
 * the struct to BuildLeftPanel to fill that frame's tab groups. Only then does it add the
 * splitter, browser area, status bar and timer. Every widget is created with a parent, so the Qt
 * object tree owns it, and the returned struct only points at them.
 */
#include "app/window/window_controls.h"

#include <QCheckBox>
#include <QFrame>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QTreeWidget>
#include <vector>

#include "app/base/language.h"
#include "app/core/layout.h"
#include "app/window/checklist_model.h"
#include "app/window/checklist_view.h"

namespace vantrel::app {
namespace {

// Each control is made under its parent, so the parent deletes it. Coordinates are pixels relative
// to that parent, not to the window.
template <class T>
T* Make(QWidget* parent, const char* name, int x, int y, int w, int h) {
    auto* widget = new T(parent);
    widget->setObjectName(QString::fromUtf8(name));
    widget->setGeometry(x, y, w, h);
    return widget;
}

WebView* MakeBrowser(QWidget* parent, QWebEngineProfile* profile, const char* name, int x, int y,
                     int w, int h) {
    auto* view = new WebView(profile, parent);
    view->setObjectName(QString::fromUtf8(name));
    view->setGeometry(x, y, w, h);
    return view;
}

QPushButton* MakeButton(QWidget* parent, const char* name, int x, int y, int w, int h,
                        const QString& caption) {
    auto* button = Make<QPushButton>(parent, name, x, y, w, h);
    button->setText(caption);
    // Inside a dialog, an auto-default button becomes the default button when it takes focus. With
    // this off, no button here takes over the Enter key that way.
    button->setAutoDefault(false);
    return button;
}

QLabel* MakeLabel(QWidget* parent, const char* name, int x, int y, int w, int h,
                  const QString& caption) {
    auto* label = Make<QLabel>(parent, name, x, y, w, h);
    label->setText(caption);
    // Plain text keeps a caption containing '<' or '&' from being read as rich text.
    label->setTextFormat(Qt::PlainText);
    return label;
}

QLineEdit* MakeEdit(QWidget* parent, const char* name, int x, int y, int w, int h,
                    const char* initial = "") {
    auto* edit = Make<QLineEdit>(parent, name, x, y, w, h);
    edit->setText(QString::fromUtf8(initial));
    // The window definition's heights are small for a CJK font; give the text the whole inner
    // height.
    edit->setTextMargins(0, 0, 0, 0);
    return edit;
}

QProgressBar* MakeProgress(QWidget* parent, const char* name, int x, int y, int w, int h) {
    // The text is hidden and the bar starts empty at 0..100. The adapters later replace the range
    // through their own maximum setter.
    auto* bar = Make<QProgressBar>(parent, name, x, y, w, h);
    bar->setTextVisible(false);
    bar->setRange(0, 100);
    bar->setValue(0);
    return bar;
}

QTreeWidget* MakeList(QWidget* parent, const char* name, int x, int y, int w, int h,
                      const QStringList& columns, const std::vector<int>& widths) {
    auto* list = Make<QTreeWidget>(parent, name, x, y, w, h);
    // A flat list: no expand markers and no indentation for a root level.
    list->setRootIsDecorated(false);
    // Equal row heights let the view skip measuring every row, which matters for long page lists.
    list->setUniformRowHeights(true);
    list->setHeaderLabels(columns);
    // Without this the last column stretches over the given width. Columns past the end of
    // `widths` keep Qt's default width.
    list->header()->setStretchLastSection(false);
    for (std::size_t i = 0; i < widths.size(); ++i) {
        list->setColumnWidth(static_cast<int>(i), widths[i]);
    }
    return list;
}

// A page keeps the window definition's name as its objectName, whatever its tab shows.
struct PageName {
    // Kept as the page's objectName.
    const char* name;
    // The caption shown on the tab.
    QString text;
};

// Page i of the group is the i-th element of `pages`, both for its name given to TabGroup and for
// its tab caption. The adapters rely on this order, for example page 0 of 选择夹4 for the list point
// and page 1 for the content point.
TabGroup* MakeTabGroup(QWidget* parent, const char* name, int x, int y, int w, int h,
                       const std::vector<PageName>& pages) {
    QStringList names;
    for (const PageName& page : pages) names << QString::fromUtf8(page.name);
    auto* group = new TabGroup(names, parent);
    group->setObjectName(QString::fromUtf8(name));
    group->setGeometry(x, y, w, h);
    for (std::size_t i = 0; i < pages.size(); ++i) {
        group->Bar()->setTabText(static_cast<int>(i), pages[i].text);
    }
    return group;
}

// Precondition: ui.外形框1 already exists, because every control made here sits inside it.
void BuildLeftPanel(WindowControls& ui) {
    QWidget* panel = ui.外形框1;
    ui.选择夹2 = MakeTabGroup(panel, "选择夹2", 8, 16, 200, 216,
                              {{"常规", Texts::tr("常规")},
                               {"列表", Texts::tr("列表")},
                               {"设置", Texts::tr("设置")},
                               {"选项", Texts::tr("选项")}});
    QWidget* general = ui.选择夹2->Page(0);
    ui.按钮7 = MakeButton(general, "按钮7", 10, 39, 88, 32, Texts::tr("(&2)选择列表"));
    ui.按钮11 = MakeButton(general, "按钮11", 101, 38, 83, 32, Texts::tr("(&1)选择内容"));
    ui.按钮8 = MakeButton(general, "按钮8", 8, 76, 176, 32, Texts::tr("(&3)保存选择区域"));
    // Its checked state is what CaptureAdapter::FollowContentPages reports.
    ui.选择框3 = Make<QCheckBox>(general, "选择框3", 11, 114, 61, 24);
    ui.选择框3->setText(Texts::tr("内容页"));
    // Shown and reset through CaptureAdapter::ShowWalkProgress.
    ui.进度条2 = MakeProgress(general, "进度条2", 71, 118, 120, 17);
    ui.选择夹4 =
        MakeTabGroup(general, "选择夹4", 9, 145, 184, 55,
                     {{"列表位置", Texts::tr("列表位置")}, {"内容位置", Texts::tr("内容位置")}});
    // 编辑框6 on page 0 and 编辑框7 on page 1 match PointBox and ShowPointTab: List mode maps to index 0
    // and box 6, any other mode to index 1 and box 7.
    ui.编辑框6 = MakeEdit(ui.选择夹4->Page(0), "编辑框6", 7, 31, 170, 20);
    ui.编辑框7 = MakeEdit(ui.选择夹4->Page(1), "编辑框7", 7, 31, 170, 20);

    QWidget* list = ui.选择夹2->Page(1);
    ui.标签1 = MakeLabel(list, "标签1", 9, 27, 64, 21, Texts::tr("共有多少页"));
    ui.编辑框3 = MakeEdit(list, "编辑框3", 78, 28, 82, 20);
    ui.标签2 = MakeLabel(list, "标签2", 8, 46, 128, 24, Texts::tr("页面地址{*}号表示页码"));
    ui.编辑框4 = MakeEdit(list, "编辑框4", 6, 67, 170, 23);
    ui.按钮5 = MakeButton(list, "按钮5", 5, 91, 58, 26, Texts::tr("应用"));
    ui.按钮10 = MakeButton(list, "按钮10", 65, 91, 58, 26, Texts::tr("下载"));
    ui.进度条3 = MakeProgress(list, "进度条3", 8, 120, 182, 14);
    // One column, 160 pixels wide, inside a 184-pixel list.
    ui.超级列表框2 = MakeList(list, "超级列表框2", 7, 136, 184, 70, {Texts::tr("地址")}, {160});

    QWidget* settings = ui.选择夹2->Page(2);
    ui.标签5 = MakeLabel(settings, "标签5", 14, 29, 96, 24, Texts::tr("只保存地址包含"));
    ui.编辑框2 = MakeEdit(settings, "编辑框2", 12, 50, 176, 24);
    ui.标签6 = MakeLabel(settings, "标签6", 12, 73, 96, 24, Texts::tr("需要去除了文字"));
    ui.编辑框5 = MakeEdit(settings, "编辑框5", 12, 94, 176, 24);
    ui.标签3 =
        MakeLabel(settings, "标签3", 12, 118, 160, 24, Texts::tr("网页打开时间(根据网速调整)"));
    // Milliseconds, read by picking::PageOpenTime for both capture and crawl.
    ui.编辑框8 = MakeEdit(settings, "编辑框8", 12, 138, 176, 24, "3000");
    ui.标签4 = MakeLabel(settings, "标签4", 12, 163, 160, 24, Texts::tr("下载图片延时"));
    // Read as the download delay in milliseconds through the window's published copy of this text.
    ui.编辑框9 = MakeEdit(settings, "编辑框9", 12, 185, 176, 24, "0");
    // Each box is named by the label above or beside it, for screen readers.
    ui.标签1->setBuddy(ui.编辑框3);
    ui.标签2->setBuddy(ui.编辑框4);
    ui.标签5->setBuddy(ui.编辑框2);
    ui.标签6->setBuddy(ui.编辑框5);
    ui.标签3->setBuddy(ui.编辑框8);
    ui.标签4->setBuddy(ui.编辑框9);

    ui.选择夹3 =
        MakeTabGroup(panel, "选择夹3", 8, 233, 200, 255, {{"图片下载", Texts::tr("图片下载")}});
    QWidget* page = ui.选择夹3->Page(0);
    // The checklist comes from its own factory, so its name and geometry are set here rather than
    // through Make.
    ui.超级列表框1 = MakeChecklistView(page);
    ui.超级列表框1->setObjectName(QStringLiteral("超级列表框1"));
    ui.超级列表框1->setGeometry(5, 32, 190, 189);
    // Addresses of one site share their start; the middle goes when one is too long to show.
    ui.超级列表框1->setTextElideMode(Qt::ElideMiddle);
    // The bar and 标签7 share nearly the same rectangle. The bar starts hidden, so the label shows
    // until a download raises and shows the bar.
    ui.进度条1 = MakeProgress(page, "进度条1", 7, 225, 186, 19);
    ui.进度条1->hide();
    // Starts with no text; the count is written later.
    ui.标签7 = MakeLabel(page, "标签7", 6, 226, 177, 18, QString());

    ui.按钮9 = MakeButton(panel, "按钮9", 8, 489, 104, 32, Texts::tr("全选"));
    ui.按钮12 = MakeButton(panel, "按钮12", 112, 489, 96, 32, Texts::tr("删除"));
    ui.按钮6 = MakeButton(panel, "按钮6", 8, 522, 200, 31, Texts::tr("开始下载图片"));
}

}  // namespace

// Order matters: 外形框1 must be made before BuildLeftPanel, which parents its controls to it. No
// signal is connected and the timer is not started; the caller does both.
WindowControls BuildWindowControls(QWidget& window, QWebEngineProfile* profile) {
    WindowControls ui;
    window.setObjectName(QStringLiteral("MainWindow"));
    window.setWindowTitle(Texts::tr("Vantrel图片批量下载 v1.0"));
    // The window definition's font: a 9 point song face, with a CJK face that is installed here
    // as the fallback.
    QFont font;
    font.setFamilies({QStringLiteral("SimSun"), QStringLiteral("Noto Sans CJK SC")});
    // A pixel size keeps the text 12 pixels tall whatever the screen's DPI; 12 pixels is 9 points
    // at 96 dots per inch.
    font.setPixelSize(12);
    window.setFont(font);
    window.move(50, 50);
    // The window's size comes from the design geometry, not from the controls' rectangles.
    window.resize(DesignGeometry().windowWidth, DesignGeometry().windowHeight);

    ui.按钮1 = MakeButton(&window, "按钮1", 4, 3, 33, 26, Texts::tr("后退"));
    ui.按钮2 = MakeButton(&window, "按钮2", 37, 3, 33, 26, Texts::tr("前进"));
    ui.按钮3 = MakeButton(&window, "按钮3", 70, 3, 35, 26, Texts::tr("刷新"));
    ui.编辑框1 = MakeEdit(&window, "编辑框1", 107, 4, 659, 26);
    // The face by the name the window definition gives it; font catalogues list it under its
    // English name as well, and a CJK face that is installed here stands in when it is missing.
    QFont addressFont;
    addressFont.setFamilies({QStringLiteral("微软雅黑"), QStringLiteral("Microsoft YaHei"),
                             QStringLiteral("Noto Sans CJK SC")});
    addressFont.setPixelSize(16);
    ui.编辑框1->setFont(addressFont);
    ui.按钮4 = MakeButton(&window, "按钮4", 768, 3, 55, 27, Texts::tr("转到"));

    // The tab strip starts with exactly one tab, whose caption is set here.
    ui.选择夹1 = new TabStrip(&window);
    ui.选择夹1->setObjectName(QStringLiteral("选择夹1"));
    ui.选择夹1->setGeometry(0, 40, 704, 72);
    ui.选择夹1->AddTab(Texts::tr("正在准备.."));

    ui.外形框1 = Make<QFrame>(&window, "外形框1", 0, 72, 336, 664);
    BuildLeftPanel(ui);
    ui.分隔条1 = new SplitterBar(&window);
    ui.分隔条1->setObjectName(QStringLiteral("分隔条1"));
    ui.分隔条1->setGeometry(336, 72, 8, 526);
    // The browser area gets its own frame, and all three browsers are its children.
    ui.外形框2 = Make<QFrame>(&window, "外形框2", 512, 72, 696, 560);

    // All three browsers share `profile`, so they share its cookies and cache. Only 网页框1 stays
    // visible at start.
    ui.网页框1 = MakeBrowser(ui.外形框2, profile, "网页框1", 24, 16, 664, 480);
    ui.网页框0 = MakeBrowser(ui.外形框2, profile, "网页框0", 16, 392, 88, 176);
    ui.网页框0->hide();
    ui.网页框2 = MakeBrowser(ui.外形框2, profile, "网页框2", 40, 168, 520, 900);
    ui.网页框2->hide();

    ui.状态条1 = new StatusBar({30, 5000}, &window);
    ui.状态条1->setObjectName(QStringLiteral("状态条1"));
    // Fixed height from kStatusBarHeight; the width is the window definition's.
    ui.状态条1->setGeometry(0, 598, 837, kStatusBarHeight);
    ui.状态条1->SetPartText(0, Texts::tr("状态"));

    // Parented to the window so it is deleted with it. It ticks every second once started.
    ui.时钟1 = new QTimer(&window);
    ui.时钟1->setObjectName(QStringLiteral("时钟1"));
    ui.时钟1->setInterval(1000);
    // Returned by value: only the pointers are copied, and the widgets stay owned by their
    // parents.
    return ui;
}

}  // namespace vantrel::app
