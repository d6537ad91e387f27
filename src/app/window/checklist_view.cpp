/*
 * Implements a flat item view over one header in which every row has the same height, taken from
 * the first row. Where a row sits is plain arithmetic: its y is (row − first visible row) × row
 * height, and the vertical scroll bar counts rows, not pixels. The header holds column widths,
 * order and visibility, and the view follows its signals to lay out again and to sort.
 * doItemsLayout measures the height, updateGeometries sizes the header and the scroll ranges, and
 * painting, hit testing and scrolling all read those two values; only rows in sight are asked for
 * data.
 */
#include "app/window/checklist_view.h"

#include <QHeaderView>
#include <QPaintEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>
#include <climits>
#include <vector>

namespace vantrel::app {

ChecklistView::ChecklistView(QWidget* parent)
    : QAbstractItemView(parent), header_(new QHeaderView(Qt::Horizontal, this)) {
    setSelectionBehavior(SelectRows);
    setSelectionMode(SingleSelection);
    setHorizontalScrollMode(ScrollPerPixel);
    // The scroll bar counts rows, so that a million rows of any height fit its range.
    setVerticalScrollMode(ScrollPerItem);
    header_->setSectionsMovable(true);
    header_->setStretchLastSection(true);
    header_->setDefaultAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    // Any change in a section's size, order or count moves the cells' x positions and the header's
    // length, so the scroll ranges are recomputed and the whole viewport is repainted.
    const auto relayout = [this] {
        updateGeometries();
        viewport()->update();
    };
    connect(header_, &QHeaderView::sectionResized, this, relayout);
    connect(header_, &QHeaderView::sectionMoved, this, relayout);
    connect(header_, &QHeaderView::sectionCountChanged, this, relayout);
    // A change in the header's own preferred size only needs the margins and ranges reset, not a
    // repaint.
    connect(header_, &QHeaderView::geometriesChanged, this, &ChecklistView::updateGeometries);
    connect(header_, &QHeaderView::sectionHandleDoubleClicked, this,
            &ChecklistView::resizeColumnToContents);
}

void ChecklistView::setModel(QAbstractItemModel* model) {
    header_->setModel(model);
    QAbstractItemView::setModel(model);
}

int ChecklistView::columnWidth(int column) const {
    return header_->sectionSize(column);
}

void ChecklistView::setColumnWidth(int column, int width) {
    header_->resizeSection(column, width);
}

// Out-of-range columns are ignored. The width is the larger of the content width and the header's
// hint, e.g. contents 80 and title 120 give 120. A hidden header counts as 0, and -1 from
// sizeHintForColumn (no model) leaves the title width.
void ChecklistView::resizeColumnToContents(int column) {
    if (column < 0 || column >= header_->count()) return;
    const int contents = sizeHintForColumn(column);
    const int title = header_->isHidden() ? 0 : header_->sectionSizeHint(column);
    header_->resizeSection(column, std::max(contents, title));
}

void ChecklistView::setSortingEnabled(bool enabled) {
    header_->setSortIndicatorShown(enabled);
    header_->setSectionsClickable(enabled);
    // The guard keeps a second enable from connecting the sort lambda twice, which would sort
    // twice for each click.
    if (enabled && !sortingEnabled_) {
        // Sorted by what the header shows now; later by each click on it.
        if (model()) model()->sort(header_->sortIndicatorSection(), header_->sortIndicatorOrder());
        connect(header_, &QHeaderView::sortIndicatorChanged, this,
                [this](int column, Qt::SortOrder order) {
                    if (model()) model()->sort(column, order);
                });
    } else if (!enabled) {
        // Drops the header-to-view sort connection, so a later indicator change no longer sorts
        // the model.
        disconnect(header_, &QHeaderView::sortIndicatorChanged, this, nullptr);
    }
    sortingEnabled_ = enabled;
}

void ChecklistView::sortByColumn(int column, Qt::SortOrder order) {
    // -1 passes through to the header and the model, and anything lower is ignored.
    if (column < -1) return;
    // With sorting on, the header's signal sorts.
    header_->setSortIndicator(column, order);
    if (!sortingEnabled_ && model()) model()->sort(column, order);
}

int ChecklistView::FirstVisibleRow() const {
    // The value is a row number, because scrolling is per item and updateGeometries sets the range
    // in rows.
    return verticalScrollBar()->value();
}

int ChecklistView::Rows() const {
    return model() ? model()->rowCount(rootIndex()) : 0;
}

int ChecklistView::RowsInView() const {
    // For example, a 100 px viewport with 22 px rows gives 4 whole rows. A height of 0 before the
    // first layout gives 1.
    return rowHeight_ > 0 ? std::max(1, viewport()->height() / rowHeight_) : 1;
}

// Takes the tallest delegate size hint for row 0 across the shown columns. An empty list or
// all-zero hints fall back to one font line, at least 1, so rowHeight_ is positive after any
// layout and the divisions elsewhere can rely on it.
void ChecklistView::MeasureRowHeight() {
    int height = 0;
    if (Rows() > 0) {
        QStyleOptionViewItem option;
        initViewItemOption(&option);
        for (int column = 0; column < header_->count(); ++column) {
            if (header_->isSectionHidden(column)) continue;
            const QModelIndex index = model()->index(0, column, rootIndex());
            height =
                std::max(height, itemDelegateForIndex(index)->sizeHint(option, index).height());
        }
    }
    rowHeight_ = height > 0 ? height : std::max(1, fontMetrics().height());
}

void ChecklistView::doItemsLayout() {
    // Measured before the base layout so that everything the base class recomputes already sees
    // the new height.
    MeasureRowHeight();
    QAbstractItemView::doItemsLayout();
}

void ChecklistView::updateGeometries() {
    // The header's geometriesChanged signal is connected back to this method, so the calls below
    // can come back here; the flag makes such a nested call return at once.
    if (inGeometries_) return;
    inGeometries_ = true;
    int height = 0;
    if (!header_->isHidden()) {
        // The header's height is its hint clamped between its minimum and maximum, or 0 when
        // hidden.
        height = std::max(header_->minimumHeight(), header_->sizeHint().height());
        height = std::min(height, header_->maximumHeight());
    }
    // The top margin reserves exactly the header's height, and the header is placed in that strip
    // directly above the viewport.
    setViewportMargins(0, height, 0, 0);
    const QRect shown = viewport()->geometry();
    header_->setGeometry(shown.left(), shown.top() - height, shown.width(), height);
    // updateGeometries is a protected slot of the header, so it is reached by name through the
    // meta-object system.
    QMetaObject::invokeMethod(header_, "updateGeometries");

    const int rows = Rows();
    // Example: 1000 rows, a 220 px viewport and 22 px rows give 10 in view, a range of 0 to 990,
    // and a last page showing rows 990 to 999. Before any measurement the range collapses to 0.
    const int inView = rowHeight_ > 0 ? viewport()->height() / rowHeight_ : rows;
    verticalScrollBar()->setRange(0, std::max(0, rows - inView));
    verticalScrollBar()->setPageStep(std::max(1, inView));
    verticalScrollBar()->setSingleStep(1);
    const int width = viewport()->width();
    horizontalScrollBar()->setPageStep(width);
    // One step is the width shared among the columns plus one, at least 2; e.g. 600 px and 5
    // columns give 100 px.
    horizontalScrollBar()->setSingleStep(std::max(width / (header_->count() + 1), 2));
    horizontalScrollBar()->setRange(0, std::max(0, header_->length() - width));
    inGeometries_ = false;
    QAbstractItemView::updateGeometries();
}

void ChecklistView::scrollContentsBy(int dx, int dy) {
    // The header follows the horizontal bar so that the column titles stay over their cells.
    if (dx != 0) header_->setOffset(horizontalScrollBar()->value());
    // dy is in rows. When the jump is at least a viewport of rows, e.g. 25 rows with 10 in view,
    // nothing old stays visible, so the view repaints instead of shifting pixels.
    if (std::abs(dy) >= RowsInView()) {
        // Nothing of the old picture stays in view.
        QAbstractItemView::scrollContentsBy(dx, 0);
        viewport()->update();
        return;
    }
    // Rows are converted to pixels for the pixel scroll, e.g. 3 rows at 22 px give 66 px.
    QAbstractItemView::scrollContentsBy(dx, dy * rowHeight_);
}

int ChecklistView::horizontalOffset() const {
    return header_->offset();
}

int ChecklistView::verticalOffset() const {
    return FirstVisibleRow() * rowHeight_;
}

bool ChecklistView::isIndexHidden(const QModelIndex& index) const {
    return header_->isSectionHidden(index.column());
}

QRect ChecklistView::visualRect(const QModelIndex& index) const {
    // Only rows directly under the root of this view's own model have a rectangle.
    if (!index.isValid() || index.model() != model() || index.parent() != rootIndex()) return {};
    // Runs any pending layout first, so rowHeight_ is measured before it is used.
    const_cast<ChecklistView*>(this)->executeDelayedItemsLayout();
    if (header_->isSectionHidden(index.column())) return {};
    // The y is relative to the viewport and negative for rows above the first visible row, e.g.
    // row 5 with first row 3 and 22 px rows gives y 44.
    return {header_->sectionViewportPosition(index.column()),
            (index.row() - FirstVisibleRow()) * rowHeight_, header_->sectionSize(index.column()),
            rowHeight_};
}

QModelIndex ChecklistView::indexAt(const QPoint& point) const {
    const_cast<ChecklistView*>(this)->executeDelayedItemsLayout();
    if (!model() || rowHeight_ <= 0 || point.y() < 0) return {};
    // For example, first row 100 and y 50 with 22 px rows give row 102. A point below the last row
    // yields no index.
    const long long row = static_cast<long long>(FirstVisibleRow()) + point.y() / rowHeight_;
    if (row >= Rows()) return {};
    // Maps the viewport x through the header's offset and visual order to a logical column. It
    // gives -1 past the last section.
    const int column = header_->logicalIndexAt(point.x());
    if (column < 0) return {};
    return model()->index(static_cast<int>(row), column, rootIndex());
}

void ChecklistView::scrollTo(const QModelIndex& index, ScrollHint hint) {
    if (!index.isValid() || index.model() != model() || rowHeight_ <= 0) return;
    executeDelayedItemsLayout();
    const int row = index.row();
    const int first = FirstVisibleRow();
    const int inView = RowsInView();
    QScrollBar* rows = verticalScrollBar();
    switch (hint) {
        case PositionAtTop:
            rows->setValue(row);
            break;
        case PositionAtBottom:
            // Row 50 with 10 rows in view gives value 41, so the shown rows are 41 to 50. The
            // scroll bar clamps values outside its range, so rows near either end simply stop at
            // the end.
            rows->setValue(row - inView + 1);
            break;
        case PositionAtCenter:
            rows->setValue(row - inView / 2);
            break;
        case EnsureVisible:
            // The view only moves when the row lies outside [first, first + inView).
            if (row < first) {
                rows->setValue(row);
            } else if (row >= first + inView) {
                rows->setValue(row - inView + 1);
            }
            break;
    }
    // Sideways as the tree views do: the cell's column into sight.
    const int width = viewport()->width();
    const int offset = header_->offset();
    const int position = header_->sectionPosition(index.column());
    const int cell = header_->sectionSize(index.column());
    // Example: a section at 300 that is 100 wide in a 600 px viewport gives value 50, which
    // centres the cell.
    if (hint == PositionAtCenter) {
        horizontalScrollBar()->setValue(position - (width - cell) / 2);
    } else if (position - offset < 0 || cell > width) {
        horizontalScrollBar()->setValue(position);
    } else if (position - offset + cell > width) {
        horizontalScrollBar()->setValue(position - width + cell);
    }
}

QModelIndex ChecklistView::moveCursor(CursorAction action, Qt::KeyboardModifiers) {
    executeDelayedItemsLayout();
    const int rows = Rows();
    if (rows == 0) return {};
    const QModelIndex current = currentIndex();
    // With no current index, the cursor starts on row 0 in the first column that is not hidden, in
    // visual order.
    if (!current.isValid()) {
        for (int visual = 0; visual < header_->count(); ++visual) {
            const int column = header_->logicalIndex(visual);
            if (!header_->isSectionHidden(column)) return model()->index(0, column, rootIndex());
        }
        return {};
    }
    const int row = current.row();
    int to = row;
    switch (action) {
        case MoveNext:
        case MoveDown:
            to = std::min(row + 1, rows - 1);
            break;
        case MovePrevious:
        case MoveUp:
            to = std::max(row - 1, 0);
            break;
        // A page up lands on the row a viewport's height above, counting a row cut at the top;
        // a page down on the row a viewport's height below, as the tree views do.
        case MovePageUp:
            // The page-up step is rounded up and the page-down step rounded down; e.g. a 230 px
            // viewport with 22 px rows steps up 11 rows and down 10.
            to = std::max(row - (viewport()->height() + rowHeight_ - 1) / rowHeight_, 0);
            break;
        case MovePageDown:
            to = std::min(row + viewport()->height() / rowHeight_, rows - 1);
            break;
        case MoveHome:
            to = 0;
            break;
        case MoveEnd:
            to = rows - 1;
            break;
        case MoveLeft:
        case MoveRight: {
            // Whole rows are selected: the arrows scroll sideways.
            QScrollBar* bar = horizontalScrollBar();
            // In a right-to-left layout the Left key scrolls forward.
            const bool back = (action == MoveLeft) != isRightToLeft();
            bar->setValue(bar->value() + (back ? -bar->singleStep() : bar->singleStep()));
            // The current index stays, so the key does not change the selection.
            return current;
        }
    }
    return model()->index(to, current.column(), rootIndex());
}

// Both corners are mapped to rows, and the whole rows between them are selected across every
// column. A corner below the last row counts as the last row, and a corner above the rows counts
// as row 0. When neither corner hits a row, only a Clear command has an effect.
void ChecklistView::setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) {
    if (!selectionModel() || rect.isNull()) return;
    executeDelayedItemsLayout();
    const QRect area = rect.normalized();
    QModelIndex top = indexAt(area.topLeft());
    QModelIndex bottom = indexAt(area.bottomRight());
    if (!top.isValid() && !bottom.isValid()) {
        if (command & QItemSelectionModel::Clear) selectionModel()->clear();
        return;
    }
    const int rows = Rows();
    const int lastColumn = model()->columnCount(rootIndex()) - 1;
    const int first = top.isValid() ? top.row() : 0;
    const int last = bottom.isValid() ? bottom.row() : rows - 1;
    selectionModel()->select(
        QItemSelection(model()->index(std::min(first, last), 0, rootIndex()),
                       model()->index(std::max(first, last), lastColumn, rootIndex())),
        command);
}

