#pragma once

// Writing a file so that its final name only ever holds complete content, also after a crash or
// a power cut: the bytes go to a temporary file in the same folder, which is synced to the disk
// and then renamed over the final name. After a power cut the name holds the old content or the
// new, never a part of either.

#include <sys/types.h>

#include <cstddef>
#include <memory>
#include <string>
#include <string_view>

#include "text/temporary_name.h"

namespace vantrel::text {

enum class WriteStatus {
    Written,
    CannotCreate,  // no temporary file could be made in the folder (missing, not writable)
    WriteFailed,   // the data could not be written in full (disk full, I/O error)
    RenameFailed,  // the final name could not be taken (a folder of that name, ...)
    NameTaken,     // CommitWithoutReplacing only: something stands at the name; the file is held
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

// The same write in steps, so that a writer of many files can put a batch in place first and then
// sync them together (at once, from several threads: the file system then serves many syncs with
// one trip to the disk). Write() puts the bytes into a temporary; Sync() waits until they are on
// the disk; Commit() syncs when that is not done yet and gives the file its final name. A file
// that is never committed (destroyed, or a failure) leaves no temporary behind and the final name
// untouched.
class PendingFile {
  public:
    PendingFile() = default;
    ~PendingFile();
    PendingFile(PendingFile&& other) noexcept;
    PendingFile& operator=(PendingFile&& other) noexcept;
    PendingFile(const PendingFile&) = delete;
    PendingFile& operator=(const PendingFile&) = delete;

    // Into the folder open as `folder` (a descriptor, kept open here until the commit; or
    // AT_FDCWD), under `name`. Written, or the failure (nothing is held then).
    WriteStatus Write(int folder, const std::string& name, std::string_view bytes,
                      mode_t permissions = 0666, std::string_view temporarySuffix = kPartSuffix);
    // Adds bytes to the file written, as they come: a large file need never be held in memory.
    // Written, or the failure (nothing is held then).
    WriteStatus Append(std::string_view bytes);
    // Sets the bytes on their way to the disk without waiting, so that the disk works on them
    // while the caller goes on and the sync later waits for less.
    void StartWriteback();
    // Waits until the bytes are on the disk. May run on another thread than the other steps, but
    // not at the same time as one of them. Written, or the failure (the temporary is removed).
    WriteStatus Sync();
    // Syncs unless Sync() did already (or `sync` is false: then the bytes may still be on their
    // way after a crash, which only a benchmark of the sync's cost asks for), then renames.
    // Written, or the failure of this step or of an earlier one (the temporary is removed).
    WriteStatus Commit(bool sync = true);
    // As Commit, under `name` instead of the name given to Write, but only when nothing stands
    // there: whatever does is never replaced. The name is taken in one step that fails when it
    // exists, so two writers never take the same one. NameTaken when it exists: the file is still
    // held (synced as asked) and may try another name.
    WriteStatus CommitWithoutReplacing(const std::string& name, bool sync = true);
    // Takes over a file kept by Keep() under `keptName` in the folder open as `folder`: it is
    // renamed to a temporary of this process (so that no other writer can take it too) and opened
    // to append to. CannotCreate when there is none (nothing is held then).
    WriteStatus Resume(int folder, const std::string& name, const std::string& keptName);
    // Syncs the file and renames it to `keptName`, replacing what stood there, instead of giving it
    // its final name: it waits there for a later Resume(). Nothing is held after.
    WriteStatus Keep(const std::string& keptName);
    // Whether a written file waits for its commit.
    bool Holds() const { return !temporary_.empty(); }
    // While it holds a file: the folder's descriptor and the temporary's name in it, to read it.
    int Folder() const { return folder_; }
    const std::string& TemporaryName() const { return temporary_; }

  private:
    // Syncs as asked and closes the file; false (the failure kept) when nothing is held after.
    bool CloseForRename(bool sync);
    void Discard();

    int folder_ = -1;  // our own descriptor of the folder
    int fd_ = -1;
    bool synced_ = false;
    WriteStatus failure_ = WriteStatus::CannotCreate;  // what Commit answers when nothing is held
    std::string name_;
    std::string temporary_;
    std::unique_ptr<WritingTemporary> writing_;
};

}  // namespace vantrel::text
