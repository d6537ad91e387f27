#pragma once

// Writing a file so that its final name only ever holds complete content, also after a crash or
// a power cut: the bytes go to a temporary file in the same folder, which is synced to the disk
// and then renamed over the final name. After a power cut the name holds the old content or the
// new, never a part of either.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <string_view>

namespace vantrel::text {

enum class WriteStatus {
    Written,
    CannotCreate,  // no temporary file could be made in the folder (missing, not writable)
    WriteFailed,   // the data could not be written in full (disk full, I/O error)
    RenameFailed,  // the final name could not be taken (a folder of that name, ...)
};

// Writes the bytes to a temporary file in the folder of `path`, syncs it and renames it to
// `path`. The file gets `permissions`, less the process umask. On any failure the temporary file
// is removed and whatever stood at `path` before is left as it was.
WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes,
                                mode_t permissions = 0666);

// The first half of WriteFileAtomically, for callers that give the file its name in another way:
// the bytes in a new temporary file in the folder of `path`, synced. `status` is Written (with
// the temporary's path) or why there is no temporary file; the caller renames or removes it.
struct SyncedTemporary {
    WriteStatus status = WriteStatus::CannotCreate;
    std::string path;
};
SyncedTemporary WriteSyncedTemporary(const std::string& path, std::string_view bytes,
                                     mode_t permissions = 0666);

// Removes the temporary files that a process killed during WriteFileAtomically left in `folder`;
// those of processes still running are left alone. Returns how many were removed.
std::size_t RemoveStaleTemporaryFiles(const std::string& folder);

}  // namespace vantrel::text
