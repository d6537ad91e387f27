/*
 * Keeps an address-to-file map that is read lazily from one line-based file and grown by
 * appending. LoadOnce reads the whole file into a single buffer, and the map's views point
 * straight into it; only lines that need unescaping get their own strings in owned_. Add appends
 * each new entry with a single write, and opens with a newline when the file ended mid-line. Every
 * public method takes mutex_ before LoadOnce runs, so the first call of any of them triggers the
 * one load.
 */
#include "download/history.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>

#include "download/local_path.h"
#include "text/field_escape.h"
#include "text/user_folders.h"

namespace vantrel::download {

namespace {

constexpr std::size_t kChecksumDigits = 16;
// A file larger than this is not read whole: it is no history of ours.
constexpr std::size_t kLargestFile = std::size_t{1} << 32;

// A quick mixing hash, eight bytes at a time: it only has to catch torn and damaged lines.
std::uint64_t Checksum(std::string_view bytes) {
    // The tail below is zero-padded, so mixing the length into the seed keeps "ab" and "ab\0"
    // apart. For a 20-byte body, the loop mixes bytes 0..7 and 8..15, and `last` then takes bytes
    // 16..19 with its upper bytes zero.
    std::uint64_t h = 0x243F6A8885A308D3ULL ^ bytes.size();
    std::size_t i = 0;
    for (; i + 8 <= bytes.size(); i += 8) {
        std::uint64_t chunk;
        std::memcpy(&chunk, bytes.data() + i, 8);
        h = (h ^ chunk) * 0x9E3779B97F4A7C15ULL;
        h ^= h >> 29;
    }
    std::uint64_t last = 0;
    std::memcpy(&last, bytes.data() + i, bytes.size() - i);
    h = (h ^ last) * 0x9E3779B97F4A7C15ULL;
    h ^= h >> 32;
    h *= 0xBF58476D1CE4E5B9ULL;
    h ^= h >> 31;
    return h;
}

// Only lowercase digits count, as HistoryLine writes them, so a line with uppercase hex fails its
// check.
int HexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

// The two escaped fields of a line that passes its check.
bool CheckedFields(std::string_view line, std::string_view& address, std::string_view& file) {
    // At least 16 digits, a space and one byte of body, so 18 characters. The digits are read most
    // significant first, the order HistoryLine writes them in.
    if (line.size() < kChecksumDigits + 2 || line[kChecksumDigits] != ' ') return false;
    std::uint64_t stated = 0;
    for (std::size_t i = 0; i < kChecksumDigits; ++i) {
        const int digit = HexValue(line[i]);
        if (digit < 0) return false;
        stated = (stated << 4) | static_cast<std::uint64_t>(digit);
    }
    const std::string_view body = line.substr(kChecksumDigits + 1);
    if (Checksum(body) != stated) return false;
    const std::size_t tab = body.find('\t');
    // A tab at 0 would mean an empty address. A second tab in the file field means the line is not
    // one of ours. Both views point into `line`.
    if (tab == std::string_view::npos || tab == 0) return false;
    address = body.substr(0, tab);
    file = body.substr(tab + 1);
    return !file.empty() && file.find('\t') == std::string_view::npos;
}

// The whole file in a buffer left uninitialised before the read: zeroing a hundred megabytes
// first would cost a good part of the load.
bool ReadWhole(const std::string& path, std::unique_ptr<char[]>& content, std::size_t& size) {
    // Returns false only when the file cannot be opened, is not a regular file or is over
    // kLargestFile. A read error part way still returns true with the bytes read so far.
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) ||
        static_cast<unsigned long long>(st.st_size) > kLargestFile) {
        ::close(fd);
        return false;
    }
    const auto wanted = static_cast<std::size_t>(st.st_size);
    content.reset(new char[wanted + 1]);
    std::size_t done = 0;
    while (done < wanted) {
        const ssize_t n = ::read(fd, content.get() + done, wanted - done);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        done += static_cast<std::size_t>(n);
    }
    size = done;  // a file that shrank meanwhile
    ::close(fd);
    return true;
}

}  // namespace

std::string HistoryLine(std::string_view address, std::string_view file) {
    std::string body;
    body.reserve(address.size() + file.size() + 1);
    text::AppendEscapedField(address, body);
    body += '\t';
    text::AppendEscapedField(file, body);
    char digits[kChecksumDigits + 1];
    const std::uint64_t sum = Checksum(body);
    for (std::size_t i = 0; i < kChecksumDigits; ++i) {
        // For i = 0 the shift is 60, so the highest nibble comes first. A sum of 1 gives fifteen
        // '0's followed by '1'.
        digits[i] = "0123456789abcdef"[(sum >> (4 * (kChecksumDigits - 1 - i))) & 0xF];
    }
    std::string line(digits, kChecksumDigits);
    line += ' ';
    line += body;
    line += '\n';
    return line;
}

