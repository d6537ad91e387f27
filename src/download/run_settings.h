#pragma once

// What a download run is given when it starts: one snapshot of the owner's settings and of the
// user's choices, taken once when the run is started. Only the delay before each fetch and the
// page shown are read afresh for every record, from the window (DownloadWindow).

#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "download/fetch.h"
#include "download/fetch_lanes.h"
#include "download/history.h"
#include "download/picture_request.h"

namespace vantrel::download {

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

using FetchFunction = std::function<std::string(std::string_view url, const FetchOptions& options)>;

struct RunSettings {
    std::string root;          // the download root (ChooseDownloadRoot, or the one chosen)
    int timeLimitSeconds = 0;  // per picture; 0 means the fetch's default of 90
    FetchFunction fetch;       // empty: the transfer engine
    // Where RunChoices::skipSaved looks and writes; none: the choice does nothing.
    std::shared_ptr<DownloadHistory> history = nullptr;
    // The first wait before a retry; later ones double it.
    std::chrono::milliseconds retryUnit{1000};
    // The Referer and agent of the pictures' requests; the plain request by default.
    RequestIdentity identity = {};
    // Each picture is synced to the disk before it takes its name. Only a benchmark of what that
    // costs turns it off.
    bool syncWrites = true;
    RunChoices choices = {};
    // How many fetches are in flight at once, in all and to one host; one after another by
    // default.
    Parallelism parallelism = {};
};

}  // namespace vantrel::download
