#pragma once

// Saving a picture without ever replacing a different one. Names repeat from one run to the next
// (positions start at 1 with every start of the program), so a name taken already usually holds
// yesterday's picture: it is kept, and the new picture takes the next free numbered name.

#include <cstddef>
#include <string>
#include <string_view>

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

// Writes the bytes to a synced temporary file beside `path`, then gives it the first name of
// NumberedPath(path, 1, 2, ...) that is free, taking it in one step that fails when the name
// exists (so two runs at once never take the same one). A taken name that holds the same bytes
// ends the search: the picture is there already. A folder of that name fails the save, as before.
SaveResult SaveWithoutReplacing(const std::string& path, std::string_view bytes);

}  // namespace vantrel::download