QRegion ChecklistView::visualRegionForSelection(const QItemSelection& selection) const {
    QRegion region;
    if (rowHeight_ <= 0) return region;
    const int first = FirstVisibleRow();
    // The extra row covers a row cut off at the bottom.
    const int last = first + viewport()->height() / rowHeight_ + 1;
    for (const QItemSelectionRange& range : selection) {
        if (!range.isValid() || range.parent() != rootIndex()) continue;
        // Each range is clipped to the rows in sight, and ranges lying wholly outside are skipped.
        const int top = std::max(range.top(), first);
        const int bottom = std::min(range.bottom(), last);
        if (top > bottom) continue;
        // The region spans from the leftmost to the rightmost shown column of the range. If every
        // column in it is hidden, left stays above right and the range is skipped.
        int left = INT_MAX;
        int right = INT_MIN;
        for (int column = range.left(); column <= range.right(); ++column) {
            if (header_->isSectionHidden(column)) continue;
            const int x = header_->sectionViewportPosition(column);
            left = std::min(left, x);
            right = std::max(right, x + header_->sectionSize(column));
        }
        if (left >= right) continue;
        // Example: rows 5 to 7 with first row 3 and 22 px rows give y 44 and height 66.
        region +=
            QRect(left, (top - first) * rowHeight_, right - left, (bottom - top + 1) * rowHeight_);
    }
    return region;
}

