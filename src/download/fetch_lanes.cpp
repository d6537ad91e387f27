#include "download/fetch_lanes.h"

#include <algorithm>
#include <system_error>

namespace vantrel::download {

Parallelism Clamped(Parallelism asked) {
    Parallelism p;
    p.total = std::clamp(asked.total, 1, kMostFetchesAtOnce);
    p.perHost = std::clamp(asked.perHost, 1, p.total);
    return p;
}

FetchThreads::~FetchThreads() {
    Finish();
}

void FetchThreads::Run(std::function<void()> job) {
    {
        std::lock_guard lock(mutex_);
        jobs_.push_back(std::move(job));
        // An idle thread that has not woken yet for an earlier job is no thread for this one.
        if (static_cast<int>(jobs_.size()) <= idle_ || static_cast<int>(threads_.size()) >= most_) {
            changed_.notify_one();
            return;
        }
        try {
            threads_.emplace_back([this] { Loop(); });
            return;
        } catch (const std::system_error&) {
            // No thread to give: those already there take the job, or it runs here.
            if (!threads_.empty()) {
                changed_.notify_one();
                return;
            }
            job = std::move(jobs_.back());
            jobs_.pop_back();
        }
    }
    job();
}

void FetchThreads::Finish() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    changed_.notify_all();
    for (std::thread& thread : threads_) {
        if (thread.joinable()) thread.join();
    }
}

void FetchThreads::Loop() {
    std::unique_lock lock(mutex_);
    for (;;) {
        ++idle_;
        changed_.wait(lock, [this] { return !jobs_.empty() || closing_; });
        --idle_;
        if (jobs_.empty()) return;
        std::function<void()> job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        job();
        job = nullptr;  // what the job held goes before the next one
        lock.lock();
    }
}

}  // namespace vantrel::download
