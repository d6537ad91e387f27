#pragma once

// How many fetches of a run are in flight at once, and the threads of a fetch function that
// blocks. The fetches of a run are transfers of the engine and need no thread; their turns are
// kept by the run on the engine's thread (run.cpp). Only a fetch function of the run's settings
// (tests, benchmarks) blocks its caller: it runs on a thread of FetchThreads.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace vantrel::download {

inline constexpr int kMostFetchesAtOnce = 32;

// How many fetches a run keeps in flight, as the options say; read when a run starts.
struct Parallelism {
    int total = 1;    // at once in all; 1: one after another, as the run always did
    int perHost = 2;  // at once to one host, when total is more than 1
};

// Within 1..kMostFetchesAtOnce each, and a per-host number no larger than the total.
Parallelism Clamped(Parallelism asked);

// Up to `most` threads that run the jobs given to them, in the order given; a thread is started
// only when no idle one is there to take a job.
class FetchThreads {
  public:
    explicit FetchThreads(int most) : most_(most) {}
    // Waits for every job given.
    ~FetchThreads();
    FetchThreads(const FetchThreads&) = delete;
    FetchThreads& operator=(const FetchThreads&) = delete;

    // Runs `job` on a thread of the pool; on the calling thread when none can be started.
    void Run(std::function<void()> job);
    // Waits for every job given to end; none may be given afterwards.
    void Finish();

  private:
    void Loop();

    const int most_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<std::function<void()>> jobs_;
    int idle_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

}  // namespace vantrel::download