void ChecklistView::initViewItemOption(QStyleOptionViewItem* option) const {
    QAbstractItemView::initViewItemOption(option);
    // Whole rows are selected: the style paints the selection across the row.
    option->showDecorationSelected = true;
}

int ChecklistView::sizeHintForColumn(int column) const {
    if (!model() || column < 0) return -1;
    const_cast<ChecklistView*>(this)->executeDelayedItemsLayout();
    // The rows in sight only: the list may be a million rows long.
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const int first = FirstVisibleRow();
    // Example: first row 100 with 10 in view measures rows 100 to 110; the extra row covers a
    // partly shown row.
    const int last = std::min(Rows() - 1, first + RowsInView());
    int width = 0;
    for (int row = first; row <= last; ++row) {
        const QModelIndex index = model()->index(row, column, rootIndex());
        width = std::max(width, itemDelegateForIndex(index)->sizeHint(option, index).width());
    }
    return width;
}

void ChecklistView::paintEvent(QPaintEvent* event) {
    executeDelayedItemsLayout();
    QPainter painter(viewport());
    if (!model() || rowHeight_ <= 0) return;
    QStyleOptionViewItem option;
    initViewItemOption(&option);
    const QRect area = event->rect();
    const int first = FirstVisibleRow();
    // Only rows meeting the update rectangle are painted, e.g. a rectangle starting at y 30 with
    // 22 px rows starts at first + 1.
    const int from = first + std::max(0, area.top()) / rowHeight_;
    const int to = std::min(Rows() - 1, first + std::max(0, area.bottom()) / rowHeight_);
    for (int row = from; row <= to; ++row)
        DrawRow(painter, option, row, (row - first) * rowHeight_);
}

