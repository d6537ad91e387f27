/*
 * Keeps an ordered list of picture records, each address at most once, behind one mutex, so that
 * any thread may read or change it. Positions given to callers are 1-based into the record deque,
 * and a hash set of views into the stored addresses answers duplicate checks. A running count of
 * downloaded records yields the pending count without a scan. The count listener is called only
 * when UpdatePictureCount is called, not by appends or marks.
 */
#include "download/picture_list.h"

#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace vantrel::download {

// Total and pending go into one label; for example, total 10 and pending 3 give "共10张图片 3张待下载".
std::string PictureCountText(PictureCounts counts) {
    return "共" + std::to_string(counts.total) + "张图片 " + std::to_string(counts.pending) +
           "张待下载";
}

struct PictureList::Impl {
    mutable std::mutex mutex;
    // A deque never moves its elements on append, so the index can point into the records'
    // own address texts instead of holding a second copy of every address.
    std::deque<PictureRecord> records;
    // Views into the addresses held in records; valid while those records stay in place, which
    // only RemoveAddresses breaks, and it rebuilds this set.
    std::unordered_set<std::string_view> index;
    // Equals the number of records whose downloaded flag is set, so size minus this count never
    // wraps.
    std::size_t downloadedCount = 0;
    // Shared so that each count update takes a reference instead of copying the callable.
    std::shared_ptr<const std::function<void(const std::string&)>> listener;

    void RebuildIndex() {
        index.clear();
        index.reserve(records.size());
        for (const PictureRecord& r : records) index.insert(r.address);
    }

    // The caller must hold the mutex.
    PictureCounts CountsLocked() const {
        return {records.size(), records.size() - downloadedCount};
    }
};

PictureList::PictureList() : impl_(new Impl) {}
PictureList::~PictureList() {
    delete impl_;
}

bool PictureList::IsPictureListed(std::string_view address) const {
    std::lock_guard lock(impl_->mutex);
    return impl_->index.contains(address);
}

bool PictureList::AppendPicture(std::string_view address, std::string_view caption) {
    std::lock_guard lock(impl_->mutex);
    // A duplicate address leaves the list unchanged and returns false.
    if (impl_->index.contains(address)) return false;
    PictureRecord& r = impl_->records.emplace_back();
    r.address.assign(address);
    r.caption.assign(caption);
    // Inserted after the assign so the view points at the stored string, not at the caller's
    // argument.
    impl_->index.insert(r.address);
    return true;
}

PictureCounts PictureList::Counts() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->CountsLocked();
}

std::size_t PictureList::Size() const {
    std::lock_guard lock(impl_->mutex);
    return impl_->records.size();
}

std::optional<PictureRecord> PictureList::RecordAt(std::size_t position) const {
    std::lock_guard lock(impl_->mutex);
    // With 3 records, positions 1 to 3 are valid; 0 and 4 give nothing.
    if (position == 0 || position > impl_->records.size()) return std::nullopt;
    return impl_->records[position - 1];
}

bool PictureList::MarkDownloaded(std::size_t position) {
    std::lock_guard lock(impl_->mutex);
    if (position == 0 || position > impl_->records.size()) return false;
    PictureRecord& r = impl_->records[position - 1];
    // Marking twice counts once, and still returns true.
    if (!r.downloaded) {
        r.downloaded = true;
        ++impl_->downloadedCount;
    }
    return true;
}

bool PictureList::MarkDownloaded(std::size_t position, std::string_view address) {
    std::lock_guard lock(impl_->mutex);
    if (position == 0 || position > impl_->records.size()) return false;
    PictureRecord& r = impl_->records[position - 1];
    // Refuses when the record at that position has another address, for example after
    // RemoveAddresses has shifted positions.
    if (r.address != address) return false;
    if (!r.downloaded) {
        r.downloaded = true;
        ++impl_->downloadedCount;
    }
    return true;
}

std::vector<PictureRecord> PictureList::Snapshot() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->records.begin(), impl_->records.end()};
}

std::size_t PictureList::RemoveAddresses(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return 0;
    // Built before the lock; its views point into the caller's strings, which outlive the call.
    const std::unordered_set<std::string_view> doomed(addresses.begin(), addresses.end());
    std::lock_guard lock(impl_->mutex);
    std::deque<PictureRecord> kept;
    std::size_t removed = 0;
    for (PictureRecord& r : impl_->records) {
        if (doomed.contains(r.address)) {
            ++removed;
            if (r.downloaded) --impl_->downloadedCount;
        } else {
            kept.push_back(std::move(r));
        }
    }
    if (removed == 0) return 0;
    // Moving a short address can move its bytes (small-string storage), so the index is
    // rebuilt from the records in their new places.
    impl_->records = std::move(kept);
    impl_->RebuildIndex();
    return removed;
}

// An empty callable clears the listener instead of storing something that cannot be called.
void PictureList::SetCountListener(std::function<void(const std::string& labelText)> listener) {
    std::lock_guard lock(impl_->mutex);
    if (listener) {
        impl_->listener =
            std::make_shared<const std::function<void(const std::string&)>>(std::move(listener));
    } else {
        impl_->listener.reset();
    }
}

void PictureList::UpdatePictureCount() const {
    std::shared_ptr<const std::function<void(const std::string&)>> listener;
    PictureCounts counts;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->listener) return;
        // The copy of the pointer keeps the callable alive even if SetCountListener replaces it
        // while it runs.
        listener = impl_->listener;
        counts = impl_->CountsLocked();
    }
    // Called without the lock, so a listener may read the list again.
    (*listener)(PictureCountText(counts));
}

}  // namespace vantrel::download
