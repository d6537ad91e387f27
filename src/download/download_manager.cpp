/*
 * Starts download runs on their own threads and keeps them until they are joined. All runs share
 * one CancelSignal. StartDownload and ReapFinished touch the run list only under mutex_, and
 * reports of reaped runs wait in reports_ until WaitForRuns returns them.
 */
#include "download/download_manager.h"

#include <algorithm>
#include <system_error>
#include <utility>

namespace vantrel::download {

DownloadManager::DownloadManager(pictures::PictureList& list, DownloadWindow& window,
                                 RunSettings settings)
    : list_(list), window_(window), settings_(std::move(settings)) {}

DownloadManager::~DownloadManager() {
    // Cancel before joining, so the join does not wait for each run to finish its list.
    CancelAll();
    WaitForRuns();
}

bool DownloadManager::StartDownload() {
    return StartDownload(settings_);
}

bool DownloadManager::StartDownload(RunSettings settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    if (cancel_.Cancelled()) return false;
    auto run = std::make_unique<Run>();
    // The Run stays put while its unique_ptr is held in runs_, and it outlives its thread, which
    // is joined before the Run is freed.
    Run* raw = run.get();
    try {
        raw->thread = std::thread([this, raw, settings = std::move(settings)] {
            raw->report = DownloadAllPictures(list_, window_, settings, cancel_);
            raw->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    runs_.push_back(std::move(run));
    return true;
}

void DownloadManager::CancelAll() {
    cancel_.Cancel();
}

std::vector<RunReport> DownloadManager::WaitForRuns() {
    std::list<std::unique_ptr<Run>> runs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Joins happen outside the lock; a run started after this swap is left for a later call.
        runs.swap(runs_);
    }
    std::vector<RunReport> reports;
    for (auto& run : runs) {
        run->thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    // Reports reaped earlier come first, then those joined here in start order.
    reports.swap(reports_);
    for (auto& run : runs) reports.push_back(std::move(run->report));
    return reports;
}

std::size_t DownloadManager::RunningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(runs_.begin(), runs_.end(), [](const auto& run) {
        return !run->finished.load(std::memory_order_acquire);
    }));
}

void DownloadManager::ReapFinished() {
    for (auto it = runs_.begin(); it != runs_.end();) {
        // Set as the thread's last step, so this join barely waits.
        if ((*it)->finished.load(std::memory_order_acquire)) {
            (*it)->thread.join();
            reports_.push_back(std::move((*it)->report));
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vantrel::download