void ChecklistView::DrawRow(QPainter& painter, const QStyleOptionViewItem& base, int row, int y) {
    // The shown columns from left to right, so that the style knows where each cell sits in its
    // row.
    std::vector<int> shown;
    for (int visual = 0; visual < header_->count(); ++visual) {
        const int column = header_->logicalIndex(visual);
        if (!header_->isSectionHidden(column)) shown.push_back(column);
    }
    const QModelIndex current = currentIndex();
    const bool focus = hasFocus() || viewport()->hasFocus();
    const int width = viewport()->width();
    for (std::size_t k = 0; k < shown.size(); ++k) {
        const int column = shown[k];
        const int x = header_->sectionViewportPosition(column);
        const int cell = header_->sectionSize(column);
        // Only the cells in sight are asked for their data (and a preview for its picture).
        if (x + cell <= 0 || x >= width) continue;
        const QModelIndex index = model()->index(row, column, rootIndex());
        QStyleOptionViewItem option = base;
        // The position comes from the index among all shown columns, not only the drawn ones, so a
        // first cell that is partly cut off is still the Beginning.
        if (shown.size() == 1) {
            option.viewItemPosition = QStyleOptionViewItem::OnlyOne;
        } else if (k == 0) {
            option.viewItemPosition = QStyleOptionViewItem::Beginning;
        } else if (k + 1 == shown.size()) {
            option.viewItemPosition = QStyleOptionViewItem::End;
        } else {
            option.viewItemPosition = QStyleOptionViewItem::Middle;
        }
        if (selectionModel()->isSelected(index)) option.state |= QStyle::State_Selected;
        if (focus && index == current) option.state |= QStyle::State_HasFocus;
        // A disabled item uses the Disabled group. An enabled item uses Active when the view's
        // state is active and Inactive otherwise.
        if (option.state & QStyle::State_Enabled) {
            QPalette::ColorGroup group = QPalette::Inactive;
            if (!(model()->flags(index) & Qt::ItemIsEnabled)) {
                option.state &= ~QStyle::State_Enabled;
                group = QPalette::Disabled;
            } else if (option.state & QStyle::State_Active) {
                group = QPalette::Active;
            }
            option.palette.setCurrentColorGroup(group);
        }
        option.rect = QRect(x, y, cell, rowHeight_);
        // Every cell except logical column 0 first gets the style's row panel under it, with hover
        // cleared, before the delegate paints it.
        if (column != 0) {
            // The row's own background between the cells, as the tree views draw it.
            QStyleOptionViewItem panel = option;
            panel.state &= ~QStyle::State_MouseOver;
            style()->drawPrimitive(QStyle::PE_PanelItemViewRow, &panel, &painter, this);
        }
        itemDelegateForIndex(index)->paint(&painter, option, index);
    }
}

}  // namespace vantrel::app
