#pragma once

// The checklist 超级列表框1 and its count label 标签7: the pictures still to download, one
// checkable row each, rebuilt from the picture list.
//
// A rebuild is built off the GUI thread from a snapshot of the list and applied on the GUI
// thread. Rebuilds may overlap (every capture starts one, and a crawl captures page after page);
// each build carries the generation of its snapshot, and a build older than one already applied
// is dropped, so the view never goes back to an older state of the list. Builds that arrive
// faster than the GUI thread takes them wait in a PendingChecklistBuild, where a newer one
// replaces an older one, so only the latest is applied.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "pictures/picture_list.h"

namespace vantrel::picking {

// The rows of one rebuild. The texts of all rows share one block of bytes: a table of a million
// rows is then made, handed to the GUI thread and freed there as a few blocks, not as two
// strings a row.
class ChecklistTable {
  public:
    struct Row {
        std::string_view address;  // column "图片地址", the exact bytes of the record
        std::string_view caption;  // column "文件名"
    };

    void Reserve(std::size_t rows, std::size_t bytes);
    void Append(std::string_view address, std::string_view caption);
    std::size_t size() const { return ends_.size() / 2; }
    bool empty() const { return ends_.empty(); }
    // `row` counts from 0 and must be below size().
    Row operator[](std::size_t row) const;

  private:
    std::string bytes_;
    // Per row, where its address ends and where its caption ends; each text starts where the
    // one before it ends.
    std::vector<std::size_t> ends_;
};

struct ChecklistBuild {
    std::uint64_t generation = 0;  // order of the snapshots; later is newer
    ChecklistTable rows;
    pictures::PictureCounts counts;
};

// The rows for a list: every record not yet downloaded, in list order.
ChecklistTable ChecklistRows(const std::vector<pictures::PictureRecord>& records);

// What the checklist logic needs of the list view and the label; implemented on the GUI thread.
class ChecklistView {
  public:
    virtual ~ChecklistView() = default;
    virtual std::size_t RowCount() = 0;
    virtual bool IsRowChecked(std::size_t row) = 0;
    virtual void SetRowChecked(std::size_t row, bool checked) = 0;
    // The address in the first column of the row.
    virtual std::string RowAddress(std::size_t row) = 0;
    // Replaces every row; the new rows are unchecked. The view keeps the table.
    virtual void ReplaceRows(ChecklistTable rows) = 0;
    // 标签7, given the numbers it shows.
    virtual void SetCounts(pictures::PictureCounts counts) = 0;
    // Every row, first to last: a checked row is cleared, any other row is checked. A view that
    // can flip all its boxes at once overrides this.
    virtual void InvertChecks();
};

// Builds checklists from one picture list and decides which build the view shows.
class ChecklistBuilder {
  public:
    explicit ChecklistBuilder(const pictures::PictureList& pictures);

    // Any thread. Takes a snapshot and builds its rows.
    ChecklistBuild Build();
    // GUI thread. Applies the build unless a newer one was applied already; true when applied.
    // The view takes the build's rows.
    bool Apply(ChecklistBuild build, ChecklistView& view);

  private:
    const pictures::PictureList& pictures_;
    std::mutex snapshotMutex_;  // keeps generations in the order of the snapshots
    std::uint64_t lastGeneration_ = 0;
    std::atomic<std::uint64_t> appliedGeneration_{0};
};

// RefreshPictureView on worker threads. Each Start builds on a new thread and hands the build to
// `deliver` on that thread; `deliver` must only queue the build to the GUI thread, which then
// calls ChecklistBuilder::Apply. The destructor waits for the running builds (they do not block),
// so the owner of `deliver`'s target must outlive this object.
class ChecklistRefresher {
  public:
    using Deliver = std::function<void(ChecklistBuild)>;
    ChecklistRefresher(ChecklistBuilder& builder, Deliver deliver);
    ~ChecklistRefresher();
    ChecklistRefresher(const ChecklistRefresher&) = delete;
    ChecklistRefresher& operator=(const ChecklistRefresher&) = delete;

    void Start();
    // Blocks until every build started so far has been delivered.
    void WaitIdle();

  private:
    void JoinFinished();

    ChecklistBuilder& builder_;
    Deliver deliver_;
    std::mutex mutex_;
    std::condition_variable idle_;
    struct Worker {
        std::thread thread;
        bool done = false;
    };
    std::vector<std::unique_ptr<Worker>> workers_;
};

// The newest build that has not reached the GUI thread yet. Workers offer their builds; the GUI
// thread takes whatever is newest when it gets round to it, so builds that came faster than it
// could apply them are skipped, never the last one.
class PendingChecklistBuild {
  public:
    // Any thread. Keeps the build unless a newer one waits already (the older one is freed on
    // the calling thread). True when nothing was waiting: the caller then arranges one Take on
    // the GUI thread, which will also pick up whatever is offered until then.
    bool Offer(ChecklistBuild build);
    // GUI thread. The newest build offered since the last Take, if any.
    std::optional<ChecklistBuild> Take();

  private:
    std::mutex mutex_;
    std::optional<ChecklistBuild> waiting_;
};

// RefreshPictureView on the GUI thread: build and apply at once.
void RefreshPictureViewNow(ChecklistBuilder& builder, ChecklistView& view);

// 删除 (按钮12): removes the records shown by the checked rows, then rebuilds the view (also when
// no row is checked). Rows are matched by the address they show, so records appended or
// downloaded since the rows were built do not shift the choice. Returns the number removed.
std::size_t DeleteCheckedPictures(ChecklistView& view, pictures::PictureList& pictures,
                                  ChecklistBuilder& builder);

// 全选 (按钮9): checked rows are cleared and the others checked; the list is not changed.
void InvertPictureChecks(ChecklistView& view);

}  // namespace vantrel::picking
