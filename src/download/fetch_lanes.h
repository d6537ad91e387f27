#pragma once

// When the fetches of a run start and where they run. With one fetch at a time the run fetches
// each picture on its own thread after the user's delay, one after another. With more, up to
// that many fetches are in flight at once, never more than the per-host number to one host; the
// delay then separates the starts of two fetches to the same host. Turns are given in the order
// they are asked for. A fetch on the transfer engine only takes a turn and gives it back when it
// ends (GiveBackTurn); a fetch function of the run's settings runs on a lane thread of its own.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace vantrel::download {

class CancelSignal;

inline constexpr int kMostFetchesAtOnce = 32;

// How many fetches a run keeps in flight, as the options say; read when a run starts.
struct Parallelism {
    int total = 1;    // at once in all; 1: one after another, as the run always did
    int perHost = 2;  // at once to one host, when total is more than 1
};

// Within 1..kMostFetchesAtOnce each, and a per-host number no larger than the total.
Parallelism Clamped(Parallelism asked);

class FetchLanes {
  public:
    FetchLanes(Parallelism parallelism, CancelSignal& cancel);
    // Waits for every fetch started (Finish).
    ~FetchLanes();
    FetchLanes(const FetchLanes&) = delete;
    FetchLanes& operator=(const FetchLanes&) = delete;

    // Waits until a fetch to `host` may start and takes the turn; false once the run is
    // cancelled. One at a time: waits delayMs first. More: waits for a free lane, for the host to
    // have fewer than its number in flight, and until delayMs have passed since the last start to
    // that host.
    bool WaitForTurn(const std::string& host, long long delayMs);
    // Runs `fetch` in the turn taken for `host`: on the calling thread when one at a time,
    // otherwise on a lane. The turn is given back when `fetch` returns.
    void Start(const std::string& host, std::function<void()> fetch);
    // Gives back the turn taken for `host` by a fetch that ran elsewhere (on the transfer
    // engine). Safe from any thread.
    void GiveBackTurn(const std::string& host);
    // Waits for every fetch started to return; no fetch may start afterwards.
    void Finish();
    // Waits until no fetch is in flight; fetches may start again afterwards.
    void WaitUntilIdle();

    bool Parallel() const { return limits_.total > 1; }

  private:
    using Clock = std::chrono::steady_clock;
    struct Job {
        std::string host;
        std::function<void()> fetch;
    };

    void Lane();

    const Parallelism limits_;
    CancelSignal& cancel_;

    std::mutex mutex_;
    std::condition_variable changed_;  // a turn was given back, a job came, or closing began
    int inFlight_ = 0;
    std::map<std::string, int> perHost_;
    std::map<std::string, Clock::time_point> lastStart_;
    std::deque<Job> jobs_;
    int idleLanes_ = 0;
    bool closing_ = false;
    std::vector<std::thread> lanes_;
    int waker_ = 0;  // wakes the waits for a turn on a cancel
};

}  // namespace vantrel::download
