#include "download/atomic_file.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "download/temporary_files.h"

namespace vantrel::download {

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

WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return WriteFileAtomicallyAt(AT_FDCWD, path, bytes);
    const std::string folderPath = slash == 0 ? std::string("/") : path.substr(0, slash);
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return WriteStatus::CannotCreate;
    const WriteStatus status = WriteFileAtomicallyAt(folder, path.substr(slash + 1), bytes);
    ::close(folder);
    return status;
}

WriteStatus WriteFileAtomicallyAt(int folder, const std::string& name, std::string_view bytes) {
    // The temporary name does not derive from the final one: a final name may already use all
    // 255 bytes a name may have.
    std::string temporary = NewPictureTemporaryName();
    std::optional<WritingTemporary> writing;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        if (attempt > 0) temporary = NewPictureTemporaryName();
        // Marked before it exists, so that no cleanup takes it for a leftover.
        writing.emplace(temporary);
        // 0666 and the process umask, as for any file the user creates. O_EXCL also refuses a
        // symbolic link planted under the temporary's name.
        fd = ::openat(folder, temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) return WriteStatus::CannotCreate;

    const bool written = WriteAll(fd, bytes);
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
    return WriteStatus::Written;
}

}  // namespace vantrel::download
