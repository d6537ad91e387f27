#pragma once

// The rows of 超级列表框1 as a model over the table of the latest rebuild, with a check box per
// row. A rebuild hands the model a new table: one swap and one reset, whatever the number of
// rows, where a widget of items would make and later free an item per row. Shown in a QTreeView
// set up by MakeChecklistView, which looks as the report list of the window definition does.

#include <QAbstractTableModel>
#include <cstddef>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "picking/checklist.h"

class QTreeView;
class QWidget;

namespace vantrel::app {

class ChecklistModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Column 0's exact address bytes as a QByteArray; the shown text may have lost some in
    // decoding.
    static constexpr int kBytesRole = Qt::UserRole;

    explicit ChecklistModel(QObject* parent = nullptr);

    QModelIndex index(int row, int column, const QModelIndex& parent = {}) const override;
    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    // Shows these rows instead of the old ones, all unchecked.
    void ReplaceRows(picking::ChecklistTable rows);
    std::size_t Rows() const { return rows_.size(); }
    bool IsChecked(std::size_t row) const;
    void SetChecked(std::size_t row, bool checked);
    // Flips every box and tells the view once.
    void InvertChecks();
    // Empty past the last row.
    std::string_view Address(std::size_t row) const;

    // Why the last run could not save the picture of this address: shown as the tooltip of its
    // row, in this table and the next ones, until a run saves it. An empty reason forgets it.
    void SetFailure(std::string_view address, const QString& reason);
    QString Failure(std::string_view address) const;

  private:
    picking::ChecklistTable rows_;
    std::vector<char> checked_;  // one per row; not vector<bool>, so a flip is a plain store
    std::unordered_map<std::string, QString> failures_;  // by record address
};

// The view of 超级列表框1 under `parent`, over a model of its own (its child).
QTreeView* MakeChecklistView(QWidget* parent);
// The model behind a view that MakeChecklistView made.
ChecklistModel* ChecklistModelOf(QTreeView* view);

}  // namespace vantrel::app
