// The main window's layout: the shell controls follow the window size and the splitter, the
// splitter's drag and double click, and the showing and hiding of controls that the layout may
// have left without room.

#include <QLineEdit>
#include <QPushButton>
#include <QResizeEvent>
#include <QTimer>
#include <algorithm>
#include <string>

#include "app/main_window.h"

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

void MainWindow::SetShown(QWidget* control, bool shown) {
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
