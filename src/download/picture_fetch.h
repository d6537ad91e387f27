#pragma once

// The fetch of one picture and the verdict on what came: the request the record asks for, the
// body streamed into a temporary beside the picture's name, and whether that is the picture
// (a complete success with a body that is not a web page) or why not.

#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "download/cancel_signal.h"
#include "download/local_path.h"
#include "download/outcome.h"
#include "download/run_settings.h"
#include "text/atomic_file.h"

namespace vantrel::download {

// What a fetch brought: Saved means a complete 2xx body, in a temporary file still to be named.
struct FetchedPicture {
    PictureOutcome outcome = PictureOutcome::FetchFailed;
    text::PendingFile file;
    std::string head;  // the body's first bytes
    // For the report.
    int status = 0;
    std::size_t received = 0;
    std::chrono::milliseconds elapsed{0};
    std::string headers;
};

// One fetch of a picture, planned: what it asks for and where its body goes (picture_fetch.cpp).
struct FetchPlan;

// The fetch of `url` for a picture to be named `fileName` in `folder`, with the record's extra
// request lines. A part of the picture that an earlier fetch for the record (of `recordAddress`)
// left is continued (kept_part.h), unless the caller knows that none can be there.
std::shared_ptr<FetchPlan> PlanFetch(std::string_view url, const RunSettings& settings,
                                     const CancelSignal& cancel, std::string extraHeaders,
                                     const FolderResult& folder, const std::string& fileName,
                                     std::string_view recordAddress, bool mayHavePart = true);
// The fetch on the calling thread: through the settings' fetch function, or the engine.
FetchedPicture FetchHere(FetchPlan& plan, const RunSettings& settings, const CancelSignal& cancel);
// The fetch on the engine, `then` called on the engine's thread when it ends.
void FetchOnEngine(std::shared_ptr<FetchPlan> plan, const CancelSignal& cancel,
                   std::function<void(FetchedPicture)> then);

// The status code of the last response in raw headers ("HTTP/1.1 404 Not Found" gives 404); 0 when
// there is none. Redirects leave several blocks; the last one describes the body.
int ResponseStatus(std::string_view rawHeaders);

}  // namespace vantrel::download
