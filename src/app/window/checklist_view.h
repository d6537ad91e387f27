#pragma once

// The view of 超级列表框1: a report list of rows of one height under a header of columns, with a
// check box in front of every row, one row selected at a time. Every row is as high as the
// first, so where a row sits is a product and a rebuild of a million rows costs the view nothing
// but a repaint of the rows in sight; a tree view would lay out every row again at each rebuild.
// It looks and answers keys, clicks and the header as the tree views of the window do.

#include <QAbstractItemView>

class QHeaderView;

namespace vantrel::app {

class ChecklistView final : public QAbstractItemView {
    Q_OBJECT

  public:
    explicit ChecklistView(QWidget* parent = nullptr);

    void setModel(QAbstractItemModel* model) override;
    QHeaderView* header() const { return header_; }
    int columnWidth(int column) const;
    void setColumnWidth(int column, int width);
    // Widest of the header's text and the rows in sight.
    void resizeColumnToContents(int column);
    // A click on a column's header sorts the model by it; off, the header is not clickable.
    void setSortingEnabled(bool enabled);
    bool isSortingEnabled() const { return sortingEnabled_; }
    void sortByColumn(int column, Qt::SortOrder order);
    // The height of every row (the first row's, or one line's while the list is empty).
    int RowHeight() const { return rowHeight_; }
    // The first row in sight.
    int FirstVisibleRow() const;

    QRect visualRect(const QModelIndex& index) const override;
    void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
    QModelIndex indexAt(const QPoint& point) const override;
    void doItemsLayout() override;
    int sizeHintForColumn(int column) const override;

  protected:
    QModelIndex moveCursor(CursorAction action, Qt::KeyboardModifiers modifiers) override;
    int horizontalOffset() const override;
    int verticalOffset() const override;
    bool isIndexHidden(const QModelIndex& index) const override;
    void setSelection(const QRect& rect, QItemSelectionModel::SelectionFlags command) override;
    QRegion visualRegionForSelection(const QItemSelection& selection) const override;
    void initViewItemOption(QStyleOptionViewItem* option) const override;
    void paintEvent(QPaintEvent* event) override;
    void updateGeometries() override;
    void scrollContentsBy(int dx, int dy) override;

  private:
    int Rows() const;
    // Rows that fit whole in the viewport, at least one.
    int RowsInView() const;
    void MeasureRowHeight();
    void DrawRow(QPainter& painter, const QStyleOptionViewItem& base, int row, int y);

    QHeaderView* header_;
    int rowHeight_ = 0;
    bool sortingEnabled_ = false;
    bool inGeometries_ = false;
};

}  // namespace vantrel::app
