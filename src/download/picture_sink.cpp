/*
 * Streams one picture's body into a staged file, holding back the first kSniffBytes until they can
 * be judged. Take gathers the head, then Open decides once whether the body is a web page or goes
 * to the file; End handles a body shorter than the head. Continue resumes an open file from an
 * earlier fetch.
 */
#include "download/picture_sink.h"

#include <utility>

#include "download/sniff.h"

namespace vantrel::download {

PictureSink::PictureSink(FolderResult folder, std::string fileName)
    : folder_(std::move(folder)), fileName_(std::move(fileName)) {}

bool PictureSink::Take(std::string_view piece, std::string_view contentType) {
    bytes_ += piece.size();
    // Bytes are counted before this check, so Bytes() includes pieces that come after a refusal.
    if (webPage_ || writeFailed_) return false;
    if (!opened_) {
        // The part of the piece beyond the head's room is not lost; it goes into the first write
        // together with the head.
        const std::size_t room = kSniffBytes - head_.size();
        head_.append(piece.substr(0, room));
        piece.remove_prefix(std::min(room, piece.size()));
        if (head_.size() < kSniffBytes) return true;
        // The head and the rest of this piece go to the file in one write.
        std::string first = head_;
        first.append(piece);
        return Open(contentType, first);
    }
    if (!piece.empty() && file_.Append(piece) != text::WriteStatus::Written) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

void PictureSink::Continue(text::PendingFile file, std::string head) {
    file_ = std::move(file);
    head_ = std::move(head);
    opened_ = true;
}

void PictureSink::End(std::string_view contentType) {
    // A body shorter than the head is written here; an empty body never opens a file.
    if (!opened_ && !webPage_ && !writeFailed_ && !head_.empty()) Open(contentType, head_);
}

bool PictureSink::Open(std::string_view contentType, std::string_view first) {
    opened_ = true;
    // Only the head is judged, even when first holds more bytes.
    if (IsWebPage(contentType, head_)) {
        webPage_ = true;
        return false;
    }
    if (StagePictureFile(folder_, fileName_, first, file_) != text::WriteStatus::Written) {
        writeFailed_ = true;
        return false;
    }
    return true;
}

}  // namespace vantrel::download
