/*
 * Builds the download checklist from snapshots of the picture list and decides which build the
 * view shows. ChecklistBuilder::Build snapshots the list and stamps it with a generation under one
 * mutex, and ChecklistRows packs the records not yet downloaded into one ChecklistTable. Apply
 * lets a build through only when its generation is above the last one applied. ChecklistRefresher
 * runs Build on its own threads and hands each result to a deliver callback. PendingChecklistBuild
 * holds only the newest undelivered build.
 */
#include "picking/checklist.h"

#include <utility>

namespace vantrel::picking {

void ChecklistTable::Reserve(std::size_t rows, std::size_t bytes) {
    ends_.reserve(2 * rows);
    bytes_.reserve(bytes);
}

void ChecklistTable::Append(std::string_view address, std::string_view caption) {
    bytes_.append(address);
    ends_.push_back(bytes_.size());
    bytes_.append(caption);
    ends_.push_back(bytes_.size());
}

ChecklistTable::Row ChecklistTable::operator[](std::size_t row) const {
    // Row 0 starts at offset 0, and any other row starts where the caption before it ended.
    // Example: rows ("ab","c") and ("d","ef") give bytes "abcdef" and ends {2,3,4,6}, so row 1
    // spans 3..4 for "d" and 4..6 for "ef".
    const std::size_t start = row == 0 ? 0 : ends_[2 * row - 1];
    const std::size_t addressEnd = ends_[2 * row];
    // The returned views point into bytes_, so they go stale if the table is appended to (the
    // string may reallocate) or destroyed.
    const std::string_view bytes(bytes_);
    return {bytes.substr(start, addressEnd - start),
            bytes.substr(addressEnd, ends_[2 * row + 1] - addressEnd)};
}

ChecklistTable ChecklistRows(const std::vector<pictures::PictureRecord>& records) {
    // The first pass sizes the buffers exactly, so the Appends below never reallocate.
    std::size_t rows = 0;
    std::size_t bytes = 0;
    for (const pictures::PictureRecord& record : records) {
        if (record.downloaded) continue;
        ++rows;
        bytes += record.address.size() + record.caption.size();
    }
    ChecklistTable table;
    table.Reserve(rows, bytes);
    for (const pictures::PictureRecord& record : records) {
        if (!record.downloaded) table.Append(record.address, record.caption);
    }
    return table;
}

void ChecklistView::InvertChecks() {
    const std::size_t rows = RowCount();
    for (std::size_t row = 0; row < rows; ++row) SetRowChecked(row, !IsRowChecked(row));
}

ChecklistBuilder::ChecklistBuilder(const pictures::PictureList& pictures) : pictures_(pictures) {}

ChecklistBuild ChecklistBuilder::Build() {
    ChecklistBuild build;
    std::vector<pictures::PictureRecord> snapshot;
    {
        // The generation is taken with the snapshot, so a higher generation always means a
        // snapshot taken later, whichever thread gets to build first.
        std::lock_guard lock(snapshotMutex_);
        snapshot = pictures_.Snapshot();
        // Pre-increment makes the first generation 1, above the starting appliedGeneration_ of 0.
        build.generation = ++lastGeneration_;
    }
    for (const pictures::PictureRecord& record : snapshot) {
        ++build.counts.total;
        if (!record.downloaded) ++build.counts.pending;
    }
    build.rows = ChecklistRows(snapshot);
    return build;
}

bool ChecklistBuilder::Apply(ChecklistBuild build, ChecklistView& view) {
    std::uint64_t applied = appliedGeneration_.load();
    // On a failed exchange, applied is reloaded with the value another thread stored, and the
    // check runs again. Example: with applied at 5, a build of generation 4 or 5 returns false and
    // leaves the view untouched.
    do {
        if (build.generation <= applied) return false;
    } while (!appliedGeneration_.compare_exchange_weak(applied, build.generation));
    view.ReplaceRows(std::move(build.rows));
    view.SetCounts(build.counts);
    return true;
}

bool PendingChecklistBuild::Offer(ChecklistBuild build) {
    // Declared before the lock, so it is destroyed after the lock is released.
    std::optional<ChecklistBuild> displaced;  // freed once the lock is let go
    std::lock_guard lock(mutex_);
    const bool wasEmpty = !waiting_.has_value();
    if (wasEmpty) {
        waiting_ = std::move(build);
    } else if (build.generation > waiting_->generation) {
        displaced = std::move(waiting_);
        waiting_ = std::move(build);
    }
    // A build no newer than the waiting one is dropped here, and false is returned.
    return wasEmpty;
}

std::optional<ChecklistBuild> PendingChecklistBuild::Take() {
    std::lock_guard lock(mutex_);
    std::optional<ChecklistBuild> build = std::move(waiting_);
    // Moving out of an optional leaves it engaged, so the reset is needed for the next Offer to
    // see it empty.
    waiting_.reset();
    return build;
}

ChecklistRefresher::ChecklistRefresher(ChecklistBuilder& builder, Deliver deliver)
    : builder_(builder), deliver_(std::move(deliver)) {}

ChecklistRefresher::~ChecklistRefresher() {
    WaitIdle();
    // After WaitIdle, every worker is done, so this joins them all.
    JoinFinished();
}

void ChecklistRefresher::Start() {
    std::lock_guard lock(mutex_);
    // Threads that have ended are joined here rather than detached, so none outlives us.
    JoinFinished();
    auto worker = std::make_unique<Worker>();
    Worker* self = worker.get();
    // The raw pointer stays valid because the Worker sits on the heap and is erased only after its
    // thread is joined.
    worker->thread = std::thread([this, self] {
        ChecklistBuild build = builder_.Build();
        deliver_(std::move(build));
        // done is set only after deliver_ returns, so WaitIdle wakes only once the build has been
        // delivered.
        std::lock_guard done(mutex_);
        self->done = true;
        idle_.notify_all();
    });
    workers_.push_back(std::move(worker));
}

void ChecklistRefresher::WaitIdle() {
    std::unique_lock lock(mutex_);
    idle_.wait(lock, [this] {
        for (const auto& worker : workers_) {
            if (!worker->done) return false;
        }
        return true;
    });
}

// Called with mutex_ held, or from the destructor once every worker is done.
void ChecklistRefresher::JoinFinished() {
    std::erase_if(workers_, [](std::unique_ptr<Worker>& worker) {
        if (!worker->done) return false;
        worker->thread.join();
        return true;
    });
}

void RefreshPictureViewNow(ChecklistBuilder& builder, ChecklistView& view) {
    builder.Apply(builder.Build(), view);
}

std::size_t DeleteCheckedPictures(ChecklistView& view, pictures::PictureList& pictures,
                                  ChecklistBuilder& builder) {
    std::vector<std::string> checked;
    const std::size_t rows = view.RowCount();
    for (std::size_t row = 0; row < rows; ++row) {
        if (view.IsRowChecked(row)) checked.push_back(view.RowAddress(row));
    }
    // RemoveAddresses is skipped when no row is checked, but the view is still rebuilt.
    const std::size_t removed = checked.empty() ? 0 : pictures.RemoveAddresses(checked);
    RefreshPictureViewNow(builder, view);
    return removed;
}

void InvertPictureChecks(ChecklistView& view) {
    view.InvertChecks();
}

}  // namespace vantrel::picking
