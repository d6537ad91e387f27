/*
 * Turns each picture outcome into a fixed phrase for the log, one case per value of the
 * enumeration, so a report can say why a picture was or was not saved.
 */
#include "download/outcome.h"

namespace vantrel::download {

std::string_view OutcomeText(PictureOutcome outcome) {
    // The switch has no default, so a compiler can warn when a new outcome gets no case.
    switch (outcome) {
        case PictureOutcome::Saved:
            return "saved";
        case PictureOutcome::AlreadySaved:
            return "saved before (in the download history)";
        case PictureOutcome::FolderFailed:
            return "the host folder could not be created";
        case PictureOutcome::FetchFailed:
            return "no response (time limit, connection failure or cancel)";
        case PictureOutcome::BadStatus:
            return "the response is no success (status outside 200-299)";
        case PictureOutcome::Incomplete:
            return "the body does not match its Content-Length";
        case PictureOutcome::EmptyBody:
            return "the response has no body";
        case PictureOutcome::WebPage:
            return "a web page came instead of a picture";
        case PictureOutcome::WriteFailed:
            return "the file could not be written";
    }
    // Reached only for a value outside the named outcomes, such as an integer cast to the
    // enumeration.
    return "unknown";
}

}  // namespace vantrel::download
