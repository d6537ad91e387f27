#include "text/temporary_name.h"

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <mutex>
#include <random>
#include <set>

namespace vantrel::text {

namespace {

constexpr std::string_view kPrefix = ".vantrel-";

struct Writing {
    std::mutex mutex;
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
    static std::atomic<unsigned long> counter{0};
    thread_local std::mt19937_64 random{std::random_device{}()};
    char name[64];
    std::snprintf(name, sizeof name, ".vantrel-%ld-%lu-%016llx", static_cast<long>(::getpid()),
                  counter.fetch_add(1, std::memory_order_relaxed),
                  static_cast<unsigned long long>(random()));
    return name + std::string(suffix);
}

std::optional<long> TemporaryOwner(std::string_view name, std::string_view suffix) {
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

}  // namespace vantrel::text
