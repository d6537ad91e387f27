// The main window's layout: the shell controls follow the window size and the splitter, the
// splitter's drag and double click, the showing and hiding of controls that the layout may
// have left without room, and what a screen reader and the keyboard find of the controls.

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <QTreeWidget>
#include <algorithm>
#include <string>
#include <vector>

#include "app/base/language.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"

namespace vantrel::app {
namespace {

constexpr const char* kShownProperty = "vantrelShown";
constexpr const char* kNoRoomProperty = "vantrelNoRoom";

// A control without room (width or height 0 or less) is hidden, and comes back as it was once a
// layout gives it room again. Visibility is not touched otherwise, so a control shown or hidden
// directly stays that way across layouts.
void Place(QWidget* control, const Rect& r) {
    control->setGeometry(r.x, r.y, std::max(r.w, 0), std::max(r.h, 0));
    const bool room = r.w > 0 && r.h > 0;
    const bool hadNoRoom = control->property(kNoRoomProperty).toBool();
    if (!room && !hadNoRoom) {
        control->setProperty(kShownProperty, !control->isHidden());
        control->setProperty(kNoRoomProperty, true);
        control->hide();
    } else if (room && hadNoRoom) {
        control->setProperty(kNoRoomProperty, false);
        control->setVisible(control->property(kShownProperty).toBool());
    }
}

}  // namespace

void AdaptedWindow::SetShown(QWidget* control, bool shown) {
    if (control->property(kNoRoomProperty).toBool()) {
        control->setProperty(kShownProperty, shown);
    } else {
        control->setVisible(shown);
    }
}

void MainWindow::ApplyLayout() {
    const QSize outer = frameGeometry().size();
    geometry_.windowWidth = outer.width();
    geometry_.windowHeight = outer.height();
    geometry_.statusBarHeight = controls_.状态条1->height();
    app::ApplyLayout(geometry_);
    ApplyGeometry();
}

void MainWindow::PlaceSplitter(int p) {
    const QSize outer = frameGeometry().size();
    geometry_.windowWidth = outer.width();
    geometry_.windowHeight = outer.height();
    app::PlaceSplitter(geometry_, p);
    ApplyGeometry();
}

void MainWindow::ApplyGeometry() {
    const WindowControls& ui = controls_;
    Place(ui.选择夹1, geometry_.tabStrip);
    Place(ui.外形框1, geometry_.panel);
    Place(ui.分隔条1, geometry_.splitter);
    Place(ui.外形框2, geometry_.browserArea);
    Place(ui.编辑框1, geometry_.addressBar);
    Place(ui.按钮4, geometry_.goButton);
    if (active_) Place(active_, geometry_.activeBrowser);
    Place(ui.网页框2, geometry_.contentBrowser);
}

// A box with a label beside it is named by that label (its buddy, set where the controls are
// made); the others are named here by the caption of what holds them. Tab walks the tool row, the
// panel from top to bottom (the pages of a tab group as they stand, the options in the order of
// the page) and then the browser of the shown tab.
void MainWindow::MakeAccessible() {
    const WindowControls& ui = controls_;
    ui.编辑框1->setAccessibleName(Texts::tr("地址"));
    ui.编辑框6->setAccessibleName(Texts::tr("列表位置"));
    ui.编辑框7->setAccessibleName(Texts::tr("内容位置"));
    ui.超级列表框1->setAccessibleName(Texts::tr("图片下载"));
    ui.超级列表框2->setAccessibleName(Texts::tr("页面列表"));
    ui.进度条1->setAccessibleName(Texts::tr("图片下载"));
    ui.进度条2->setAccessibleName(Texts::tr("内容页"));
    ui.进度条3->setAccessibleName(Texts::tr("页面列表"));
    // The style marks a focused list only by its current row; an empty list shows it by its frame.
    for (QWidget* list :
         {static_cast<QWidget*>(ui.超级列表框1), static_cast<QWidget*>(ui.超级列表框2)})
        list->setStyleSheet(QStringLiteral("*:focus { border: 1px solid palette(highlight); }"));

    std::vector<QWidget*> chain = {
        ui.按钮1,          ui.按钮2,   ui.按钮3,   ui.编辑框1, ui.按钮4,   ui.选择夹1,
        ui.选择夹2->Bar(), ui.按钮7,   ui.按钮11,  ui.按钮8,   ui.选择框3, ui.选择夹4->Bar(),
        ui.编辑框6,        ui.编辑框7, ui.编辑框3, ui.编辑框4, ui.按钮5,   ui.按钮10,
        ui.超级列表框2,    ui.编辑框2, ui.编辑框5, ui.编辑框8, ui.编辑框9};
    for (QWidget* option : ui.选择夹2->Page(3)->findChildren<QWidget*>()) {
        // Not the parts of a drop-down list's popup, which is a window of its own.
        if ((option->focusPolicy() & Qt::TabFocus) && option->window() == this)
            chain.push_back(option);
    }
    for (QWidget* control : {static_cast<QWidget*>(ui.选择夹3->Bar()),
                             static_cast<QWidget*>(ui.超级列表框1), static_cast<QWidget*>(ui.按钮9),
                             static_cast<QWidget*>(ui.按钮12), static_cast<QWidget*>(ui.按钮6)}) {
        chain.push_back(control);
    }
    for (WebView* view : browsers_) chain.push_back(view);
    for (std::size_t i = 1; i < chain.size(); ++i) QWidget::setTabOrder(chain[i - 1], chain[i]);
}

void MainWindow::OnSplitterDragged(int /*oldLeft*/, int newLeft) {
    const int stored = DragSplitter(geometry_, newLeft);
    profile_.Write(kSettingsSection, "分隔", std::to_string(stored));
    ApplyGeometry();
}

void MainWindow::OnSplitterDoubleClicked() {
    DoubleClickSplitter(geometry_);
    ApplyGeometry();
}

void MainWindow::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A status bar sits on the bottom edge of the client area, wherever the window definition puts
    // it.
    controls_.状态条1->setGeometry(0, height() - kStatusBarHeight, width(), kStatusBarHeight);
    ApplyLayout();
}

void MainWindow::showEvent(QShowEvent* event) {
    QWidget::showEvent(event);
    if (frameAdjusted_) return;
    frameAdjusted_ = true;
    // The window definition gives the outer size; once the window manager has framed the window,
    // give the frame its share.
    QTimer::singleShot(0, this, [this] {
        const QSize frame = frameGeometry().size() - size();
        if (frame.width() > 0 || frame.height() > 0) {
            resize(DesignGeometry().windowWidth - frame.width(),
                   DesignGeometry().windowHeight - frame.height());
        }
    });
}

}  // namespace vantrel::app
