#pragma once

// The pictures found so far, in order of discovery. Addresses are unique, compared byte for byte.
// One lock guards the list: every operation is atomic, each record is read and marked as one
// unit, and readers that need the whole list take a snapshot.

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/picture_facts.h"

namespace vantrel::pictures {

struct PictureRecord {
    std::string address;  // as cut from the page, never resolved here
    std::string caption;  // may be empty
    bool downloaded = false;
    // The page the picture was found on (the list page, or the content page of a walk); empty
    // when unknown. Not shown in the checklist: a download may send it as the Referer.
    std::string page = {};
    // What is known of the picture before its download (size, kind); learnt in the background.
    PictureFacts facts = {};
    // The title of that page when the picture was found; empty when unknown. For file names.
    std::string pageTitle = {};
};

struct PictureCounts {
    std::size_t total = 0;    // N: every record
    std::size_t pending = 0;  // M: records not yet downloaded
};

// "共" N "张图片 " M "张待下载", the count label's text as designed. The window words the numbers
// itself, in its language; this is the text for the log and the tests.
std::string PictureCountText(PictureCounts counts);

class PictureList {
  public:
    PictureList();
    ~PictureList();
    PictureList(const PictureList&) = delete;
    PictureList& operator=(const PictureList&) = delete;

    bool IsPictureListed(std::string_view address) const;
    // Appends unless the address is listed already; true when a record was appended. A picture
    // found again keeps the page it was first found on.
    bool AppendPicture(std::string_view address, std::string_view caption,
                       std::string_view page = {}, std::string_view pageTitle = {});

    PictureCounts Counts() const;
    std::size_t Size() const;

    // Positions count from 1. Empty when the position is past the end.
    std::optional<PictureRecord> RecordAt(std::size_t position) const;
    // Sets the downloaded flag; false when the position is past the end.
    bool MarkDownloaded(std::size_t position);
    // Sets the downloaded flag only while the position still holds `address` (records removed
    // meanwhile shift the positions); the check and the mark are one step under the lock.
    bool MarkDownloaded(std::size_t position, std::string_view address);

    std::vector<PictureRecord> Snapshot() const;

    // The record of this address, if listed.
    std::optional<PictureRecord> RecordOf(std::string_view address) const;
    // Keeps the facts with the record of this address; false when no record has it (any more).
    bool SetFacts(std::string_view address, const PictureFacts& facts);

    // Removes the records with these addresses (the rows the user checked); the others keep their
    // order. Returns how many were removed.
    std::size_t RemoveAddresses(const std::vector<std::string>& addresses);

    // The count label lives in the window; it is reached through this callback, which may be
    // called from any thread. It gets the numbers; the window words them.
    void SetCountListener(std::function<void(PictureCounts counts)> listener);
    // Rewrites the count label through the listener.
    void UpdatePictureCount() const;
    // Called, from the thread that made it and without the lock, after every change that the
    // pending pictures see: a record appended, marked downloaded or removed.
    void SetChangeListener(std::function<void()> listener);

  private:
    struct Impl;
    Impl* impl_;
};

}  // namespace vantrel::pictures
