#pragma once

// The controls of the main window, one typed member each, named as the window definition names
// them (编辑框8 is the page-open time, 超级列表框1 the picture checklist). BuildWindowControls
// makes them once, where the window is built; from then on the window and its adapters reach
// every control through these members, so a misspelt name fails to compile instead of turning
// into a null pointer at run time. Each control also carries its name as objectName, for tests and
// screenshots; the program itself never looks a control up by it.

#include <QPointer>

#include "app/base/controls.h"
#include "app/browser/web_view.h"

class QCheckBox;
class QFrame;
class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;
class QTreeWidget;
class QWidget;

namespace vantrel::app {

class ChecklistView;

// A status bar sits on the bottom edge of the client area, wherever the window definition puts it.
inline constexpr int kStatusBarHeight = 20;

struct WindowControls {
    // The tool row.
    QPushButton* 按钮1 = nullptr;  // "后退"
    QPushButton* 按钮2 = nullptr;  // "前进"
    QPushButton* 按钮3 = nullptr;  // "刷新"
    QLineEdit* 编辑框1 = nullptr;  // the address bar
    QPushButton* 按钮4 = nullptr;  // "转到"

    TabStrip* 选择夹1 = nullptr;     // the tab strip of the browsers
    QFrame* 外形框1 = nullptr;       // the left panel
    SplitterBar* 分隔条1 = nullptr;  // between the left panel and the browser area
    QFrame* 外形框2 = nullptr;       // the browser area
    // The first tab's browser. Closing its tab destroys it like any other tab's browser; this
    // member then reads null.
    QPointer<WebView> 网页框1;
    WebView* 网页框0 = nullptr;  // hidden template of the browsers of later tabs
    WebView* 网页框2 = nullptr;  // hidden content-page browser
    StatusBar* 状态条1 = nullptr;
    QTimer* 时钟1 = nullptr;  // trims the working set

    // The left panel, tab group 选择夹2: "常规".
    TabGroup* 选择夹2 = nullptr;
    QPushButton* 按钮7 = nullptr;     // "(&2)选择列表"
    QPushButton* 按钮11 = nullptr;    // "(&1)选择内容"
    QPushButton* 按钮8 = nullptr;     // "(&3)保存选择区域"
    QCheckBox* 选择框3 = nullptr;     // "内容页"
    QProgressBar* 进度条2 = nullptr;  // the content-page walk
    TabGroup* 选择夹4 = nullptr;      // "列表位置", "内容位置"
    QLineEdit* 编辑框6 = nullptr;     // the list point
    QLineEdit* 编辑框7 = nullptr;     // the content point

    // "列表".
    QLabel* 标签1 = nullptr;
    QLineEdit* 编辑框3 = nullptr;  // the page count
    QLabel* 标签2 = nullptr;
    QLineEdit* 编辑框4 = nullptr;        // the address pattern, "{*}" for the page number
    QPushButton* 按钮5 = nullptr;        // "应用"
    QPushButton* 按钮10 = nullptr;       // "下载"
    QProgressBar* 进度条3 = nullptr;     // the crawl
    QTreeWidget* 超级列表框2 = nullptr;  // the page list

    // "设置".
    QLabel* 标签5 = nullptr;
    QLineEdit* 编辑框2 = nullptr;
    QLabel* 标签6 = nullptr;
    QLineEdit* 编辑框5 = nullptr;
    QLabel* 标签3 = nullptr;
    QLineEdit* 编辑框8 = nullptr;  // the page-open time in milliseconds
    QLabel* 标签4 = nullptr;
    QLineEdit* 编辑框9 = nullptr;  // the download delay in milliseconds

    // Tab group 选择夹3: "图片下载".
    TabGroup* 选择夹3 = nullptr;
    ChecklistView* 超级列表框1 = nullptr;  // the picture checklist
    QProgressBar* 进度条1 = nullptr;       // the download, in the place of 标签7
    QLabel* 标签7 = nullptr;               // the picture count

    // Below the tab groups.
    QPushButton* 按钮9 = nullptr;   // "全选"
    QPushButton* 按钮12 = nullptr;  // "删除"
    QPushButton* 按钮6 = nullptr;   // "开始下载图片"
};

// Gives the window its caption, font, place and size, and makes every control where the window
// definition puts it with its initial text. Nothing is connected yet. The web views use `profile`
// (null: the engine's default one).
WindowControls BuildWindowControls(QWidget& window, QWebEngineProfile* profile = nullptr);

}  // namespace vantrel::app
