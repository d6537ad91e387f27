#include "pictures/picture_list.h"

#include <algorithm>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <unordered_set>
#include <utility>

namespace vantrel::pictures {

std::string PictureCountText(PictureCounts counts) {
    return "共" + std::to_string(counts.total) + "张图片 " + std::to_string(counts.pending) +
           "张待下载";
}

namespace {

std::uint32_t HashAddress(std::string_view address) {
    return static_cast<std::uint32_t>(std::hash<std::string_view>{}(address));
}

// The addresses of the records, for lookups without a scan. Open addressing over record
// positions; each slot keeps its address's hash, so growing the table never rereads addresses.
class AddressIndex {
  public:
    // Keeps the table at most half full once one more entry is added; call before Find when the
    // slot it returns may be filled.
    void MakeRoomForOne() {
        if ((count_ + 1) * 2 > slots_.size()) Grow();
    }
    // The slot that holds `address`, or the empty slot where it would go.
    std::size_t Find(std::string_view address, std::uint32_t hash,
                     const std::deque<PictureRecord>& records) const {
        if (slots_.empty()) return 0;
        const std::size_t mask = slots_.size() - 1;
        std::size_t i = static_cast<std::size_t>(hash) & mask;
        while (slots_[i].record != 0) {
            if (slots_[i].hash == hash && records[slots_[i].record - 1].address == address)
                return i;
            i = (i + 1) & mask;
        }
        return i;
    }
    bool Holds(std::size_t slot) const { return slot < slots_.size() && slots_[slot].record != 0; }
    // The position (from 1) of the record in a slot that Holds.
    std::size_t Position(std::size_t slot) const { return slots_[slot].record; }
    void Fill(std::size_t slot, std::uint32_t hash, std::size_t position) {
        slots_[slot] = {hash, static_cast<std::uint32_t>(position)};
        ++count_;
    }
    void Rebuild(const std::deque<PictureRecord>& records) {
        slots_.clear();
        count_ = 0;
        for (std::size_t k = 0; k < records.size(); ++k) {
            const std::uint32_t hash = HashAddress(records[k].address);
            MakeRoomForOne();
            Fill(Find(records[k].address, hash, records), hash, k + 1);
        }
    }

  private:
    // Eight bytes a slot keeps a large table small enough to stay in the cache; a list cannot
    // come near 2^32 records in memory.
    struct Slot {
        std::uint32_t hash = 0;
        std::uint32_t record = 0;  // position from 1; 0 marks an empty slot
    };

    void Grow() {
        std::vector<Slot> old = std::move(slots_);
        slots_.assign(old.empty() ? 16 : old.size() * 2, Slot{});
        const std::size_t mask = slots_.size() - 1;
        for (const Slot& s : old) {
            if (s.record == 0) continue;
            std::size_t i = static_cast<std::size_t>(s.hash) & mask;
            while (slots_[i].record != 0) i = (i + 1) & mask;
            slots_[i] = s;
        }
    }

    std::vector<Slot> slots_;
    std::size_t count_ = 0;
};

}  // namespace

struct PictureList::Impl {
    mutable std::mutex mutex;
    std::deque<PictureRecord> records;
    AddressIndex index;
    std::size_t downloadedCount = 0;
    // Shared so that each count update takes a reference instead of copying the callable.
    std::shared_ptr<const std::function<void(PictureCounts)>> listener;
    std::shared_ptr<const std::function<void()>> changed;

