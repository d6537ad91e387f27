#pragma once

// Writing a file so that its final name only ever holds complete content, also after a crash or
// a power cut: the bytes go to a temporary file in the same folder, which is synced to the disk
// and then renamed over the final name. After a power cut the name holds the old content or the
// new, never a part of either.

#include <sys/types.h>

#include <string>
#include <string_view>

#include "text/temporary_name.h"

namespace vantrel::text {

enum class WriteStatus {
    Written,
    CannotCreate,  // no temporary file could be made in the folder (missing, not writable)
    WriteFailed,   // the data could not be written in full (disk full, I/O error)
    RenameFailed,  // the final name could not be taken (a folder of that name, ...)
};

// Writes the bytes to a temporary file in the folder of `path`, syncs it and renames it to
// `path`. The file gets `permissions`, less the process umask. The temporary is named by
// NewTemporaryName(temporarySuffix) and marked as being written while it exists. On any failure
// the temporary file is removed and whatever stood at `path` before is left as it was.
WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes,
                                mode_t permissions = 0666,
                                std::string_view temporarySuffix = kPartSuffix);

// The same, into the folder open as `folder` (a descriptor, or AT_FDCWD), under `name`. Writing
// through a descriptor keeps the file in that very folder, whatever is renamed or linked along
// its path meanwhile.
WriteStatus WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes,
                                  mode_t permissions = 0666,
                                  std::string_view temporarySuffix = kPartSuffix);

}  // namespace vantrel::text
