#pragma once

// The pending pictures kept across a restart (option "启动时恢复待下载图片"). The file is written
// whole and atomically; it opens with a line naming its kind and closes with a line holding the
// number of entries and a checksum of everything before it, so a damaged or foreign file is told
// from ours and never half read:
//     vantrel pending 1
//     <address>\t<caption>[\t<name>=<value>]...
//     ...
//     end <count> <16 hex digits>
// with "\", tab, CR and LF in the fields written as \\, \t, \r and \n. The named fields after
// the caption are optional and their order free: "page" (the page the picture was found on),
// "title" (that page's title) and "facts" (what is known of the picture before its download).
// Fields of names this version does not know are passed over, so a list written by a later
// version still loads; lists of earlier versions have none.
//     facts=<width>,<height>,<bytes>,<type>,<not a picture>,<status>   (see PictureFacts)

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

#include "pictures/picture_facts.h"

namespace vantrel::app {

struct SavedPicture {
    std::string address;
    std::string caption;
    std::string page = {};
    std::string pageTitle = {};
    // Kept only when settled: a picture whose facts were never learnt is asked again.
    pictures::PictureFacts facts = {};
    bool operator==(const SavedPicture&) const = default;
};

enum class SavedListStatus {
    Missing,  // no file: nothing was kept
    Read,
    Damaged,  // not a whole list of ours; set aside
};

struct SavedListContent {
    SavedListStatus status = SavedListStatus::Missing;
    std::vector<SavedPicture> pictures;
    std::string setAside;  // where a damaged file went; empty when it could not be moved
};

std::string SavedListText(const std::vector<SavedPicture>& pictures);
// Read or Damaged; a damaged text yields no pictures.
SavedListContent ParseSavedList(std::string_view text);

// Reads the file; a damaged one is renamed to "<path>.damaged" (replacing an older one) so that
// it can be looked at and the next write does not meet it.
SavedListContent LoadSavedList(const std::string& path);
// Writes the file atomically, making its folder; false when it could not be written.
bool StoreSavedList(const std::string& path, const std::vector<SavedPicture>& pictures);

// Removes the temporaries that writers of the list left beside it when they were killed while
// writing (text::RemoveStaleTemporaryFiles); at every start. How many were removed.
std::size_t RemoveStaleSavedListTemporaries(const std::string& path);

// <state folder>/pending.txt
std::string DefaultSavedListPath();

}  // namespace vantrel::app
