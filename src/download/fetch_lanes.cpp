#include "download/fetch_lanes.h"

#include <algorithm>
#include <system_error>

#include "download/cancel_signal.h"

namespace vantrel::download {

namespace {}  // namespace

Parallelism Clamped(Parallelism asked) {
    Parallelism p;
    p.total = std::clamp(asked.total, 1, kMostFetchesAtOnce);
    p.perHost = std::clamp(asked.perHost, 1, p.total);
    return p;
}

FetchLanes::FetchLanes(Parallelism parallelism, CancelSignal& cancel)
    : limits_(Clamped(parallelism)), cancel_(cancel) {
    // Once every member is there: the cancel may come from another thread at any time.
    waker_ = cancel.AddWaker([this] {
        std::lock_guard lock(mutex_);
        changed_.notify_all();
    });
}

FetchLanes::~FetchLanes() {
    cancel_.RemoveWaker(waker_);
    Finish();
}

bool FetchLanes::WaitForTurn(const std::string& host, long long delayMs) {
    const auto delay = std::chrono::milliseconds(std::max(delayMs, 0LL));
    if (!Parallel()) {
        // The designed run: the delay before every fetch.
        return delay.count() <= 0 || cancel_.WaitFor(delay);
    }
    std::unique_lock lock(mutex_);
    for (;;) {
        if (cancel_.Cancelled()) return false;
        const auto now = Clock::now();
        const auto last = lastStart_.find(host);
        const auto readyAt = last == lastStart_.end() ? now : last->second + delay;
        const bool laneFree = inFlight_ < limits_.total && perHost_[host] < limits_.perHost;
        if (laneFree && now >= readyAt) {
            ++inFlight_;
            ++perHost_[host];
            lastStart_[host] = now;
            return true;
        }
        // A turn given back and a cancel both wake this wait.
        if (laneFree) {
            changed_.wait_until(lock, readyAt);
        } else {
            changed_.wait(lock);
        }
    }
}

void FetchLanes::Start(const std::string& host, std::function<void()> fetch) {
    if (!Parallel()) {
        fetch();
        return;
    }
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(Job{host, std::move(fetch)});
        // An idle lane that has not woken yet for an earlier job is no lane for this one.
        if (static_cast<int>(jobs_.size()) <= idleLanes_ ||
            static_cast<int>(lanes_.size()) >= limits_.total) {
            changed_.notify_all();
            return;
        }
        try {
            lanes_.emplace_back([this] { Lane(); });
            return;
        } catch (const std::system_error&) {
            // No thread to give: lanes already there take the job, or it runs here.
            if (!lanes_.empty()) {
                changed_.notify_all();
                return;
            }
            fetch = std::move(jobs_.back().fetch);
            jobs_.pop_back();
        }
    }
    fetch();
    GiveBackTurn(host);
}

void FetchLanes::Finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& lane : lanes_) {
        if (lane.joinable()) lane.join();
    }
}

void FetchLanes::WaitUntilIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return inFlight_ == 0; });
}

void FetchLanes::Lane() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idleLanes_;
        changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
        --idleLanes_;
        if (jobs_.empty()) return;
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        // The delay counts from when the fetch really starts: a lane that was slow to wake must
        // not bring the next start to the host closer.
        Clock::time_point& last = lastStart_[job.host];
        last = std::max(last, Clock::now());
        lock.unlock();
        job.fetch();
        job.fetch = nullptr;  // what the fetch held goes before the turn is given back
        lock.lock();
        --inFlight_;
        --perHost_[job.host];
        changed_.notify_all();
    }
}

void FetchLanes::GiveBackTurn(const std::string& host) {
    std::lock_guard lock(mutex_);
    --inFlight_;
    --perHost_[host];
    changed_.notify_all();
}

}  // namespace vantrel::download
