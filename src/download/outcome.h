#pragma once

// What became of a picture, and of a whole run: the values a run hands to the window. Words for
// the user are the window's to make; the words here are for the log.

#include <chrono>
#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::download {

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

}  // namespace vantrel::download
