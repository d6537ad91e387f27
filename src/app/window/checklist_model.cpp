#include "app/window/checklist_model.h"

#include <QByteArray>
#include <QHeaderView>
#include <QString>
#include <algorithm>
#include <climits>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <utility>

#include "app/base/language.h"
#include "app/window/checklist_view.h"
#include "app/window/core_texts.h"

namespace vantrel::app {
namespace {

constexpr int kColumns = 2;

QString Shown(std::string_view bytes) {
    return QString::fromUtf8(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

}  // namespace

// A million rows' table is a few big blocks, but they go back to the system page by page, which
// takes longer than a frame; and the heap may first sweep up what a rebuild's snapshot left. So
// the GUI thread only hands the old table over, and one thread of the model frees the tables in
// turn.
class TableDisposer {
  public:
    ~TableDisposer() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
        }
        wake_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    void Dispose(picking::ChecklistTable table) {
        auto old = std::make_unique<picking::ChecklistTable>(std::move(table));
        {
            std::lock_guard lock(mutex_);
            if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
            waiting_.push_back(std::move(old));
        }
        wake_.notify_one();
    }

  private:
    void Run() {
        std::unique_lock lock(mutex_);
        for (;;) {
            wake_.wait(lock, [this] { return stop_ || !waiting_.empty(); });
            if (waiting_.empty()) return;  // stopped, and everything freed
            std::vector<std::unique_ptr<picking::ChecklistTable>> freed;
            freed.swap(waiting_);
            lock.unlock();
            freed.clear();
            lock.lock();
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::vector<std::unique_ptr<picking::ChecklistTable>> waiting_;
    bool stop_ = false;
    std::thread thread_;
};

ChecklistModel::ChecklistModel(QObject* parent)
    : QAbstractTableModel(parent), disposer_(std::make_unique<TableDisposer>()) {}

ChecklistModel::~ChecklistModel() = default;

// The view asks for an index of every row after each rebuild; this one answers without the two
// virtual calls of the general version.
QModelIndex ChecklistModel::index(int row, int column, const QModelIndex& parent) const {
    if (parent.isValid() || row < 0 || column < 0 ||
        column >= (showFacts_ ? kFactsColumns : kColumns) ||
        static_cast<std::size_t>(row) >= rows_.size())
        return {};
    return createIndex(row, column);
}

int ChecklistModel::rowCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return static_cast<int>(std::min<std::size_t>(rows_.size(), INT_MAX));
}

int ChecklistModel::columnCount(const QModelIndex& parent) const {
    if (parent.isValid()) return 0;
    return showFacts_ ? kFactsColumns : kColumns;
}

QVariant ChecklistModel::data(const QModelIndex& index, int role) const {
    if (!checkIndex(index, CheckIndexOption::IndexIsValid | CheckIndexOption::ParentIsInvalid))
        return {};
    const std::size_t row = Source(static_cast<std::size_t>(index.row()));
    const picking::ChecklistTable::Row shown = rows_[row];
    if (index.column() >= kSizeColumn) return FactsData(shown.address, index.column(), role);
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
        case kSizeColumn:
            return Texts::tr("尺寸");
        case kBytesColumn:
            return Texts::tr("大小");
        case kTypeColumn:
            return Texts::tr("类型");
        case kPreviewColumn:
            return Texts::tr("预览");
        default:
            return {};
    }
}

void ChecklistModel::ReplaceRows(picking::ChecklistTable rows) {
    beginResetModel();
    std::swap(rows_, rows);
    checked_.assign(rows_.size(), 0);
    order_.clear();
    if (showFacts_ && sortColumn_ >= 0) order_ = SortedOrder(sortColumn_, sortOrder_);
    endResetModel();
    // `rows` now holds the old table.
    if (!rows.empty()) disposer_->Dispose(std::move(rows));
}

bool ChecklistModel::IsChecked(std::size_t row) const {
    return row < checked_.size() && checked_[Source(row)] != 0;
}

void ChecklistModel::SetChecked(std::size_t row, bool checked) {
    if (row >= checked_.size() || (checked_[Source(row)] != 0) == checked) return;
    checked_[Source(row)] = checked ? 1 : 0;
    const QModelIndex changed = index(static_cast<int>(row), 0);
    emit dataChanged(changed, changed, {Qt::CheckStateRole});
}

void ChecklistModel::InvertChecks() {
    if (checked_.empty()) return;
    for (char& box : checked_) box = box != 0 ? 0 : 1;
    emit dataChanged(index(0, 0), index(rowCount() - 1, 0), {Qt::CheckStateRole});
}

std::string_view ChecklistModel::Address(std::size_t row) const {
    return row < rows_.size() ? rows_[Source(row)].address : std::string_view();
}

void ChecklistModel::SetShowFacts(bool shown) {
    if (shown == showFacts_) return;
    beginResetModel();
    showFacts_ = shown;
    if (!shown) {
        // Back in list order, each box still with its row.
        order_.clear();
        sortColumn_ = -1;
    }
    endResetModel();
}

void ChecklistModel::SetFacts(std::string_view address, const pictures::PictureFacts& facts) {
    const auto found = facts_.find(address);
    if (found != facts_.end()) {
        found->second = facts;
    } else {
        facts_.emplace(std::string(address), facts);
    }
    if (showFacts_) QueueColumnsChanged(kSizeColumn, kTypeColumn);
}

const pictures::PictureFacts* ChecklistModel::Facts(std::string_view address) const {
    const auto found = facts_.find(address);
    return found == facts_.end() ? nullptr : &found->second;
}

void ChecklistModel::SetPreviewRequest(std::function<void(const std::string&)> request) {
    previewRequest_ = std::move(request);
}

void ChecklistModel::SetPreview(const std::string& address, const QPixmap& preview) {
    ++previewsReceived_;
    const auto found = previews_.find(address);
    if (found != previews_.end()) {
        previewAge_.erase(found->second.second);
        previews_.erase(found);
    }
    previewAge_.push_front(address);
    previews_.emplace(address, std::make_pair(preview, previewAge_.begin()));
    while (previews_.size() > kPreviewCacheSize) {
        previews_.erase(previewAge_.back());
        previewAsked_.erase(previewAge_.back());
        previewAge_.pop_back();
    }
    if (showFacts_) QueueColumnsChanged(kPreviewColumn, kPreviewColumn);
}

void ChecklistModel::ForgetPreviewRequest(const std::string& address) {
    if (previews_.find(address) == previews_.end()) previewAsked_.erase(address);
}

void ChecklistModel::QueueColumnsChanged(int first, int last) {
    const bool queued = changedFirst_ >= 0;
    changedFirst_ = queued ? std::min(changedFirst_, first) : first;
    changedLast_ = queued ? std::max(changedLast_, last) : last;
    if (queued) return;
    QMetaObject::invokeMethod(
        this,
        [this] {
            const int from = changedFirst_;
            const int to = changedLast_;
            changedFirst_ = changedLast_ = -1;
            if (!showFacts_ || rows_.empty()) return;
            // Views repaint what they show of it: only the rows in sight ask for their data.
            emit dataChanged(index(0, from), index(rowCount() - 1, to));
        },
        Qt::QueuedConnection);
}

QVariant ChecklistModel::FactsData(std::string_view address, int column, int role) const {
    const pictures::PictureFacts* facts = Facts(address);
    if (column == kPreviewColumn) {
        if (role != Qt::DecorationRole) return {};
        const auto found = previews_.find(std::string(address));
        if (found != previews_.end()) {
            if (found->second.first.isNull()) return {};
            return found->second.first;
        }
        // Only rows in view are asked for, and each once while its preview is not kept.
        if (previewRequest_ &&
            (facts == nullptr || facts->notPicture == pictures::NotPicture::None) &&
            previewAsked_.emplace(std::string(address), 1).second) {
            previewRequest_(std::string(address));
        }
        return {};
    }
    if (facts == nullptr) return {};
    if (role == Qt::TextAlignmentRole && column != kTypeColumn) {
        return static_cast<int>(Qt::AlignRight | Qt::AlignVCenter);
    }
    if (role == Qt::ToolTipRole && facts->notPicture != pictures::NotPicture::None) {
        return NotPictureReason(*facts);
    }
    if (role != Qt::DisplayRole) return {};
    switch (column) {
        case kSizeColumn:
            return Shown(pictures::DimensionsText(*facts));
        case kBytesColumn:
            return Shown(pictures::ByteSizeText(facts->bytes));
        case kTypeColumn:
            if (facts->notPicture != pictures::NotPicture::None) return Texts::tr("不是图片");
            return Shown(pictures::PictureTypeName(facts->type));
        default:
            return {};
    }
}

namespace {

// A row as the sort sees it: a number that decides most comparisons by itself, and the row. Both
// fit in 16 bytes, so a million rows are sorted in cache-friendly arrays instead of through
// indices into the table and the facts.
struct SortKey {
    std::uint64_t key;
    std::uint32_t row;
};

// The 8 bytes of `text` from `from` on, as a number that orders as the bytes do (a shorter text
// is padded with zeros, so it never orders after a longer one it begins).
std::uint64_t LeadingBytes(std::string_view text, std::size_t from) {
    std::uint64_t key = 0;
    for (std::size_t k = 0; k < 8; ++k) {
        const std::size_t at = from + k;
        key = key << 8 | (at < text.size() ? static_cast<unsigned char>(text[at]) : 0u);
    }
    return key;
}

}  // namespace

std::vector<std::size_t> ChecklistModel::SortedOrder(int column, Qt::SortOrder order) const {
    const std::size_t count = rows_.size();
    std::vector<SortKey> keyed(count);
    // Rows that tie keep their list order either way: the row decides last, always ascending.
    const bool down = order == Qt::DescendingOrder;
    if (column == kAddressColumn || column == kCaptionColumn) {
        const auto text = [&](std::size_t row) {
            return column == kAddressColumn ? rows_[row].address : rows_[row].caption;
        };
        // Addresses of one gallery mostly share a long beginning; the key starts after it.
        std::size_t shared = count > 0 ? text(0).size() : 0;
        for (std::size_t row = 1; row < count && shared > 0; ++row) {
            const std::string_view first = text(0).substr(0, shared);
            const std::string_view other = text(row);
            std::size_t same = 0;
            const std::size_t most = std::min(first.size(), other.size());
            while (same < most && first[same] == other[same]) ++same;
            shared = same;
        }
        for (std::size_t row = 0; row < count; ++row) {
            keyed[row] = {LeadingBytes(text(row), shared), static_cast<std::uint32_t>(row)};
        }
        std::sort(keyed.begin(), keyed.end(), [&](const SortKey& a, const SortKey& b) {
            if (a.key != b.key) return down ? b.key < a.key : a.key < b.key;
            const std::string_view x = text(a.row);
            const std::string_view y = text(b.row);
            // From the shared beginning on: equal keys may still differ in a zero byte.
            const int compared =
                x.substr(std::min(shared, x.size())).compare(y.substr(std::min(shared, y.size())));
            if (compared != 0) return down ? compared > 0 : compared < 0;
            return a.row < b.row;
        });
    } else {
        // Numbers: pixels, bytes, the kind. What is not known sorts first (last, descending).
        for (std::size_t row = 0; row < count; ++row) {
            long long value = -1;
            if (const pictures::PictureFacts* facts = Facts(rows_[row].address)) {
                if (column == kSizeColumn) {
                    value = facts->HasDimensions()
                                ? static_cast<long long>(facts->width) * facts->height
                                : -1;
                } else if (column == kBytesColumn) {
                    value = facts->bytes;
                } else {
                    value = facts->type == pictures::PictureType::Unknown
                                ? -1
                                : static_cast<long long>(facts->type);
                }
            }
            // -1 and up, moved to 0 and up; descending turns the order of the numbers round.
            const std::uint64_t key = static_cast<std::uint64_t>(std::max(value, -1LL) + 1);
            keyed[row] = {down ? ~key : key, static_cast<std::uint32_t>(row)};
        }
        std::sort(keyed.begin(), keyed.end(), [](const SortKey& a, const SortKey& b) {
            return a.key != b.key ? a.key < b.key : a.row < b.row;
        });
    }
    std::vector<std::size_t> sorted(count);
    for (std::size_t k = 0; k < count; ++k) sorted[k] = keyed[k].row;
    return sorted;
}

void ChecklistModel::sort(int column, Qt::SortOrder order) {
    if (!showFacts_ || column < 0 || column >= kFactsColumns || column == kPreviewColumn) return;
    sortColumn_ = column;
    sortOrder_ = order;
    beginResetModel();
    order_ = SortedOrder(column, order);
    endResetModel();
}
ChecklistView* MakeChecklistView(QWidget* parent) {
    auto* view = new ChecklistView(parent);
    view->setModel(new ChecklistModel(view));
    view->header()->setStretchLastSection(false);
    view->setColumnWidth(0, 100);
    view->setColumnWidth(1, 80);
    // Rows carry a check box in front (Qt::ItemIsUserCheckable on column 0).
    view->setProperty("checkBoxes", true);
    return view;
}

ChecklistModel* ChecklistModelOf(ChecklistView* view) {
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
