/*
 * Maps addresses to file names with an open-addressing hash table whose slot count is always a
 * power of two, at least 16 once anything is stored. Slots hold a hash tag and a 1-based entry
 * number, and entries live in one vector in insertion order. Insert keeps the table at most half
 * full, so a linear probe always finds an empty slot. Stage delays each insert by eight calls so
 * the slot can be prefetched first, and Finish drains the staged entries in order.
 */
#include "download/address_index.h"

#include <functional>

namespace vantrel::download {

namespace {

// The low 32 bits of a slot hold the entry number; the high 32 bits hold the tag.
constexpr std::uint64_t kNumberMask = 0xFFFFFFFFULL;

std::uint64_t Tag(std::uint64_t hash) {
    return hash & ~kNumberMask;
}

// For example, 2000 rounds up to 2048, while 0 or 10 give 16.
std::size_t RoundUpPowerOfTwo(std::size_t n) {
    std::size_t p = 16;
    while (p < n) p *= 2;
    return p;
}

}  // namespace

// For example, Reserve(1000) asks for 2000 slots and gets 2048. A table that is already larger is
// left as it is.
void AddressIndex::Reserve(std::size_t entries) {
    entries_.reserve(entries);
    // At most half full: linear probes stay short.
    if (RoundUpPowerOfTwo(entries * 2) > slots_.size()) Grow(RoundUpPowerOfTwo(entries * 2));
}

// The slot holding the address, or the empty slot where it would go.
std::size_t AddressIndex::SlotOf(std::uint64_t hash, std::string_view address) const {
    // The mask only works because the size is a power of two. The caller guarantees the table is
    // not empty.
    const std::size_t mask = slots_.size() - 1;
    // The loop ends because at most half the slots are in use, so an empty slot always turns up.
    for (std::size_t i = hash & mask;; i = (i + 1) & mask) {
        const std::uint64_t slot = slots_[i];
        if (slot == 0) return i;
        // Comparing the tag first avoids reading the entry for most slots that do not match.
        if (Tag(slot) == Tag(hash)) {
            const Entry& e = entries_[(slot & kNumberMask) - 1];
            if (e.hash == hash && e.address == address) return i;
        }
    }
}

// Entries stay where they are, so their numbers remain valid. Only their slots are placed again,
// probing linearly as SlotOf does.
void AddressIndex::Grow(std::size_t slots) {
    slots_.assign(slots, 0);
    const std::size_t mask = slots - 1;
    for (std::size_t n = 0; n < entries_.size(); ++n) {
        std::size_t i = entries_[n].hash & mask;
        while (slots_[i] != 0) i = (i + 1) & mask;
        // Storing n + 1 means a used slot is never 0, even for entry 0.
        slots_[i] = Tag(entries_[n].hash) | (n + 1);
    }
}

void AddressIndex::Insert(const Entry& entry) {
    // For example, with 1024 entries in 2048 slots, the next insert needs 2050 and grows the table
    // to 4096.
    if ((entries_.size() + 1) * 2 > slots_.size()) {
        Grow(RoundUpPowerOfTwo((entries_.size() + 1) * 2));
    }
    const std::size_t i = SlotOf(entry.hash, entry.address);
    // A repeated address keeps its place and its entry, and only its file is replaced.
    if (slots_[i] != 0) {
        entries_[(slots_[i] & kNumberMask) - 1].file = entry.file;
        return;
    }
    entries_.push_back(entry);
    // After push_back the size equals the new entry's index + 1.
    slots_[i] = Tag(entry.hash) | entries_.size();
}

void AddressIndex::Set(std::string_view address, std::string_view file) {
    Insert({std::hash<std::string_view>{}(address), address, file});
}

void AddressIndex::Stage(std::string_view address, std::string_view file) {
    const Entry entry{std::hash<std::string_view>{}(address), address, file};
    // The prefetch only asks for the slot the probe will start at; the insert itself happens eight
    // Stage calls later.
    if (!slots_.empty()) __builtin_prefetch(&slots_[entry.hash & (slots_.size() - 1)]);
    // The ring is full: the oldest staged entry is inserted and the new one takes its place. Order
    // stays first in, first out, so the later of two entries for the same address wins.
    if (stagedCount_ == kAhead) {
        Insert(staged_[stagedNext_]);
        staged_[stagedNext_] = entry;
        stagedNext_ = (stagedNext_ + 1) % kAhead;
        return;
    }
    // Fewer than eight are staged: the entry goes into the next free ring position.
    staged_[(stagedNext_ + stagedCount_) % kAhead] = entry;
    ++stagedCount_;
}

void AddressIndex::Finish() {
    // Inserts the remaining staged entries oldest first, leaving the ring empty.
    for (; stagedCount_ > 0; --stagedCount_) {
        Insert(staged_[stagedNext_]);
        stagedNext_ = (stagedNext_ + 1) % kAhead;
    }
}

const std::string_view* AddressIndex::Find(std::string_view address) const {
    // With no slots there is no mask to probe with, so the empty table answers at once.
    if (slots_.empty()) return nullptr;
    const std::uint64_t hash = std::hash<std::string_view>{}(address);
    const std::uint64_t slot = slots_[SlotOf(hash, address)];
    // The pointer points into entries_ and is invalidated by any later insert that makes the
    // vector reallocate.
    return slot == 0 ? nullptr : &entries_[(slot & kNumberMask) - 1].file;
}

void AddressIndex::Clear() {
    // Emptying slots_ makes the next insert grow the table from 16 slots. Staged entries are
    // discarded, not inserted.
    slots_.clear();
    entries_.clear();
    stagedCount_ = 0;
}

}  // namespace vantrel::download
