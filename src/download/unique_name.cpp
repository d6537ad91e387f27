#include "download/unique_name.h"

#include <fcntl.h>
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

// Whether the regular file `name` in `folder` holds the same bytes as the file `other` there.
bool SameBytes(int folder, const std::string& name, const std::string& other) {
    const int a = ::openat(folder, name.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (a < 0) return false;
    const int b = ::openat(folder, other.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    if (b < 0) {
        ::close(a);
        return false;
    }
    struct stat sa {};
    struct stat sb {};
    bool same = ::fstat(a, &sa) == 0 && ::fstat(b, &sb) == 0 && S_ISREG(sa.st_mode) &&
                S_ISREG(sb.st_mode) && sa.st_size == sb.st_size;
    // The same size is rare enough between different pictures that reading both is cheap.
    static constexpr std::size_t kChunk = 65536;
    std::string left(same ? kChunk : 0, '\0');
    std::string right(same ? kChunk : 0, '\0');
    for (off_t offset = 0; same && offset < sa.st_size;) {
        const ssize_t n = ::pread(a, left.data(), kChunk, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            same = false;
            break;
        }
        std::size_t got = 0;
        while (got < static_cast<std::size_t>(n)) {
            const ssize_t m = ::pread(b, right.data() + got, static_cast<std::size_t>(n) - got,
                                      offset + static_cast<off_t>(got));
            if (m < 0 && errno == EINTR) continue;
            if (m <= 0) break;
            got += static_cast<std::size_t>(m);
        }
        same = got == static_cast<std::size_t>(n) &&
               std::string_view(left.data(), got) == std::string_view(right.data(), got);
        offset += n;
    }
    ::close(a);
    ::close(b);
    return same;
}

bool IsFolderAt(int folder, const std::string& name) {
    struct stat st {};
    return ::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 && S_ISDIR(st.st_mode);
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

SaveResult CommitWithoutReplacing(text::PendingFile& file, const std::string& name, bool sync) {
    SaveResult result;
    for (std::size_t number = 1; number <= kMostNumbers && file.Holds(); ++number) {
        const std::string candidate = NumberedPath(name, number);
        switch (file.CommitWithoutReplacing(candidate, sync)) {
            case text::WriteStatus::Written:
                result.status = SaveStatus::Saved;
                result.path = candidate;
                return result;
            case text::WriteStatus::NameTaken:
                if (IsFolderAt(file.Folder(), candidate)) {
                    // Not a picture kept from before but something in the way: saving beside it
                    // would hide the fault.
                    return result;
                }
                if (SameBytes(file.Folder(), candidate, file.TemporaryName())) {
                    result.status = SaveStatus::SameExists;
                    result.path = candidate;
                    return result;
                }
                break;
            default:
                return result;
        }
    }
    return result;
}

}  // namespace vantrel::download
