#include "download/unique_name.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <optional>

#include "download/local_path.h"
#include "text/atomic_file.h"
#include "text/text.h"

namespace vantrel::download {

namespace {

// After this many names of one family are taken by other pictures the save gives up: something
// is badly wrong with the folder.
constexpr std::size_t kMostNumbers = 100000;

// Whether the regular file at `path` holds exactly `bytes`.
bool HoldsBytes(const std::string& path, std::string_view bytes) {
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (fd < 0) return false;
    struct stat st {};
    bool same = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<unsigned long long>(st.st_size) == bytes.size();
    char buffer[65536];
    std::size_t offset = 0;
    while (same && offset < bytes.size()) {
        const ssize_t n = ::read(fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0 || static_cast<std::size_t>(n) > bytes.size() - offset) {
            same = false;
            break;
        }
        same = bytes.substr(offset, static_cast<std::size_t>(n)) ==
               std::string_view(buffer, static_cast<std::size_t>(n));
        offset += static_cast<std::size_t>(n);
    }
    ::close(fd);
    return same;
}

bool IsFolder(const std::string& path) {
    struct stat st {};
    return ::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

enum class Take { Taken, Exists, Failed };

// Gives the temporary file the name unless the name exists; never replaces anything.
Take TakeName(const std::string& temporary, const std::string& name) {
    if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, name.c_str(), RENAME_NOREPLACE) == 0) {
        return Take::Taken;
    }
    if (errno == EEXIST) return Take::Exists;
    if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return Take::Failed;
    // A file system without the flag: a hard link fails just as surely on an existing name.
    if (::link(temporary.c_str(), name.c_str()) == 0) {
        ::unlink(temporary.c_str());
        return Take::Taken;
    }
    return errno == EEXIST ? Take::Exists : Take::Failed;
}

}  // namespace

namespace {

// The path with `added` after the stem of its name and the extension replaced by `extension`. A
// name that would grow past the longest one a folder may hold loses bytes of its stem, on a
// character boundary, before the digits that end it (the position tells pictures apart).
std::string Reshaped(std::string_view path, std::string_view added,
                     std::optional<std::string_view> extension) {
    const std::size_t slash = path.rfind('/');
    const std::size_t nameStart = slash == std::string_view::npos ? 0 : slash + 1;
    const std::string_view name = path.substr(nameStart);
    const std::size_t dot = name.rfind('.');
    const std::size_t stemEnd = dot == std::string_view::npos || dot == 0 ? name.size() : dot;
    std::string stem(name.substr(0, stemEnd));
    const std::string_view ending = extension ? *extension : name.substr(stemEnd);
    if (stem.size() + added.size() + ending.size() > kMaxFileNameBytes) {
        std::size_t digits = 0;
        while (digits < stem.size() && stem[stem.size() - 1 - digits] >= '0' &&
               stem[stem.size() - 1 - digits] <= '9') {
            ++digits;
        }
        const std::string tail = stem.substr(stem.size() - digits);
        std::string head = stem.substr(0, stem.size() - digits);
        const std::size_t fixed = added.size() + ending.size() + tail.size();
        const std::size_t room = fixed < kMaxFileNameBytes ? kMaxFileNameBytes - fixed : 0;
        if (head.size() > room) {
            const text::CharStarts starts(head, text::SystemCodePage());
            std::size_t cut = room;
            while (cut > 0 && !starts.IsStart(cut)) --cut;
            head.resize(cut);
        }
        stem = head + tail;
    }
    std::string result(path.substr(0, nameStart));
    result += stem;
    result += added;
    result += ending;
    return result;
}

}  // namespace

std::string NumberedPath(std::string_view path, std::size_t number) {
    if (number <= 1) return std::string(path);
    return Reshaped(path, "_" + std::to_string(number), std::nullopt);
}

std::string PathWithExtension(std::string_view path, std::string_view extension) {
    return Reshaped(path, {}, extension);
}

SaveResult SaveWithoutReplacing(const std::string& path, std::string_view bytes) {
    SaveResult result;
    // Synced before it takes its name: a crash must not leave a name on a partial picture. The
    // temporary is named as those of atomic writes, so the same clean-up finds it.
    const text::SyncedTemporary written = text::WriteSyncedTemporary(path, bytes);
    if (written.status != text::WriteStatus::Written) return result;
    const std::string& temporary = written.path;

    for (std::size_t number = 1; number <= kMostNumbers; ++number) {
        const std::string name = NumberedPath(path, number);
        switch (TakeName(temporary, name)) {
            case Take::Taken:
                result.status = SaveStatus::Saved;
                result.path = name;
                return result;
            case Take::Exists:
                if (IsFolder(name)) {
                    // Not a picture kept from before but something in the way: saving beside it
                    // would hide the fault.
                    ::unlink(temporary.c_str());
                    return result;
                }
                if (HoldsBytes(name, bytes)) {
                    ::unlink(temporary.c_str());
                    result.status = SaveStatus::SameExists;
                    result.path = name;
                    return result;
                }
                break;
            case Take::Failed:
                ::unlink(temporary.c_str());
                return result;
        }
    }
    ::unlink(temporary.c_str());
    return result;
}

}  // namespace vantrel::download
