#pragma once

// Where the body of one picture goes while it arrives: straight into a temporary file in the
// picture's host folder (the one that is later synced and given the picture's name), never
// gathered in memory. The first bytes wait until they show whether the answer is a web page
// sent in place of the picture; such a page is refused at once and never reaches the disk.

#include <cstdint>
#include <string>
#include <string_view>

#include "download/local_path.h"
#include "text/atomic_file.h"

namespace vantrel::download {

class PictureSink {
  public:
    PictureSink(FolderResult folder, std::string fileName);

    // A piece of a success's body under its media type; false when the rest is not wanted (a web
    // page came, or the file could not be written).
    bool Take(std::string_view piece, std::string_view contentType);
    // The body to come continues a part kept from an earlier fetch (its file and first bytes).
    void Continue(text::PendingFile file, std::string head);
    // The body has ended whole: what still waits goes to the file.
    void End(std::string_view contentType);

    std::uint64_t Bytes() const { return bytes_; }
    bool WebPage() const { return webPage_; }
    bool WriteFailed() const { return writeFailed_; }
    // The first bytes of the body (up to kSniffBytes), to tell the picture's kind.
    const std::string& Head() const { return head_; }
    // The temporary holding the whole body, once End found it a picture.
    text::PendingFile TakeFile() { return std::move(file_); }

  private:
    // Judges the first bytes and opens the file with `first` (those bytes and maybe more); false
    // when the rest is not wanted.
    bool Open(std::string_view contentType, std::string_view first);

    FolderResult folder_;
    std::string fileName_;
    std::string head_;
    std::uint64_t bytes_ = 0;
    bool opened_ = false;
    bool webPage_ = false;
    bool writeFailed_ = false;
    text::PendingFile file_;
};

}  // namespace vantrel::download
