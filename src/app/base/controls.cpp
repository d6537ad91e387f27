/*
 * Implements the window's custom controls. TabStrip wraps each programmatic selection change in
 * programChange_, so currentChanged is passed on as TabChangedByUser only for clicks. TabGroup
 * stacks full-size pages under a raised QTabBar and shows only the selected page. SplitterBar
 * moves a rubber-band ghost while dragging and reports the left edge only on release. StatusBar
 * places a label in each fixed-width part and gives the last part whatever width is left.
 */
#include "app/base/controls.h"

#include <QMouseEvent>
#include <QPainter>
#include <QStyleOptionTabWidgetFrame>
#include <algorithm>

namespace vantrel::app {

TabStrip::TabStrip(QWidget* parent) : QTabBar(parent) {
    setExpanding(false);
    setUsesScrollButtons(true);
    setElideMode(Qt::ElideNone);
    connect(this, &QTabBar::currentChanged, this, [this](int index) {
        // An index of -1 is skipped; QTabBar sends it when no tab is left.
        if (!programChange_ && index >= 0) emit TabChangedByUser(index);
    });
}

void TabStrip::AddTab(const QString& text) {
    // addTab on an empty strip already emits currentChanged itself, so the flag has to cover both
    // calls.
    programChange_ = true;
    addTab(text);
    setCurrentIndex(count() - 1);
    programChange_ = false;
}

void TabStrip::SetTabText(int index, const QString& text) {
    if (index < 0 || index >= count()) return;
    setTabText(index, text);
}

void TabStrip::RemoveTab(int index) {
    if (index < 0 || index >= count()) return;
    programChange_ = true;
    // Removing the selected tab moves the selection, which is a program change and not the user's.
    removeTab(index);
    programChange_ = false;
}

void TabStrip::SetSelectedIndex(int index) {
    if (count() == 0) return;
    programChange_ = true;
    // With 3 tabs, an index of 7 selects tab 2 and an index of -4 selects tab 0.
    setCurrentIndex(std::clamp(index, 0, count() - 1));
    programChange_ = false;
}

void TabStrip::mouseDoubleClickEvent(QMouseEvent* event) {
    emit DoubleClicked();
    // The base call keeps QTabBar's own double-click handling.
    QTabBar::mouseDoubleClickEvent(event);
}

TabGroup::TabGroup(const QStringList& pageNames, QWidget* parent)
    : QWidget(parent), bar_(new QTabBar(this)) {
    bar_->setExpanding(false);
    bar_->setDrawBase(false);
    for (const QString& name : pageNames) {
        auto* page = new QWidget(this);
        page->setObjectName(name);
        pages_.push_back(page);
        bar_->addTab(name);
    }
    // The pages are created after the bar, which puts them above it in the stacking order; raising
    // the bar keeps the tabs clickable over pages that cover the header.
    bar_->raise();
    connect(bar_, &QTabBar::currentChanged, this, &TabGroup::ShowPage);
    // The signal is connected only after the tabs exist, so the first page is shown here. With no
    // names the index is -1 and there are no pages to show.
    ShowPage(bar_->currentIndex());
}

void TabGroup::SetCurrentPage(int index) {
    bar_->setCurrentIndex(index);
}

void TabGroup::ShowPage(int index) {
    for (int i = 0; i < PageCount(); ++i)
        pages_[static_cast<std::size_t>(i)]->setVisible(i == index);
}

void TabGroup::resizeEvent(QResizeEvent*) {
    bar_->setGeometry(0, 0, width(), bar_->sizeHint().height());
    // Every page covers the whole control, so its children's coordinates include the header.
    for (QWidget* page : pages_) page->setGeometry(rect());
    bar_->raise();
}

void TabGroup::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    QStyleOptionTabWidgetFrame frame;
    frame.initFrom(this);
    // The frame starts one pixel above the bar's bottom edge so their lines overlap. For a bar 24
    // pixels high, the frame begins at y=23.
    const int top = bar_->sizeHint().height() - 1;
    frame.rect = QRect(0, top, width(), height() - top);
    frame.shape = QTabBar::RoundedNorth;
    frame.tabBarSize = bar_->sizeHint();
    frame.tabBarRect = QRect(0, 0, bar_->sizeHint().width(), top + 1);
    frame.lineWidth = style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, this);
    style()->drawPrimitive(QStyle::PE_FrameTabWidget, &frame, &painter, this);
}