    PictureCounts CountsLocked() const {
        return {records.size(), records.size() - downloadedCount};
    }
};

PictureList::PictureList() : impl_(new Impl) {}
PictureList::~PictureList() {
    delete impl_;
}

bool PictureList::IsPictureListed(std::string_view address) const {
    const std::uint32_t hash = HashAddress(address);
    std::lock_guard lock(impl_->mutex);
    return impl_->index.Holds(impl_->index.Find(address, hash, impl_->records));
}

namespace {

// Tells the change listener, without the lock, so that it may read the list again.
void Tell(std::unique_lock<std::mutex>& lock,
          const std::shared_ptr<const std::function<void()>>& changed) {
    std::shared_ptr<const std::function<void()>> listener = changed;
    lock.unlock();
    if (listener) (*listener)();
}

}  // namespace

bool PictureList::AppendPicture(std::string_view address, std::string_view caption,
                                std::string_view page, std::string_view pageTitle) {
    const std::uint32_t hash = HashAddress(address);
    std::unique_lock lock(impl_->mutex);
    impl_->index.MakeRoomForOne();
    const std::size_t slot = impl_->index.Find(address, hash, impl_->records);
    if (impl_->index.Holds(slot)) return false;
    PictureRecord& r = impl_->records.emplace_back();
    r.address.assign(address);
    r.caption.assign(caption);
    r.page.assign(page);
    r.pageTitle.assign(pageTitle);
    impl_->index.Fill(slot, hash, impl_->records.size());
    Tell(lock, impl_->changed);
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
    if (position == 0 || position > impl_->records.size()) return std::nullopt;
    return impl_->records[position - 1];
}

bool PictureList::MarkDownloaded(std::size_t position) {
    std::unique_lock lock(impl_->mutex);
    if (position == 0 || position > impl_->records.size()) return false;
    PictureRecord& r = impl_->records[position - 1];
    if (!r.downloaded) {
        r.downloaded = true;
        ++impl_->downloadedCount;
        Tell(lock, impl_->changed);
    }
    return true;
}

bool PictureList::MarkDownloaded(std::size_t position, std::string_view address) {
    std::unique_lock lock(impl_->mutex);
    if (position == 0 || position > impl_->records.size()) return false;
    PictureRecord& r = impl_->records[position - 1];
    if (r.address != address) return false;
    if (!r.downloaded) {
        r.downloaded = true;
        ++impl_->downloadedCount;
        Tell(lock, impl_->changed);
    }
    return true;
}

std::optional<PictureRecord> PictureList::RecordOf(std::string_view address) const {
    const std::uint32_t hash = HashAddress(address);
    std::lock_guard lock(impl_->mutex);
    const std::size_t slot = impl_->index.Find(address, hash, impl_->records);
    if (!impl_->index.Holds(slot)) return std::nullopt;
    return impl_->records[impl_->index.Position(slot) - 1];
}

bool PictureList::SetFacts(std::string_view address, const PictureFacts& facts) {
    const std::uint32_t hash = HashAddress(address);
    std::lock_guard lock(impl_->mutex);
    const std::size_t slot = impl_->index.Find(address, hash, impl_->records);
    if (!impl_->index.Holds(slot)) return false;
    impl_->records[impl_->index.Position(slot) - 1].facts = facts;
    return true;
}

std::vector<PictureRecord> PictureList::Snapshot() const {
    std::lock_guard lock(impl_->mutex);
    return {impl_->records.begin(), impl_->records.end()};
}

std::size_t PictureList::RemoveAddresses(const std::vector<std::string>& addresses) {
    if (addresses.empty()) return 0;
    const std::unordered_set<std::string_view> doomed(addresses.begin(), addresses.end());
    std::unique_lock lock(impl_->mutex);
    std::size_t removed = 0;
    // Records are only moved when some go: a call that matches nothing leaves the list as it was.
    const auto end =
        std::remove_if(impl_->records.begin(), impl_->records.end(), [&](const PictureRecord& r) {
            if (!doomed.contains(r.address)) return false;
            ++removed;
            if (r.downloaded) --impl_->downloadedCount;
            return true;
        });
    if (removed == 0) return 0;
    impl_->records.erase(end, impl_->records.end());
    // The index holds positions, which the removal has shifted.
    impl_->index.Rebuild(impl_->records);
    Tell(lock, impl_->changed);
    return removed;
}

void PictureList::SetChangeListener(std::function<void()> listener) {
    std::lock_guard lock(impl_->mutex);
    if (listener) {
        impl_->changed = std::make_shared<const std::function<void()>>(std::move(listener));
    } else {
        impl_->changed.reset();
    }
}

void PictureList::SetCountListener(std::function<void(PictureCounts counts)> listener) {
    std::lock_guard lock(impl_->mutex);
    if (listener) {
        impl_->listener =
            std::make_shared<const std::function<void(PictureCounts)>>(std::move(listener));
    } else {
        impl_->listener.reset();
    }
}

void PictureList::UpdatePictureCount() const {
    std::shared_ptr<const std::function<void(PictureCounts)>> listener;
    PictureCounts counts;
    {
        std::lock_guard lock(impl_->mutex);
        if (!impl_->listener) return;
        listener = impl_->listener;
        counts = impl_->CountsLocked();
    }
    // Called without the lock, so a listener may read the list again.
    (*listener)(counts);
}

}  // namespace vantrel::pictures
