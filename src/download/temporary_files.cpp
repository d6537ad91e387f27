#include "download/temporary_files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>

#include "download/kept_part.h"
#include "text/temporary_name.h"

namespace vantrel::download {

namespace {

// No write of ours takes this long; an older kept part waits for no fetch any more.
constexpr std::time_t kStaleAfterSeconds = 24 * 3600;

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

std::optional<long> ReadProcessId(std::string_view digits) {
    if (!AllDigits(digits) || digits.size() > 9) return std::nullopt;
    long pid = 0;
    for (char c : digits) pid = pid * 10 + (c - '0');
    return pid;
}

bool OlderThanADay(const struct stat& st) {
    return std::time(nullptr) - st.st_mtime > kStaleAfterSeconds;
}

// Opens a folder for listing and removing in it; a symbolic link is not followed.
int OpenFolder(int at, const char* name) {
    return ::openat(at, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Calls visit(folderFd, name) for every entry of the folder; takes the descriptor over.
template <typename Visit>
void ForEachEntry(int folder, Visit visit) {
    DIR* dir = ::fdopendir(folder);
    if (dir == nullptr) {
        ::close(folder);
        return;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        visit(::dirfd(dir), entry->d_name);
    }
    ::closedir(dir);
}

// Removes one picture temporary when it is stale; true when it was removed.
bool RemoveIfStalePictureTemporary(int folder, const char* name, const KeptPartOwners* owners) {
    const std::optional<long> owner = PictureTemporaryOwner(name);
    struct stat st {};
    if (!owner) {
        // The part of a cut picture waits for the next fetch, but not for ever.
        return IsKeptPartName(name) && ::fstatat(folder, name, &st, AT_SYMLINK_NOFOLLOW) == 0 &&
               S_ISREG(st.st_mode) && (OlderThanADay(st) || (owners && !owners->Owns(name))) &&
               ::unlinkat(folder, name, 0) == 0;
    }
    return text::IsStaleTemporary(folder, name, *owner) && ::unlinkat(folder, name, 0) == 0;
}

// How deep the sub-folders of a file name template are looked into; deeper ones are the user's own.
constexpr int kDeepestSubFolder = 8;

// A host folder, with the sub-folders that a file name template makes in it.
std::size_t RemoveInFolder(int folder, const KeptPartOwners* owners, int depth = 0) {
    std::size_t removed = 0;
    DIR* dir = ::fdopendir(folder);
    if (dir == nullptr) {
        ::close(folder);
        return 0;
    }
    while (const dirent* entry = ::readdir(dir)) {
        const std::string_view name = entry->d_name;
        if (name == "." || name == "..") continue;
        if (RemoveIfStalePictureTemporary(::dirfd(dir), entry->d_name, owners)) {
            ++removed;
        } else if (depth < kDeepestSubFolder &&
                   (entry->d_type == DT_DIR || entry->d_type == DT_UNKNOWN)) {
            const int sub = OpenFolder(::dirfd(dir), entry->d_name);
            if (sub >= 0) removed += RemoveInFolder(sub, owners, depth + 1);
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace

std::optional<long> PictureTemporaryOwner(std::string_view name) {
    return text::TemporaryOwner(name, text::kPartSuffix);
}

std::optional<long> SettingsTemporaryOwner(std::string_view name, std::string_view settingsName) {
    constexpr std::string_view kMark = ".tmp.";
    if (settingsName.empty() || name.size() <= settingsName.size() + kMark.size() ||
        name.substr(0, settingsName.size()) != settingsName ||
        name.substr(settingsName.size(), kMark.size()) != kMark) {
        return std::nullopt;
    }
    return ReadProcessId(name.substr(settingsName.size() + kMark.size()));
}

std::size_t RemoveStaleDownloadTemporaries(const std::string& root, const KeptPartOwners* owners) {
    if (root.empty()) return 0;
    // The root itself is followed wherever it leads: it is the user's choice, not a page's.
    const int rootFd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (rootFd < 0) return 0;
    std::size_t removed = 0;
    ForEachEntry(rootFd, [&](int fd, const char* name) {
        if (RemoveIfStalePictureTemporary(fd, name, owners)) {
            ++removed;
            return;
        }
        const int folder = OpenFolder(fd, name);
        if (folder >= 0) removed += RemoveInFolder(folder, owners);
    });
    return removed;
}

std::size_t RemoveStaleSettingsTemporaries(const std::string& settingsFile) {
    const std::size_t slash = settingsFile.rfind('/');
    const std::string folderPath =
        slash == std::string::npos ? "." : (slash == 0 ? "/" : settingsFile.substr(0, slash));
    const std::string settingsName =
        slash == std::string::npos ? settingsFile : settingsFile.substr(slash + 1);
    if (settingsName.empty()) return 0;
    const int folder = ::open(folderPath.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    std::size_t removed = 0;
    ForEachEntry(folder, [&](int fd, const char* name) {
        std::optional<long> owner = text::TemporaryOwner(name, text::kSettingsSuffix);
        if (!owner) {
            owner = SettingsTemporaryOwner(name, settingsName);
            // The registry of writes knows only the names of this version.
            if (owner && *owner == static_cast<long>(::getpid())) return;
        }
        if (owner && text::IsStaleTemporary(fd, name, *owner) && ::unlinkat(fd, name, 0) == 0) {
            ++removed;
        }
    });
    return removed;
}

void RemoveStaleTemporaries(const std::string& root, const std::string& settingsFile) {
    RemoveStaleDownloadTemporaries(root);
    RemoveStaleSettingsTemporaries(settingsFile);
}

}  // namespace vantrel::download
