/*
 * Runs probes on worker threads that all wait on one condition variable. Add queues jobs and
 * starts workers up to the total limit. Each worker takes the first job NextJob allows, runs the
 * probe with the lock released, and reports through done_ unless its cancel generation was set.
 * The counters (inFlight_, perHost_, idleWorkers_) change only under mutex_, and each change
 * notifies changed_ so that waiting workers and WaitIdle look again.
 */
#include "download/probe_runner.h"

#include <utility>

#include "http/engine.h"
#include "http/url.h"

namespace vantrel::download {

ProbeRunner::ProbeRunner(Done done, Probe probe)
    : done_(std::move(done)),
      probe_(probe ? std::move(probe) : Probe(ProbePicture)),
      cancel_(std::make_shared<std::atomic<bool>>(false)) {}

ProbeRunner::~ProbeRunner() {
    {
        std::lock_guard lock(mutex_);
        // Set under the lock so that a worker waking from changed_ sees closing_ and returns
        // before it takes a job; the cancel flag and WakeEngine end the probes in flight, so the
        // joins below need not wait out their full time.
        closing_ = true;
        jobs_.clear();
        cancel_->store(true);
        changed_.notify_all();
    }
    http::WakeEngine();
    for (std::thread& worker : workers_) worker.join();
}

void ProbeRunner::SetLimits(Parallelism limits) {
    limits = Clamped(limits);
    std::lock_guard lock(mutex_);
    limits_ = limits;
    changed_.notify_all();
}

void ProbeRunner::SetTimeLimit(int seconds) {
    std::lock_guard lock(mutex_);
    timeLimit_ = seconds;
}

void ProbeRunner::Add(std::vector<ProbeJob> jobs) {
    if (jobs.empty()) return;
    std::lock_guard lock(mutex_);
    if (closing_) return;
    for (ProbeJob& job : jobs) jobs_.push_back(std::move(job));
    // A worker for every probe that may run at once, started as they are first needed.
    const std::size_t wanted = static_cast<std::size_t>(limits_.total);
    // A worker starts only while fewer workers wait idle than jobs wait: with total 4, no workers
    // and 2 jobs added, the loop stops at two, because idleWorkers_ then equals the jobs waiting.
    while (workers_.size() < wanted && idleWorkers_ < static_cast<int>(jobs_.size())) {
        workers_.emplace_back([this] { Worker(); });
        ++idleWorkers_;
    }
    changed_.notify_all();
}

void ProbeRunner::Cancel() {
    std::lock_guard lock(mutex_);
    jobs_.clear();
    cancel_->store(true);
    // The old flag stays set for the probes still holding it, and their results are dropped; jobs
    // started later watch the fresh flag.
    cancel_ = std::make_shared<std::atomic<bool>>(false);
    changed_.notify_all();
    // The probes in flight are transfers of the engine: it ends them now, not at its next look.
    http::WakeEngine();
}

std::size_t ProbeRunner::Outstanding() const {
    std::lock_guard lock(mutex_);
    return jobs_.size() + static_cast<std::size_t>(inFlight_);
}

void ProbeRunner::WaitIdle() {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [this] { return jobs_.empty() && inFlight_ == 0; });
}

std::size_t ProbeRunner::NextJob() const {
    if (inFlight_ >= limits_.total) return jobs_.size();
    // With one at a time the per-host number does not apply, as in a download.
    const int perHost = limits_.total > 1 ? limits_.perHost : 1;
    for (std::size_t k = 0; k < jobs_.size(); ++k) {
        const auto found = perHost_.find(http::UrlHost(jobs_[k].url));
        if (found == perHost_.end() || found->second < perHost) return k;
    }
    return jobs_.size();
}

void ProbeRunner::Worker() {
    std::unique_lock lock(mutex_);
    for (;;) {
        std::size_t next = jobs_.size();
        changed_.wait(lock, [&] {
            next = NextJob();
            return closing_ || next < jobs_.size();
        });
        if (closing_) return;
        --idleWorkers_;
        ProbeJob job = std::move(jobs_[next]);
        jobs_.erase(jobs_.begin() + static_cast<std::ptrdiff_t>(next));
        const std::string host = http::UrlHost(job.url);
        ++inFlight_;
        ++perHost_[host];
        // Copied under the lock, so a Cancel during the probe still reaches the generation this
        // probe started in.
        const std::shared_ptr<std::atomic<bool>> cancel = cancel_;
        ProbeOptions options;
        options.extraHeaders = job.headers;
        options.timeLimit = timeLimit_;
        options.cancel = cancel.get();
        lock.unlock();

        const ProbeResult result = probe_(job.url, options);
        if (!cancel->load() && done_) done_(job, result);

        lock.lock();
        --inFlight_;
        if (--perHost_[host] == 0) perHost_.erase(host);
        ++idleWorkers_;
        changed_.notify_all();
    }
}

}  // namespace vantrel::download
