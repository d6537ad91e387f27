#include "text/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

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
    // The temporary name does not derive from the final one: a final name may already use all
    // 255 bytes a name may have.
    std::string temporary;
    std::optional<WritingTemporary> writing;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary = NewTemporaryName(temporarySuffix);
        // Marked before it exists, so that no cleanup takes it for a leftover.
        writing.emplace(temporary);
        // O_EXCL also refuses a symbolic link planted under the temporary's name.
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC,
                      permissions);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return WriteStatus::CannotCreate;

    // Without the sync, a crash soon after the rename can leave the final name on an empty or
    // partly written file, since the data may reach the disk after the rename does.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return WriteStatus::WriteFailed;
    }
    // A symbolic link standing at the final name is replaced, never followed.
    if (::renameat(folder, temporary.c_str(), folder, name.c_str()) != 0) {
        ::unlinkat(folder, temporary.c_str(), 0);
        return WriteStatus::RenameFailed;
    }
    // The folder is not synced after the rename: the file sync is enough for "old or new, never a
    // part", and a folder sync would add more than half again to the cost of every picture.
    return WriteStatus::Written;
}

}  // namespace vantrel::text
