#pragma once

#include <atomic>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/cancel_signal.h"
#include "download/outcome.h"
#include "download/run.h"
#include "download/run_settings.h"
#include "pictures/picture_list.h"

namespace vantrel::download {

// Owns the runs started from the window. Runs may overlap. Destroying the owner cancels every run
// and joins its thread; no run waits out a delay or a fetch first.
class DownloadManager {
  public:
    DownloadManager(pictures::PictureList& list, DownloadWindow& window, RunSettings settings);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Starts a run on a new thread and returns at once; false when none could be started (the
    // owner is closing, or the system has no thread to give). The run takes `settings`, or those
    // the owner was made with.
    bool StartDownload();
    bool StartDownload(RunSettings settings);
    // Those the owner was made with, for a caller that makes a run's from them.
    const RunSettings& Settings() const { return settings_; }
    // Stops every run under way; later StartDownload calls start nothing.
    void CancelAll();
    // Joins every run started so far and hands back the reports of the runs that ended.
    std::vector<RunReport> WaitForRuns();
    std::size_t RunningCount() const;

  private:
    struct Run {
        std::thread thread;
        std::atomic<bool> finished{false};
        RunReport report;
    };
    void ReapFinished();  // with mutex_ held

    pictures::PictureList& list_;
    DownloadWindow& window_;
    const RunSettings settings_;
    CancelSignal cancel_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Run>> runs_;
    std::vector<RunReport> reports_;
};

}  // namespace vantrel::download