SplitterBar::SplitterBar(QWidget* parent) : QWidget(parent) {
    setCursor(Qt::SplitHCursor);
    setAttribute(Qt::WA_OpaquePaintEvent);
}

void SplitterBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.fillRect(rect(), palette().button());
    painter.setPen(palette().light().color());
    painter.drawLine(0, 0, 0, height() - 1);
    painter.setPen(palette().dark().color());
    painter.drawLine(width() - 1, 0, width() - 1, height() - 1);
}

int SplitterBar::DropLeft(QMouseEvent* event) const {
    // Subtracting the grab offset keeps the point under the pointer fixed. A bar grabbed 2 pixels
    // in, with the pointer at parent x 150, gets a left edge of 148.
    const int left = mapToParent(event->position().toPoint()).x() - grabOffset_;
    const int parentWidth = parentWidget() ? parentWidget()->width() : width();
    // max(0, ...) keeps the upper bound from going below the lower one when the parent is narrower
    // than the bar, as std::clamp requires.
    return std::clamp(left, 0, std::max(0, parentWidth - width()));
}

void SplitterBar::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    dragging_ = true;
    grabOffset_ = event->position().toPoint().x();
    // The ghost is created once, on the first press. It is a child of the parent so it can move
    // over the neighbouring widgets.
    if (!ghost_ && parentWidget()) ghost_ = new QRubberBand(QRubberBand::Line, parentWidget());
    if (ghost_) {
        ghost_->setGeometry(geometry());
        ghost_->show();
        ghost_->raise();
    }
}

void SplitterBar::mouseMoveEvent(QMouseEvent* event) {
    if (!dragging_ || !ghost_) return;
    ghost_->setGeometry(DropLeft(event), y(), width(), height());
}

void SplitterBar::mouseReleaseEvent(QMouseEvent* event) {
    if (!dragging_ || event->button() != Qt::LeftButton) return;
    dragging_ = false;
    if (ghost_) ghost_->hide();
    const int oldLeft = x();
    const int newLeft = DropLeft(event);
    // Releasing at the starting spot emits nothing.
    if (newLeft != oldLeft) emit Dragged(oldLeft, newLeft);
}

void SplitterBar::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton) return;
    // The first press of a double click has already started a drag; this ends it without emitting
    // Dragged.
    dragging_ = false;
    if (ghost_) ghost_->hide();
    emit DoubleClicked();
}

StatusBar::StatusBar(std::vector<int> widths, QWidget* parent)
    : QWidget(parent), widths_(std::move(widths)) {
    for (std::size_t i = 0; i < widths_.size(); ++i) {
        auto* label = new QLabel(this);
        label->setTextFormat(Qt::PlainText);
        label->setObjectName(QStringLiteral("part%1").arg(i));
        parts_.push_back(label);
    }
}

void StatusBar::SetPartText(int part, const QString& text) {
    if (part < 0 || part >= static_cast<int>(parts_.size())) return;
    parts_[static_cast<std::size_t>(part)]->setText(text);
}

QString StatusBar::PartText(int part) const {
    if (part < 0 || part >= static_cast<int>(parts_.size())) return {};
    return parts_[static_cast<std::size_t>(part)]->text();
}

void StatusBar::resizeEvent(QResizeEvent*) {
    int x = 0;
    for (std::size_t i = 0; i < parts_.size(); ++i) {
        const bool last = i + 1 == parts_.size();
        // The last part's stored width is ignored. With widths {200, 100} and a 500-pixel bar, the
        // parts are 200 and 300 wide, and their labels sit at x 3 and 203 with widths 194 and 294.
        const int w = last ? std::max(0, width() - x) : widths_[i];
        parts_[i]->setGeometry(x + 3, 1, std::max(0, w - 6), std::max(0, height() - 2));
        x += w;
    }
}

void StatusBar::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().mid().color());
    painter.drawLine(0, 0, width() - 1, 0);
    int x = 0;
    // A separator is drawn after each part except the last, so n widths give n-1 lines.
    for (std::size_t i = 0; i + 1 < widths_.size(); ++i) {
        x += widths_[i];
        painter.drawLine(x, 3, x, height() - 3);
    }
}

}  // namespace vantrel::app
