#include "download/origin_marks.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <ctime>
#include <mutex>
#include <vector>

#include "text/field_escape.h"
#include "text/sha256.h"

namespace vantrel::download {

namespace {

std::mutex gSinkMutex;
std::function<void(const std::string&)> gSink;
std::atomic<bool> gNoted{false};

void NoteOnce(const std::string& note) {
    if (gNoted.exchange(true)) return;
    std::lock_guard lock(gSinkMutex);
    if (gSink) gSink(note);
}

// The errors of a file system (or a mount) that keeps no user attributes.
bool Unsupported(int error) {
    return error == ENOTSUP || error == EOPNOTSUPP;
}

bool SetAttribute(int fd, const char* name, const std::string& value) {
    if (::fsetxattr(fd, name, value.data(), value.size(), 0) == 0) return true;
    const int error = errno;
    NoteOnce(Unsupported(error)
                 ? "the file system keeps no extended attributes; pictures are saved without "
                   "user.xdg.origin.url"
                 : std::string("extended attributes could not be set: errno ") +
                       std::to_string(error));
    return false;
}

std::string HashOf(int fd, unsigned long long& bytes) {
    text::Sha256 hash;
    std::vector<char> buffer(std::size_t{1} << 16);
    bytes = 0;
    for (;;) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return {};
        if (n == 0) break;
        hash.Add(std::string_view(buffer.data(), static_cast<std::size_t>(n)));
        bytes += static_cast<unsigned long long>(n);
    }
    return hash.HexDigest();
}

bool WriteWhole(int fd, std::string_view text) {
    // One call: with O_APPEND the system puts the whole line at the end in one step.
    const ssize_t n = ::write(fd, text.data(), text.size());
    return n == static_cast<ssize_t>(text.size());
}

// Puts the file in place with its column names and first line already in it, so that no other
// writer can ever append before the column names. False when the name is taken (or this system
// cannot make unnamed files); the caller then appends.
bool CreateWithHeader(int dir, const char* name, const std::string& line, bool& taken) {
    taken = false;
    const int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0666);
    if (fd < 0) return false;
    bool placed = false;
    if (WriteWhole(fd, std::string(kSourcesHeader) + line)) {
        const std::string path = "/proc/self/fd/" + std::to_string(fd);
        // link never replaces: a file that appeared meanwhile stays as it is.
        placed = ::linkat(AT_FDCWD, path.c_str(), dir, name, AT_SYMLINK_FOLLOW) == 0;
        taken = !placed && errno == EEXIST;
    }
    ::close(fd);
    return placed;
}

bool AppendLine(const FolderResult& folder, const std::string& line) {
    FolderResult host = folder;
    host.sub.clear();
    const int dir = OpenPictureFolder(host);
    if (dir < 0) return false;
    const char* name = kSourcesFile.data();
    // Writers of this process take turns, so that even where no unnamed file can be made none of
    // them appends before the column names.
    static std::mutex turns;
    std::lock_guard lock(turns);
    bool written = false;
    for (int attempt = 0; attempt < 3 && !written; ++attempt) {
        int fd = ::openat(dir, name, O_WRONLY | O_APPEND | O_NOFOLLOW | O_CLOEXEC);
        if (fd >= 0) {
            written = WriteWhole(fd, line);
            ::close(fd);
            break;
        }
        if (errno != ENOENT) break;
        bool taken = false;
        if (CreateWithHeader(dir, name, line, taken)) {
            written = true;
        } else if (!taken) {
            // No unnamed files here: the first writer creates the file and names the columns in
            // one write; only a writer in another process could, rarely, append in between.
            fd = ::openat(dir, name,
                          O_WRONLY | O_APPEND | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666);
            if (fd >= 0) {
                written = WriteWhole(fd, std::string(kSourcesHeader) + line);
                ::close(fd);
                break;
            }
            if (errno != EEXIST) break;
        }
    }
    ::close(dir);
    return written;
}

std::string TimeText(long long now) {
    const std::time_t when = static_cast<std::time_t>(now);
    std::tm utc{};
    gmtime_r(&when, &utc);
    char text[32];
    std::strftime(text, sizeof text, "%Y-%m-%dT%H:%M:%SZ", &utc);
    return text;
}

}  // namespace

std::string SourcesLine(std::string_view file, const PictureOrigin& origin,
                        unsigned long long bytes, std::string_view sha256, long long now) {
    std::string line;
    for (const std::string_view field :
         {file, std::string_view(origin.address), std::string_view(origin.page),
          std::string_view(origin.caption)}) {
        text::AppendEscapedField(field, line);
        line += '\t';
    }
    line += std::to_string(bytes);
    line += '\t';
    line += sha256;
    line += '\t';
    line += TimeText(now);
    return line;
}

OriginMarkResult MarkOrigin(const FolderResult& folder, const std::string& fileName,
                            const PictureOrigin& origin, long long now) {
    OriginMarkResult result;
    const int dir = OpenPictureFolder(folder);
    if (dir < 0) return result;
    const int fd = ::openat(dir, fileName.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    ::close(dir);
    if (fd < 0) return result;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return result;
    }
    result.attributes = SetAttribute(fd, "user.xdg.origin.url", origin.address);
    if (result.attributes && !origin.page.empty()) {
        result.attributes = SetAttribute(fd, "user.xdg.referrer.url", origin.page);
    }
    unsigned long long bytes = 0;
    result.sha256 = HashOf(fd, bytes);
    ::close(fd);
    const std::string file = folder.sub.empty() ? fileName : folder.sub + "/" + fileName;
    result.line = AppendLine(folder, SourcesLine(file, origin, bytes, result.sha256, now) + "\n");
    return result;
}

void SetOriginNoteSink(std::function<void(const std::string& note)> sink) {
    std::lock_guard lock(gSinkMutex);
    gSink = std::move(sink);
}

}  // namespace vantrel::download
