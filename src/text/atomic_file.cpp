#include "text/atomic_file.h"

#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <utility>

namespace vantrel::text {

namespace {

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        bytes.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

}  // namespace

WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes, mode_t permissions,
                                std::string_view temporarySuffix) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) {
        return WriteFileAtomicallyAt(AT_FDCWD, path, bytes, permissions, temporarySuffix);
    }
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return WriteStatus::CannotCreate;
    const WriteStatus status =
        WriteFileAtomicallyAt(folder, path.substr(slash + 1), bytes, permissions, temporarySuffix);
    ::close(folder);
    return status;
}

WriteStatus WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes,
                                  mode_t permissions, std::string_view temporarySuffix) {
    PendingFile file;
    const WriteStatus written = file.Write(folder, name, bytes, permissions, temporarySuffix);
    return written == WriteStatus::Written ? file.Commit() : written;
}

PendingFile::~PendingFile() {
    Discard();
}

PendingFile::PendingFile(PendingFile&& other) noexcept
    : folder_(std::exchange(other.folder_, -1)),
      fd_(std::exchange(other.fd_, -1)),
      synced_(other.synced_),
      failure_(other.failure_),
      name_(std::move(other.name_)),
      temporary_(std::move(other.temporary_)),
      writing_(std::move(other.writing_)) {}

PendingFile& PendingFile::operator=(PendingFile&& other) noexcept {
    if (this != &other) {
        Discard();
        folder_ = std::exchange(other.folder_, -1);
        fd_ = std::exchange(other.fd_, -1);
        synced_ = other.synced_;
        failure_ = other.failure_;
        name_ = std::move(other.name_);
        temporary_ = std::move(other.temporary_);
        writing_ = std::move(other.writing_);
    }
    return *this;
}

WriteStatus PendingFile::Write(int folder, const std::string& name, std::string_view bytes,
                               mode_t permissions, std::string_view temporarySuffix) {
    Discard();
    synced_ = false;
    failure_ = WriteStatus::CannotCreate;
    folder_ = folder == AT_FDCWD ? AT_FDCWD : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (folder_ == -1) return failure_;
    // The temporary name does not derive from the final one: a final name may already use all
    // 255 bytes a name may have.
    for (int attempt = 0; attempt < 8 && fd_ < 0; ++attempt) {
        temporary_ = NewTemporaryName(temporarySuffix);
        // Marked before it exists, so that no cleanup takes it for a leftover.
        writing_ = std::make_unique<WritingTemporary>(temporary_);
        // O_EXCL also refuses a symbolic link planted under the temporary's name.
        fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                       permissions);
        if (fd_ < 0 && errno != EEXIST) break;
    }
    if (fd_ < 0) {
        temporary_.clear();
        Discard();
        return failure_;
    }
    name_ = name;
    if (!WriteAll(fd_, bytes)) {
        Discard();
        return failure_ = WriteStatus::WriteFailed;
    }
    return WriteStatus::Written;
}

WriteStatus PendingFile::Append(std::string_view bytes) {
    if (fd_ < 0) return failure_;
    if (!WriteAll(fd_, bytes)) {
        Discard();
        return failure_ = WriteStatus::WriteFailed;
    }
    return WriteStatus::Written;
}

void PendingFile::StartWriteback() {
    // Only a hint: where it is not known, the sync does it all.
    if (fd_ >= 0) ::sync_file_range(fd_, 0, 0, SYNC_FILE_RANGE_WRITE);
}

WriteStatus PendingFile::Sync() {
    if (temporary_.empty()) return failure_;
    if (synced_) return WriteStatus::Written;
    // Without the sync, a crash soon after the rename can leave the final name on an empty or
    // partly written file, since the data may reach the disk after the rename does.
    if (fd_ < 0 || ::fsync(fd_) != 0) {
        Discard();
        return failure_ = WriteStatus::WriteFailed;
    }
    synced_ = true;
    return WriteStatus::Written;
}

bool PendingFile::CloseForRename(bool sync) {
    if (sync && Sync() != WriteStatus::Written) return false;
    if (temporary_.empty()) return false;
    if (fd_ >= 0 && ::close(std::exchange(fd_, -1)) != 0) {
        Discard();
        failure_ = WriteStatus::WriteFailed;
        return false;
    }
    return true;
}

WriteStatus PendingFile::Commit(bool sync) {
    if (!CloseForRename(sync)) return failure_;
    // A symbolic link standing at the final name is replaced, never followed.
    if (::renameat(folder_, temporary_.c_str(), folder_, name_.c_str()) != 0) {
        Discard();
        return failure_ = WriteStatus::RenameFailed;
    }
    // The folder is not synced after the rename: the file sync is enough for "old or new, never a
    // part", and a folder sync would add more than half again to the cost of every picture.
    temporary_.clear();
    Discard();
    return WriteStatus::Written;
}

WriteStatus PendingFile::CommitWithoutReplacing(const std::string& name, bool sync) {
    if (!CloseForRename(sync)) return failure_;
    if (::renameat2(folder_, temporary_.c_str(), folder_, name.c_str(), RENAME_NOREPLACE) == 0) {
        temporary_.clear();
        Discard();
        return WriteStatus::Written;
    }
    if (errno == EEXIST) return WriteStatus::NameTaken;
    if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) {
        // A file system without the flag: a hard link fails just as surely on an existing name.
        if (::linkat(folder_, temporary_.c_str(), folder_, name.c_str(), 0) == 0) {
            Discard();  // removes the temporary's name; the file stays under its own
            return WriteStatus::Written;
        }
        if (errno == EEXIST) return WriteStatus::NameTaken;
    }
    Discard();
    return failure_ = WriteStatus::RenameFailed;
}

WriteStatus PendingFile::Resume(int folder, const std::string& name, const std::string& keptName) {
    Discard();
    synced_ = false;
    failure_ = WriteStatus::CannotCreate;
    folder_ = folder == AT_FDCWD ? AT_FDCWD : ::fcntl(folder, F_DUPFD_CLOEXEC, 0);
    if (folder_ == -1) return failure_;
    temporary_ = NewTemporaryName(kPartSuffix);
    writing_ = std::make_unique<WritingTemporary>(temporary_);
    if (::renameat(folder_, keptName.c_str(), folder_, temporary_.c_str()) != 0) {
        temporary_.clear();
        Discard();
        return failure_;
    }
    // Whatever stood under the kept name is ours now; a symbolic link is removed, never followed.
    fd_ = ::openat(folder_, temporary_.c_str(), O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
    if (fd_ < 0) {
        Discard();
        return failure_;
    }
    name_ = name;
    return WriteStatus::Written;
}

WriteStatus PendingFile::Keep(const std::string& keptName) {
    if (!CloseForRename(true)) return failure_;
    if (::renameat(folder_, temporary_.c_str(), folder_, keptName.c_str()) != 0) {
        Discard();
        return failure_ = WriteStatus::RenameFailed;
    }
    temporary_.clear();
    Discard();
    return WriteStatus::Written;
}

void PendingFile::Discard() {
    if (fd_ >= 0) ::close(std::exchange(fd_, -1));
    if (!temporary_.empty()) ::unlinkat(folder_, temporary_.c_str(), 0);
    temporary_.clear();
    if (folder_ >= 0) ::close(folder_);
    folder_ = -1;
    writing_.reset();
}

}  // namespace vantrel::text
