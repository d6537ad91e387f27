#pragma once

// Saving a picture without ever replacing a different one. Names repeat from one run to the next
// (positions start at 1 with every start of the program), so a name taken already usually holds
// yesterday's picture: it is kept, and the new picture takes the next free numbered name.

#include <cstddef>
#include <string>
#include <string_view>

#include "text/atomic_file.h"

namespace vantrel::download {

// "<folder>/<stem><ext>" with "_<number>" before the extension: "a/cat1.jpg", 2 gives
// "a/cat1_2.jpg". Number 1 is the name itself. A name that would grow past the longest one a
// folder may hold loses bytes of its stem (on a character boundary) before the added part.
std::string NumberedPath(std::string_view path, std::size_t number);
// The path with the extension of its name ("." and what follows) replaced, cut the same way.
std::string PathWithExtension(std::string_view path, std::string_view extension);

enum class SaveStatus {
    Saved,       // a new file holds the bytes
    SameExists,  // a file of that name family holds the same bytes already; nothing was written
    WriteFailed,
};

struct SaveResult {
    SaveStatus status = SaveStatus::WriteFailed;
    std::string path;  // the file that holds the bytes now; empty when the save failed
};

// Gives the written file the first name of NumberedPath(name, 1, 2, ...) in its folder that is
// free, after the sync (unless `sync` is false), taking it in one step that fails when the name
// exists (so two runs at once never take the same one). A taken name that holds the same bytes
// ends the search: the picture is there already. A folder of that name fails the save, as before.
// The path of the result is the name taken (or found), without the folder. A file that took no
// name is still held, and removed when `file` goes.
SaveResult CommitWithoutReplacing(text::PendingFile& file, const std::string& name,
                                  bool sync = true);

}  // namespace vantrel::download
