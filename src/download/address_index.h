#pragma once

// The history's look-up table: address -> file, both views into text the history keeps alive.
// A million entries are loaded at every start, so the table is flat: one array of slots (a hash
// tag and an entry number, probed linearly) and one array of entries appended in file order.
// A node-based map spends most of such a load on a cache miss per bucket and one allocation per
// entry; here an insert touches one slot and writes the entry array front to back.

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace vantrel::download {

class AddressIndex {
  public:
    // Makes room for about this many entries without regrowing.
    void Reserve(std::size_t entries);
    // Sets the file for the address (a later call for the same address replaces the file).
    void Set(std::string_view address, std::string_view file);
    // Set for a long run of entries, as when a file is read: each slot is fetched from memory a
    // few entries before it is written, so the cache misses overlap. Finish() completes the run;
    // Find and Set see staged entries only after it.
    void Stage(std::string_view address, std::string_view file);
    void Finish();
    // The file for the address, or nullptr.
    const std::string_view* Find(std::string_view address) const;
    std::size_t Size() const { return entries_.size(); }
    void Clear();

  private:
    struct Entry {
        std::uint64_t hash;
        std::string_view address;
        std::string_view file;
    };
    std::size_t SlotOf(std::uint64_t hash, std::string_view address) const;
    void Grow(std::size_t slots);
    void Insert(const Entry& entry);

    static constexpr std::size_t kAhead = 8;

    // 0: empty; otherwise the hash's upper half over the entry's number + 1.
    std::vector<std::uint64_t> slots_;
    std::vector<Entry> entries_;
    Entry staged_[kAhead];
    std::size_t stagedCount_ = 0;
    std::size_t stagedNext_ = 0;  // the oldest staged entry
};

}  // namespace vantrel::download