std::optional<HistoryEntry> ParseHistoryLine(std::string_view line) {
    std::string_view address;
    std::string_view file;
    if (!CheckedFields(line, address, file)) return std::nullopt;
    HistoryEntry entry;
    if (!text::UnescapeField(address, entry.address) || !text::UnescapeField(file, entry.file))
        return std::nullopt;
    return entry;
}

DownloadHistory::DownloadHistory(std::string path) : path_(std::move(path)) {}

void DownloadHistory::LoadOnce() {
    if (loaded_) return;
    // This is set before the read, so a missing or unreadable file is not tried again and counts
    // as an empty history.
    loaded_ = true;
    std::size_t size = 0;
    if (!ReadWhole(path_, content_, size)) return;
    const std::string_view all(content_.get(), size);
    endsMidLine_ = !all.empty() && all.back() != '\n';
    // Lines are rarely shorter than this; a few rehashes cost less than a counting pass.
    entries_.reserve(all.size() / 96 + 1);
    std::size_t start = 0;
    while (start < all.size()) {
        std::size_t end = all.find('\n', start);
        if (end == std::string_view::npos) end = all.size();
        const std::string_view line = all.substr(start, end - start);
        // This steps past the newline, and past the end for a last line with none, which ends the
        // loop.
        start = end + 1;
        std::string_view address;
        std::string_view file;
        if (!CheckedFields(line, address, file)) {
            // Blank lines, such as the one Add inserts after a torn line, are skipped without
            // counting as rejected.
            if (!line.empty()) ++rejected_;
            continue;
        }
        // One search from the address to the end of the line covers both fields and the tab
        // between them. With no backslash, escaping changed nothing, so the views into content_
        // serve as they are, and a later line for the same address overwrites the earlier one.
        if (std::memchr(address.data(), '\\', line.data() + line.size() - address.data()) ==
            nullptr) {
            entries_[address] = file;
            continue;
        }
        std::string plainAddress;
        std::string plainFile;
        if (!text::UnescapeField(address, plainAddress) || !text::UnescapeField(file, plainFile)) {
            ++rejected_;
            continue;
        }
        // A deque's emplace_back leaves its earlier strings in place, so the views already in the
        // map stay valid.
        const std::string_view key = owned_.emplace_back(std::move(plainAddress));
        entries_[key] = owned_.emplace_back(std::move(plainFile));
    }
}

std::optional<std::string> DownloadHistory::Find(std::string_view address) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    const auto found = entries_.find(address);
    if (found == entries_.end()) return std::nullopt;
    return std::string(found->second);
}

bool DownloadHistory::Add(std::string_view address, std::string_view file) {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    const auto found = entries_.find(address);
    // An identical entry writes nothing and counts as written.
    if (found != entries_.end() && found->second == file) return true;
    const std::string_view key =
        found != entries_.end() ? found->first : std::string_view(owned_.emplace_back(address));
    entries_[key] = owned_.emplace_back(file);

    std::string line = HistoryLine(address, file);
    if (endsMidLine_) line.insert(0, 1, '\n');  // a torn line must not swallow this one
    const std::size_t slash = path_.rfind('/');
    // A path with no folder, or one directly under "/", needs no folder created.
    if (slash != std::string::npos && slash > 0) {
        std::string folder = path_.substr(0, slash);
        CreateFolderChain(folder);
    }
    const int fd = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    // One write per line: appends of whole lines do not interleave with another writer's.
    const ssize_t n = ::write(fd, line.data(), line.size());
    const bool written = n == static_cast<ssize_t>(line.size());
    ::close(fd);
    // A partial write leaves a torn line, so the next Add begins with a newline.
    endsMidLine_ = !written && n > 0;
    return written;
}

bool DownloadHistory::Clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    // Marking the history as loaded keeps the next call from reading the file again after it has
    // been emptied.
    loaded_ = true;
    entries_.clear();
    owned_.clear();
    content_.reset();
    endsMidLine_ = false;
    rejected_ = 0;
    const int fd = ::open(path_.c_str(), O_WRONLY | O_TRUNC | O_CLOEXEC);
    // Without O_CREAT a missing file fails to open, and that already counts as empty.
    if (fd < 0) return errno == ENOENT;
    ::close(fd);
    return true;
}

std::size_t DownloadHistory::Size() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    return entries_.size();
}

std::size_t DownloadHistory::RejectedLines() {
    std::lock_guard<std::mutex> lock(mutex_);
    LoadOnce();
    return rejected_;
}

std::string DefaultHistoryPath() {
    return text::ProgramDataFolder() + "/history.txt";
}

}  // namespace vantrel::download
