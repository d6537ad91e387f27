#pragma once

// The download of every picture of the list, on worker threads of its own.
//
// A run takes the number of records N when it starts and walks positions 1..N. For each record it
// resolves the address against the page shown, creates the host folder, waits the delay the user
// set, fetches the picture and writes it. Only a complete 2xx response with a body that is not a
// web page becomes a file, written under a temporary name and renamed, and only then is the record
// marked downloaded: a failed picture leaves any older file as it was and stays pending for the
// next run. A run starts by removing the temporaries that killed runs left under the root.
//
// With the option of more fetches at once (FetchParallelism), the run still walks the records in
// list order and handles each one so, but starts the next fetch while earlier ones are still in
// flight (see fetch_lanes.h); the records then finish in the order their fetches end.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "download/fetch.h"
#include "download/fetch_lanes.h"
#include "download/history.h"
#include "download/picture_request.h"
#include "download/sniff.h"
#include "pictures/picture_list.h"

namespace vantrel::download {

// What a run needs of the window. Every call comes from a thread of a run, never the GUI thread,
// and calls from several runs may come at once. Reads must answer from values the window keeps
// current (never by waiting on the GUI thread: that thread may be joining the runs while the
// program closes); writes are posted to the GUI thread and return at once. Within one run the
// calls come in order: show, maximum, positions 1..N (the count of records finished, each after
// the report of its picture), hide, finished, open, refresh.
struct PictureReport;
struct RunReport;

// The user's choices beyond the plain behaviour, read once when a run starts.
struct RunChoices {
    bool extensionFromContent = false;  // the file's extension from the picture's bytes
    // Pictures whose address the history holds, with their file still there, are marked
    // downloaded without a fetch; every picture saved goes into the history.
    bool skipSaved = false;
    // How often a failed picture is tried again within the run (see retry.h for which failures
    // and when).
    int retries = 0;
    // The time limit counts only the time in which no byte arrives (FetchOptions::limitOnlyStalls).
    bool limitOnlyStalls = false;
    // The file name template (name_template.h); empty: <caption><position>.jpg.
    std::string nameTemplate = {};
    // Every saved picture is marked with where it came from (origin_marks.h).
    bool recordOrigin = false;
};

class DownloadWindow {
  public:
    virtual ~DownloadWindow() = default;
    virtual std::int64_t DelayMs() = 0;            // the wait before each fetch; 0 or less: none
    virtual std::string CurrentPageAddress() = 0;  // address of the page the current tab shows
    virtual void ShowProgress() = 0;               // the run's progress
    virtual void SetProgressMaximum(std::size_t maximum) = 0;
    virtual void SetProgressPosition(std::size_t position) = 0;
    virtual void HideProgress() = 0;
    virtual void OpenFolder(const std::string& path) = 0;  // in the desktop's file manager
    virtual void RefreshPictureView() = 0;                 // rebuilds the checklist and label
    // What became of one picture, for a log; a run that is cancelled reports nothing more.
    virtual void ReportPicture(const PictureReport& /*report*/) {}
    virtual RunChoices Choices() { return {}; }
    // The counts of a run that was not cancelled, after HideProgress.
    virtual void RunFinished(const RunReport& /*report*/) {}
    // How many fetches a run keeps in flight; read once when a run starts. One at a time unless
    // the window says otherwise.
    virtual Parallelism FetchParallelism() { return {}; }
};

using FetchFunction = std::function<std::string(std::string_view url, const FetchOptions& options)>;

struct DownloadSettings {
    std::string root;          // the download root, chosen once at start (ChooseDownloadRoot)
    int timeLimitSeconds = 0;  // per picture; 0 means the fetch's default of 90
    FetchFunction fetch;       // empty: FetchWithTimeLimit
    // Where RunChoices::skipSaved looks and writes; none: the choice does nothing.
    std::shared_ptr<DownloadHistory> history = nullptr;
    // The first wait before a retry; later ones double it.
    std::chrono::milliseconds retryUnit{1000};
    // Read before every picture, from the run's thread; empty: the plain request.
    std::function<RequestIdentity()> identity = {};
    // Each picture is synced to the disk before it takes its name. Only a benchmark of what that
    // costs turns it off.
    bool syncWrites = true;
};

// Shared by every run of one owner. Once set it stays set: delays end at once and fetches under
// way are abandoned through FetchOptions::cancel. A run tells the window what it did through
// Tell, so that once Cancel has returned no call to the window is under way or still to come,
// however many fetches were in flight when it came (the window may be going away).
class CancelSignal {
  public:
    void Cancel();
    bool Cancelled() const { return flag_.load(std::memory_order_acquire); }
    // Runs `call` unless cancelled; Cancel waits for a call under way. The calls must not wait
    // for the thread that cancels.
    template <class Call>
    bool Tell(Call&& call) const {
        std::lock_guard<std::recursive_mutex> lock(telling_);
        if (Cancelled()) return false;
        call();
        return true;
    }
    // Waits up to `duration`; false when cancelled before or during the wait.
    bool WaitFor(std::chrono::milliseconds duration);
    const std::atomic<bool>* Flag() const { return &flag_; }

