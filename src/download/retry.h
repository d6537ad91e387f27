#pragma once

// Trying failed pictures again within a run. A failed picture waits in a queue ordered by the
// time it is due, not in a fetch slot, so the pictures still to come go on meanwhile.

#include <chrono>
#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::download {

// The longest wait before a try, whatever the server asks for.
constexpr std::chrono::seconds kLongestRetryWait{60};

// Whether a failed fetch may succeed later: no response, a cut body, or a status other than the
// final ones (404 Not Found, 410 Gone) and the other client errors.
bool IsWorthRetrying(int status, bool responded);

// The wait before try number `retry` (1 for the first retry): 1, 2, 4 ... units, at most 60 s; on
// 429 and 503 a Retry-After in the raw headers counts instead when it is longer.
std::chrono::milliseconds RetryWait(int retry, int status, std::string_view rawHeaders,
                                    std::chrono::milliseconds unit = std::chrono::seconds(1));

// The Retry-After of the last response in seconds: a number of seconds, or the time until the
// date it names from the response's Date, else from `now` (rounded up, 0 for a date gone by, at
// most kLongestRetryWait); empty when absent or neither.
std::optional<long long> RetryAfterSeconds(
    std::string_view rawHeaders,
    std::chrono::system_clock::time_point now = std::chrono::system_clock::now());

// Pictures waiting for another try, each with its due time.
template <class Entry>
class RetryQueue {
  public:
    using Clock = std::chrono::steady_clock;

    void Add(Entry entry, Clock::time_point due) { waiting_.push_back({due, std::move(entry)}); }
    bool Empty() const { return waiting_.empty(); }
    // The earliest due time; only when not empty.
    Clock::time_point NextDue() const {
        Clock::time_point next = waiting_.front().due;
        for (const Waiting& w : waiting_) next = std::min(next, w.due);
        return next;
    }
    // The earliest entry due by `now`, taken out of the queue; entries due at the same time
    // come in the order they were added.
    std::optional<Entry> TakeDue(Clock::time_point now) {
        const std::size_t best = EarliestDue(now);
        if (best == waiting_.size()) return std::nullopt;
        Entry entry = std::move(waiting_[best].entry);
        waiting_.erase(waiting_.begin() + static_cast<std::ptrdiff_t>(best));
        return entry;
    }
    // The entry TakeDue would take now, left in the queue; null when none is due.
    const Entry* PeekDue(Clock::time_point now) const {
        const std::size_t best = EarliestDue(now);
        return best == waiting_.size() ? nullptr : &waiting_[best].entry;
    }
    // Every entry that `match` picks is due no sooner than `at`.
    template <class Match>
    void DueNoSooner(Clock::time_point at, Match match) {
        for (Waiting& w : waiting_) {
            if (match(w.entry) && w.due < at) w.due = at;
        }
    }

  private:
    struct Waiting {
        Clock::time_point due;
        Entry entry;
    };
    std::size_t EarliestDue(Clock::time_point now) const {
        std::size_t best = waiting_.size();
        for (std::size_t i = 0; i < waiting_.size(); ++i) {
            if (waiting_[i].due <= now &&
                (best == waiting_.size() || waiting_[i].due < waiting_[best].due))
                best = i;
        }
        return best;
    }
    std::vector<Waiting> waiting_;  // few at a time: a linear search is enough
};

}  // namespace vantrel::download
