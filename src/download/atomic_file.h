#pragma once

// Writing a file so that its final name only ever holds complete content.

#include <string>
#include <string_view>

namespace vantrel::download {

enum class WriteStatus {
    Written,
    CannotCreate,  // no temporary file could be made in the folder (missing, not writable)
    WriteFailed,   // the data could not be written in full (disk full, I/O error)
    RenameFailed,  // the final name could not be taken (a folder of that name, ...)
};

// Writes the bytes to a temporary file in the folder of `path`, then renames it to `path`. On
// any failure the temporary file is removed and whatever stood at `path` before is left as it was.
WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes);

// The same, into the folder open as `folder` (a descriptor, or AT_FDCWD), under `name`. Writing
// through a descriptor keeps the file in that very folder, whatever is renamed or linked along
// its path meanwhile.
WriteStatus WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes);

}  // namespace vantrel::download
