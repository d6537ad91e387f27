#pragma once

// Where a saved picture came from (option "记录来源"), kept where the user finds it:
// - on the file itself, as the extended attributes that browsers and `wget --xattr` set on what
//   they download: user.xdg.origin.url (the picture's address) and user.xdg.referrer.url (the
//   page it was found on), shown by file managers and `getfattr -d`;
// - as one line in kSourcesFile in the host folder: the file (relative to the host folder), the
//   address, the page, the caption, the bytes, the SHA-256 and the time (UTC), tab-separated,
//   with "\", tab, CR and LF in a field written as \\, \t, \r and \n. The first writer puts a
//   line naming the columns first. Each line goes in with one append, so lines of pictures saved
//   at the same time never mix.
// A file system without extended attributes is no failure: the attributes are left out, and
// the note sink hears of it once.

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>

#include "download/local_path.h"

namespace vantrel::download {

inline constexpr std::string_view kSourcesFile = "vantrel-sources.tsv";
inline constexpr std::string_view kSourcesHeader =
    "file\taddress\tpage\tcaption\tbytes\tsha256\ttime\n";

struct PictureOrigin {
    std::string address;  // as fetched: absolute
    std::string page;     // the page it was found on; empty when unknown
    std::string caption;
};

struct OriginMarkResult {
    bool attributes = false;  // both attributes (the referrer only when there is a page) are set
    bool line = false;        // the line is in kSourcesFile
    std::string sha256;       // of the file as saved; empty when it could not be read
};

// Marks the file `fileName` in the folder `folder` (its sub-folders included) and appends its
// line to the host folder's kSourcesFile. Never through a symbolic link. `now` is the time to
// write, seconds since the epoch.
OriginMarkResult MarkOrigin(const FolderResult& folder, const std::string& fileName,
                            const PictureOrigin& origin, long long now);

// The line of one picture, without its line feed.
std::string SourcesLine(std::string_view file, const PictureOrigin& origin,
                        unsigned long long bytes, std::string_view sha256, long long now);

// Where the one note of missing extended attributes goes (the window's log); called from a run's
// thread. None by default.
void SetOriginNoteSink(std::function<void(const std::string& note)> sink);

}  // namespace vantrel::download
