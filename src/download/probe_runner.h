#pragma once

// Probes (picture_probe.h) in the background, with the download's limits: at most `total` at
// once and at most `perHost` to one host. Probes are taken in the order they were added, except
// that one whose host is at its limit lets later ones to other hosts go first. Cancel drops what
// waits and ends what is in flight promptly; nothing ever waits on the caller's thread but the
// destructor, which cancels and joins.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/fetch_lanes.h"
#include "download/picture_probe.h"

namespace vantrel::download {

struct ProbeJob {
    std::string address;  // the record's address, as the list holds it
    std::string url;      // what is asked for: the address resolved
    std::string headers;  // the record's request header lines (PictureRequestHeaders)
};

class ProbeRunner {
  public:
    // Called on a probe's thread for every probe that was not cancelled; it must only hand the
    // facts on (post them to the GUI thread).
    using Done = std::function<void(const ProbeJob& job, const ProbeResult& result)>;
    // Stands in for ProbePicture (tests, benchmarks).
    using Probe = std::function<ProbeResult(std::string_view url, const ProbeOptions& options)>;

    explicit ProbeRunner(Done done, Probe probe = {});
    ~ProbeRunner();
    ProbeRunner(const ProbeRunner&) = delete;
    ProbeRunner& operator=(const ProbeRunner&) = delete;

    // Read when a probe starts, so a change applies to the next one.
    void SetLimits(Parallelism limits);
    void SetTimeLimit(int seconds);

    void Add(std::vector<ProbeJob> jobs);
    // Drops every probe that waits and ends those in flight; their results are not reported.
    void Cancel();
    // Waiting and in flight.
    std::size_t Outstanding() const;
    // Blocks until nothing waits or runs (tests and benchmarks).
    void WaitIdle();

  private:
    struct Running;
    void Worker();
    // The index of the first waiting job whose host has room; jobs_.size() when none.
    std::size_t NextJob() const;

    Done done_;
    Probe probe_;
    mutable std::mutex mutex_;
    std::condition_variable changed_;
    std::deque<ProbeJob> jobs_;
    std::map<std::string, int> perHost_;
    int inFlight_ = 0;
    Parallelism limits_;
    int timeLimit_ = 0;
    // Each probe in flight watches the flag of its generation; Cancel sets it and starts a new one.
    std::shared_ptr<std::atomic<bool>> cancel_;
    bool closing_ = false;
    int idleWorkers_ = 0;
    std::vector<std::thread> workers_;
};

}  // namespace vantrel::download
