#include "app/checklist_model.h"

#include <QByteArray>
#include <QHeaderView>
#include <QString>
#include <QTreeView>
#include <algorithm>
#include <climits>
#include <utility>

#include "app/language.h"

namespace vantrel::app {
namespace {

constexpr int kColumns = 2;

QString Shown(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

ChecklistModel::ChecklistModel(QObject* parent) : QAbstractTableModel(parent) {}

// The view asks for an index of every row after each rebuild; this one answers without the two
// virtual calls of the general version.
QModelIndex ChecklistModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 || column >= kColumns ||
        static_cast<std::size_t>(row) >= rows_.size())
        return {};
    return createIndex(row, column);
}

int ChecklistModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min<std::size_t>(rows_.size(), INT_MAX));
}

int ChecklistModel::columnCount(const QModelIndex& parent) const {
    return parent.isValid() ? 0 : kColumns;
}

QVariant ChecklistModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const auto row = static_cast<std::size_t>(index.row());
    const picking::ChecklistTable::Row shown = rows_[row];
    switch (role) {
        case Qt::DisplayRole:
            return Shown(index.column() == 0 ? shown.address : shown.caption);
        case Qt::CheckStateRole:
            if (index.column() != 0) return {};
            return static_cast<int>(checked_[row] != 0 ? Qt::Checked : Qt::Unchecked);
        case Qt::ToolTipRole: {
            if (failures_.empty()) return {};
            const auto found = failures_.find(std::string(shown.address));
            if (found == failures_.end()) return {};
            return Texts::tr("下载失败：") + found->second;
        }
        case kBytesRole:
            if (index.column() != 0) return {};
            return QByteArray(shown.address.data(), static_cast<qsizetype>(shown.address.size()));
        default:
            return {};
    }
}

bool ChecklistModel::setData(const QModelIndex& index, const QVariant& value, int role) {
    if (role != Qt::CheckStateRole || index.column() != 0) return false;
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return false;
    SetChecked(static_cast<std::size_t>(index.row()),
               static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked);
    return true;
}

Qt::ItemFlags ChecklistModel::flags(const QModelIndex& index) const {
    if (!index.isValid()) return Qt::NoItemFlags;
    // A flat list: saying so spares the view a lookup per row when it lays the rows out.
    Qt::ItemFlags shown = Qt::ItemIsSelectable | Qt::ItemIsEnabled | Qt::ItemNeverHasChildren;
    if (index.column() == 0) shown |= Qt::ItemIsUserCheckable;
    return shown;
}

QVariant ChecklistModel::headerData(int section, Qt::Orientation orientation, int role) const {
    if (orientation != Qt::Horizontal || role != Qt::DisplayRole) return {};
    switch (section) {
        case 0:
            return Texts::tr("图片地址");
        case 1:
            return Texts::tr("文件名");
        default:
            return {};
    }
}

void ChecklistModel::ReplaceRows(picking::ChecklistTable rows) {
    beginResetModel();
    std::swap(rows_, rows);
    checked_.assign(rows_.size(), 0);
    endResetModel();
    // `rows` now holds the old table; it goes with this frame, a few blocks whatever its length.
}

bool ChecklistModel::IsChecked(std::size_t row) const {
    return row < checked_.size() && checked_[row] != 0;
}

void ChecklistModel::SetChecked(std::size_t row, bool checked) {
    if (row >= checked_.size() || (checked_[row] != 0) == checked) return;
    checked_[row] = checked ? 1 : 0;
    const QModelIndex changed = index(static_cast<int>(row), 0);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

void ChecklistModel::InvertChecks() {
    if (checked_.empty()) return;
    for (char& box : checked_) box = box != 0 ? 0 : 1;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

std::string_view ChecklistModel::Address(std::size_t row) const {
    return row < rows_.size() ? rows_[row].address : std::string_view();
}

QTreeView* MakeChecklistView(QWidget* parent) {
    auto* view = new QTreeView(parent);
    view->setModel(new ChecklistModel(view));
    view->setRootIsDecorated(false);
    // Every row is one line high: the view need not ask each row for its height.
    view->setUniformRowHeights(true);
    view->header()->setStretchLastSection(false);
    view->setColumnWidth(0, 100);
    view->setColumnWidth(1, 80);
    // Rows carry a check box in front (Qt::ItemIsUserCheckable on column 0).
    view->setProperty("checkBoxes", true);
    return view;
}

ChecklistModel* ChecklistModelOf(QTreeView* view) {
    return view ? qobject_cast<ChecklistModel*>(view->model()) : nullptr;
}

void ChecklistModel::SetFailure(std::string_view address, const QString& reason) {
    // Views ask for a tooltip only when the pointer rests on a row, so no signal is needed.
    if (reason.isEmpty()) {
        failures_.erase(std::string(address));
    } else {
        failures_[std::string(address)] = reason;
    }
}

QString ChecklistModel::Failure(std::string_view address) const {
    const auto found = failures_.find(std::string(address));
    return found == failures_.end() ? QString() : found->second;
}

}  // namespace vantrel::app
