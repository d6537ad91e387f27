#pragma once

// The rows of 超级列表框1 as a model over the table of the latest rebuild, with a check box per
// row. A rebuild hands the model a new table: one swap and one reset, whatever the number of
// rows, where a widget of items would make and later free an item per row. Shown in a ChecklistView
// set up by MakeChecklistView, which looks as the report list of the window definition does.

#include <QAbstractTableModel>
#include <QPixmap>
#include <cstddef>
#include <functional>
#include <list>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "picking/checklist.h"
#include "pictures/picture_facts.h"

class QWidget;

namespace vantrel::app {

class ChecklistView;

class ChecklistModel final : public QAbstractTableModel {
    Q_OBJECT

  public:
    // Column 0's exact address bytes as a QByteArray; the shown text may have lost some in
    // decoding.
    static constexpr int kBytesRole = Qt::UserRole;

    explicit ChecklistModel(QObject* parent = nullptr);
    ~ChecklistModel() override;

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

    // The columns of what is known before a download (option "显示图片信息"): 尺寸, 大小, 类型
    // and a small preview, sortable by a click on their header. Off, the model has its two
    // columns and its rows stay in list order.
    enum Column {
        kAddressColumn,
        kCaptionColumn,
        kSizeColumn,
        kBytesColumn,
        kTypeColumn,
        kPreviewColumn,
        kFactsColumns
    };
    static constexpr int kPreviewSide = 64;
    // Drawn at this size in its row, so that the narrow list still shows several rows.
    static constexpr int kPreviewShownSide = 32;
    static constexpr std::size_t kPreviewCacheSize = 256;
    void SetShowFacts(bool shown);
    bool ShowsFacts() const { return showFacts_; }
    // The facts of the picture of this address, for this table and the next ones.
    void SetFacts(std::string_view address, const pictures::PictureFacts& facts);
    const pictures::PictureFacts* Facts(std::string_view address) const;
    // Asked for a row's preview when the view first shows it; the answer comes by SetPreview.
    void SetPreviewRequest(std::function<void(const std::string& address)> request);
    // A preview of at most kPreviewSide pixels; a null pixmap records that there is none. The
    // newest kPreviewCacheSize previews are kept; one pushed out is asked for again when shown.
    void SetPreview(const std::string& address, const QPixmap& preview);
    // The preview asked for will not come: it is asked for again when its row is next shown.
    void ForgetPreviewRequest(const std::string& address);
    std::size_t PreviewsKept() const { return previews_.size(); }
    // How many previews (or answers that there is none) came in all.
    std::size_t PreviewsReceived() const { return previewsReceived_; }
    void sort(int column, Qt::SortOrder order) override;

  private:
    // The row of the table that the view's row `row` shows.
    std::size_t Source(std::size_t row) const { return order_.empty() ? row : order_[row]; }
    // Tells the views once, on the next turn of the event loop, that these columns may show
    // something new in any row: probes and previews answer one by one, and finding the row of
    // each would need an index of every address.
    void QueueColumnsChanged(int first, int last);
    QVariant FactsData(std::string_view address, int column, int role) const;
    std::vector<std::size_t> SortedOrder(int column, Qt::SortOrder order) const;

    picking::ChecklistTable rows_;
    // Frees the tables that rebuilds replace, off the GUI thread.
    std::unique_ptr<class TableDisposer> disposer_;
    std::vector<char> checked_;  // one per row; not vector<bool>, so a flip is a plain store
    std::unordered_map<std::string, QString> failures_;  // by record address

    bool showFacts_ = false;
    // Looked up by the row's address as it stands in the table, without a copy.
    struct AddressHash {
        using is_transparent = void;
        std::size_t operator()(std::string_view address) const {
            return std::hash<std::string_view>()(address);
        }
    };
    std::unordered_map<std::string, pictures::PictureFacts, AddressHash, std::equal_to<>>
        facts_;                       // by record address
    std::vector<std::size_t> order_;  // view row to table row while sorted; empty: list order
    int sortColumn_ = -1;
    Qt::SortOrder sortOrder_ = Qt::AscendingOrder;
    int changedFirst_ = -1;  // columns QueueColumnsChanged waits to tell of; -1: none
    int changedLast_ = -1;
    std::function<void(const std::string&)> previewRequest_;
    mutable std::unordered_map<std::string, char> previewAsked_;
    std::size_t previewsReceived_ = 0;
    std::list<std::string> previewAge_;  // newest first
    std::unordered_map<std::string, std::pair<QPixmap, std::list<std::string>::iterator>> previews_;
};

// The view of 超级列表框1 under `parent`, over a model of its own (its child).
ChecklistView* MakeChecklistView(QWidget* parent);
// The model behind a view that MakeChecklistView made.
ChecklistModel* ChecklistModelOf(ChecklistView* view);

}  // namespace vantrel::app