  private:
    std::atomic<bool> flag_{false};
    mutable std::recursive_mutex telling_;
    std::mutex mutex_;
    std::condition_variable wake_;
};

enum class PictureOutcome {
    Saved,
    AlreadySaved,  // the history holds the address and its file is there; nothing was fetched
    FolderFailed,  // the host folder could not be created; nothing was fetched
    FetchFailed,   // no response, time limit passed, or cancelled
    BadStatus,     // a response outside 200-299 (an error page is no picture)
    Incomplete,    // the body is shorter or longer than the Content-Length announced
    EmptyBody,     // a 2xx with no bytes (200 with nothing, 204): no picture
    WebPage,       // an HTML page (a login or hotlink page sent instead of the picture)
    WriteFailed,   // the file could not be written, or the host folder is a symbolic link
};

// Why a picture was not saved, in words for a log ("saved" for Saved).
std::string_view OutcomeText(PictureOutcome outcome);
// Why a picture was not saved, in short words for the user ("HTTP 404", "超时或连接失败"...);
// empty for a saved one.
std::string FailureText(const PictureReport& report);

struct PictureReport {
    std::size_t position = 0;
    std::string address;        // as fetched: resolved against the page shown
    std::string recordAddress;  // as the record holds it
    // The file written, or found holding the same bytes (or that would have been); empty without a
    // folder.
    std::string path;
    PictureOutcome outcome = PictureOutcome::FolderFailed;
    int status = 0;                        // of the last response; 0 when none came
    std::size_t bytes = 0;                 // body bytes received, also when they were discarded
    std::chrono::milliseconds elapsed{0};  // the fetch alone, without the delay before it
    std::string responseHeaders;           // raw, as received; empty when no response came
};

struct RunReport {
    std::size_t planned = 0;    // N, the number of records when the run started
    std::size_t processed = 0;  // positions walked; less than N when records were deleted
    std::size_t saved = 0;
    std::size_t failed = 0;
    bool cancelled = false;
    std::string lastFolder;  // the folder opened at the end; empty when no folder was used
};

// The status code of the last response in raw headers ("HTTP/1.1 404 Not Found" gives 404); 0 when
// there is none. Redirects leave several blocks; the last one describes the body.
int ResponseStatus(std::string_view rawHeaders);

// One whole run over the list, on the calling thread (and its lanes, when fetches run in
// parallel); the files are written by a helper thread of the run while the next picture is
// fetched. Returns early, without touching the window again, once `cancel` is set.
RunReport DownloadAllPictures(pictures::PictureList& list, DownloadWindow& window,
                              const DownloadSettings& settings, CancelSignal& cancel);

// Owns the runs started from the window. Runs may overlap. Destroying the owner cancels every run
// and joins its thread; no run waits out a delay or a fetch first.
class DownloadManager {
  public:
    DownloadManager(pictures::PictureList& list, DownloadWindow& window, DownloadSettings settings);
    ~DownloadManager();
    DownloadManager(const DownloadManager&) = delete;
    DownloadManager& operator=(const DownloadManager&) = delete;

    // Starts a run on a new thread and returns at once; false when none could be started (the
    // owner is closing, or the system has no thread to give). A non-empty `root` replaces the
    // settings' root for this run.
    bool StartDownload(std::string root = {});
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
    const DownloadSettings settings_;
    CancelSignal cancel_;
    mutable std::mutex mutex_;
    std::list<std::unique_ptr<Run>> runs_;
    std::vector<RunReport> reports_;
};

}  // namespace vantrel::download
