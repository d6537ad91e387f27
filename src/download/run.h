#pragma once

// The download of every picture of the list, on the thread that calls it.
//
// A run takes the number of records N when it starts and walks positions 1..N. For each record it
// resolves the address against the page shown, creates the host folder, waits the delay the user
// set, fetches the picture into a temporary beside its name and has it written. Only a complete
// 2xx response with a body that is not a web page becomes a file, synced and renamed, and only
// then is the record marked downloaded: a failed picture leaves any older file as it was and
// stays pending for the next run. A run starts by removing the temporaries that killed runs left
// under the root.
//
// The walk through the records runs on the transfer engine's thread (http/engine.h): each
// record's fetch is a transfer of the engine, the delay before a fetch and the wait before a
// retry are timers of the engine's loop, and the end of a fetch starts what may start next. With
// the option of more fetches at once the run still walks the records in list
// order and handles each one so, but starts the next fetch while earlier ones are in flight, up
// to the number at once in all and per host (RunSettings::parallelism); the records then finish in
// the order their fetches end.

#include <cstddef>
#include <cstdint>
#include <string>

#include "download/cancel_signal.h"
#include "download/outcome.h"
#include "download/run_settings.h"
#include "pictures/picture_list.h"

namespace vantrel::download {

// What a run needs of the window. Every call comes from a thread of a run or from the transfer
// engine's thread, never the GUI thread, and calls from several runs may come at once. Reads must
// answer from values the window keeps current (never by waiting on the GUI thread: that thread may
// be joining the runs while the program closes); writes are posted to the GUI thread and return at
// once. Within one run the calls come in order: show, maximum, positions 1..N (the count of records
// finished, each after the report of its picture), hide, finished, open, refresh.
struct PictureReport;
struct RunReport;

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
    // The counts of a run that was not cancelled, after HideProgress.
    virtual void RunFinished(const RunReport& /*report*/) {}
};

// One whole run over the list, waited for on the calling thread: the walk on the engine's thread,
// the files synced and renamed by the run's writer thread while the next pictures are fetched.
// Returns early, without touching the window again, once `cancel` is set.
RunReport DownloadAllPictures(pictures::PictureList& list, DownloadWindow& window,
                              const RunSettings& settings, CancelSignal& cancel);

}  // namespace vantrel::download
