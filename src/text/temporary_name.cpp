/*
 * Names, recognizes and cleans up the temporaries of atomic writes. NewTemporaryName builds a name
 * from the process id, a per-process counter and a random part, and TemporaryOwner parses that
 * form back to the id. Each WritingTemporary registers its name in a process-wide, mutex-guarded
 * set for its lifetime, which IsBeingWritten consults, so IsStaleTemporary can tell this process's
 * held files from its leftovers. RemoveStaleTemporaryFiles applies that test to every entry of a
 * folder.
 */
#include "text/temporary_name.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <random>
#include <set>

namespace vantrel::text {

namespace {

constexpr std::string_view kPrefix = ".vantrel-";

// No write of ours takes this long; an older temporary is stale whoever's id it bears.
constexpr std::time_t kStaleAfterSeconds = 24 * 3600;

// A process that we may not signal still lives.
bool ProcessLives(long pid) {
    // Zero and negative ids would make kill address process groups, and larger ones fit no int, so
    // they count as gone; signal 0 only probes, and EPERM means the process exists.
    if (pid <= 0 || pid > INT_MAX) return false;
    return ::kill(static_cast<pid_t>(pid), 0) == 0 || errno == EPERM;
}

struct Writing {
    std::mutex mutex;
    // A multiset whose entries the destructor erases one at a time, so each WritingTemporary
    // removes only its own mark even if a name were registered twice.
    std::multiset<std::string> names;
};

Writing& WritingNow() {
    static Writing* writing = new Writing;  // never destroyed: writer threads may outlive main
    return *writing;
}

bool AllDigits(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s) {
        if (c < '0' || c > '9') return false;
    }
    return true;
}

bool AllHexDigits(std::string_view s) {
    for (char c : s) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
    }
    return true;
}

}  // namespace

std::string NewTemporaryName(std::string_view suffix) {
    // The counter keeps names apart across threads of the process; each thread seeds its own
    // generator, so no lock is needed.
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".vantrel-%ld-%lu-%016llx", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed),
                  static_cast<unsigned long long>(random()));
    return name + std::string(suffix);
}

std::optional<long> TemporaryOwner(std::string_view name, std::string_view suffix) {
    // The length test guarantees a non-empty middle: ".vantrel-4242-7-0123456789abcdef.part"
    // leaves "4242-7-0123456789abcdef" and gives owner 4242.
    if (name.size() <= kPrefix.size() + suffix.size() ||
        name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - suffix.size()) != suffix) {
        return std::nullopt;
    }
    const std::string_view middle =
        name.substr(kPrefix.size(), name.size() - kPrefix.size() - suffix.size());
    const std::size_t first = middle.find('-');
    if (first == std::string_view::npos) return std::nullopt;
    const std::size_t second = middle.find('-', first + 1);
    if (second == std::string_view::npos) return std::nullopt;
    const std::string_view pid = middle.substr(0, first);
    const std::string_view counter = middle.substr(first + 1, second - first - 1);
    const std::string_view random = middle.substr(second + 1);
    // No process has an id of ten digits.
    if (!AllDigits(pid) || pid.size() > 9 || !AllDigits(counter) || random.size() != 16 ||
        !AllHexDigits(random)) {
        return std::nullopt;
    }
    // At most nine digits, so the sum never overflows a long.
    long owner = 0;
    for (char c : pid) owner = owner * 10 + (c - '0');
    return owner;
}

WritingTemporary::WritingTemporary(std::string name) : name_(std::move(name)) {
    Writing& writing = WritingNow();
    std::lock_guard lock(writing.mutex);
    writing.names.insert(name_);
}

WritingTemporary::~WritingTemporary() {
    Writing& writing = WritingNow();
    std::lock_guard lock(writing.mutex);
    const auto it = writing.names.find(name_);
    if (it != writing.names.end()) writing.names.erase(it);
}

bool IsBeingWritten(const std::string& name) {
    Writing& writing = WritingNow();
    std::lock_guard lock(writing.mutex);
    return writing.names.count(name) > 0;
}

bool IsStaleTemporary(int folder, const std::string& name, long owner) {
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW examines the link itself, so a link fails S_ISREG even when it points at
    // a regular file.
    if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(st.st_mode)) {
        return false;
    }
    if (std::time(nullptr) - st.st_mtime > kStaleAfterSeconds) return true;
    if (owner == static_cast<long>(::getpid())) return !IsBeingWritten(name);
    return !ProcessLives(owner);
}

std::size_t RemoveStaleTemporaryFiles(const std::string& path, std::string_view suffix) {
    // An empty path stands for the working folder.
    const int folder =
        ::open(path.empty() ? "." : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (folder < 0) return 0;
    DIR* dir = ::fdopendir(folder);
    // On success fdopendir takes over the descriptor and closedir closes it; only a failure leaves
    // it to close here.
    if (dir == nullptr) {
        ::close(folder);
        return 0;
    }
    std::size_t removed = 0;
    while (const dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        const std::optional<long> owner = TemporaryOwner(name, suffix);
        // Stat and unlink both go through the open folder; a failed unlink is simply not counted.
        if (owner && IsStaleTemporary(::dirfd(dir), name, *owner) &&
            ::unlinkat(::dirfd(dir), name.c_str(), 0) == 0) {
            ++removed;
        }
    }
    ::closedir(dir);
    return removed;
}

}  // namespace vantrel::text
