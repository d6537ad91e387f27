#include "text/atomic_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <charconv>
#include <cstdio>
#include <random>

namespace vantrel::text {

namespace {

std::string FolderOf(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

constexpr const char* kTemporaryPrefix = ".vantrel-";
constexpr const char* kTemporarySuffix = ".part";

// The temporary name does not derive from the final one: a final name may already use all 255
// bytes a name may have. The leading dot keeps it out of sight in a file manager; the writer's
// process id in it tells a file left by a killed writer.
std::string TemporaryPath(const std::string& folder) {
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[96];
    std::snprintf(name, sizeof name, "%s%ld-%lu-%016llx%s", kTemporaryPrefix,
                  static_cast<long>(::getpid()), counter.fetch_add(1, std::memory_order_relaxed),
                  static_cast<unsigned long long>(random()), kTemporarySuffix);
    return folder + name;
}

// The writer's process id in a temporary file's name; 0 for any other name.
long WriterOf(std::string_view name) {
    const std::string_view prefix = kTemporaryPrefix;
    const std::string_view suffix = kTemporarySuffix;
    if (name.size() <= prefix.size() + suffix.size() || name.substr(0, prefix.size()) != prefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return 0;
    }
    long pid = 0;
    const auto [end, error] =
        std::from_chars(name.data() + prefix.size(), name.data() + name.size(), pid);
    return error == std::errc() && *end == '-' && pid > 0 ? pid : 0;
}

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

SyncedTemporary WriteSyncedTemporary(const std::string& path, std::string_view bytes,
                                     mode_t permissions) {
    const std::string folder = FolderOf(path);
    SyncedTemporary temporary;
    int fd = -1;
    for (int attempt = 0; attempt < 8 && fd < 0; ++attempt) {
        temporary.path = TemporaryPath(folder);
        fd = ::open(temporary.path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, permissions);
        if (fd < 0 && errno != EEXIST) break;
    }
    if (fd < 0) {
        temporary.path.clear();
        return temporary;
    }

    // Without the sync, a crash soon after the rename can leave the final name on an empty or
    // partly written file, since the data may reach the disk after the rename does.
    const bool written = WriteAll(fd, bytes) && ::fsync(fd) == 0;
    const bool closed = ::close(fd) == 0;
    if (!written || !closed) {
        ::unlink(temporary.path.c_str());
        temporary.path.clear();
        temporary.status = WriteStatus::WriteFailed;
        return temporary;
    }
    temporary.status = WriteStatus::Written;
    return temporary;
}

WriteStatus WriteFileAtomically(const std::string& path, std::string_view bytes,
                                mode_t permissions) {
    const SyncedTemporary written = WriteSyncedTemporary(path, bytes, permissions);
    if (written.status != WriteStatus::Written) return written.status;
    const std::string& temporary = written.path;
    if (::rename(temporary.c_str(), path.c_str()) != 0) {
        ::unlink(temporary.c_str());
        return WriteStatus::RenameFailed;
    }
    // The folder is not synced after the rename: the file sync is enough for "old or new, never a
    // part", and a folder sync would add more than half again to the cost of every picture.
    return WriteStatus::Written;
}

std::size_t RemoveStaleTemporaryFiles(const std::string& folder) {
    DIR* dir = ::opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return 0;
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const long pid = WriterOf(entry->d_name);
        // A writer still running may be about to rename its file.
        if (pid == 0 || ::kill(static_cast<pid_t>(pid), 0) == 0 || errno != ESRCH) continue;
        const std::string path = (folder.empty() ? std::string(".") : folder) + "/" + entry->d_name;
        if (::unlink(path.c_str()) == 0) ++removed;
    }
    ::closedir(dir);
    return removed;
}

}  // namespace vantrel::text
