/*
 * Keeps the bytes of an unfinished picture in a hidden file so that a later fetch can ask only for
 * the rest. KeepPart appends a trailer of address, validator and total, then a fixed footer, and
 * hands the file to PendingFile::Keep under a name built from hashes of the record address and the
 * folder path. ClaimKeptPart reopens that file through PendingFile::Resume, and ReadTrailer checks
 * it against the address and cuts the trailer off so that new bytes continue the picture.
 * ResumeRequestLines builds the range request, and ContinuesPart decides whether the answer truly
 * continues the kept bytes. KeptPartOwners matches kept names to a list of addresses, and a global
 * counter tracks parts kept.
 */
#include "download/kept_part.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <charconv>
#include <cstdio>
#include <utility>

#include "download/response_block.h"
#include "download/sniff.h"
#include "text/ascii.h"
#include "text/fnv1a.h"

namespace vantrel::download {

namespace {

constexpr std::string_view kPrefix = ".vantrel-kept-";
constexpr std::string_view kSuffix = ".part";
// The last bytes of a kept file: the picture's length and the trailer's in hex, then this mark.
constexpr std::string_view kMark = "vantrelK";
// The footer is 16 hex digits of picture length, 8 of trailer length and the 8-byte mark: 32
// bytes.
constexpr std::size_t kFooterBytes = 16 + 8 + kMark.size();
// A trailer longer than this is no trailer of ours.
constexpr std::size_t kLongestTrailer = 64 * 1024;

// The output has a fixed width with lowercase digits, and higher digits that do not fit are
// dropped. For example, Hex(255, 4) gives "00ff".
std::string Hex(std::uint64_t value, int digits) {
    std::string out(static_cast<std::size_t>(digits), '0');
    for (int i = digits - 1; i >= 0; --i, value >>= 4) {
        out[static_cast<std::size_t>(i)] = "0123456789abcdef"[value & 15];
    }
    return out;
}

template <typename Number>
std::optional<Number> ReadNumber(std::string_view text, int base = 10) {
    Number value{};
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value, base);
    // The whole text must be the number: "12x" and "" are both refused.
    if (error != std::errc() || end != text.data() + text.size() || text.empty()) {
        return std::nullopt;
    }
    return value;
}

// Only the last response block is searched, so headers of redirects before it do not count. The
// name must be followed directly by ':', and the first match wins.
std::string_view HeaderValue(std::string_view rawHeaders, std::string_view name) {
    for (const std::string_view line : LastResponseBlock(rawHeaders).headerLines) {
        if (line.size() > name.size() && line[name.size()] == ':' &&
            text::StartsWithIgnoreCase(line, name)) {
            return text::TrimAscii(line.substr(name.size() + 1));
        }
    }
    return {};
}

bool ReadAt(int fd, std::string& out, std::size_t size, off_t at) {
    out.resize(size);
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n =
            ::pread(fd, out.data() + done, size - done, at + static_cast<off_t>(done));
        // A return of 0, meaning end of file, fails like an error, so a short file cannot pass.
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

// Reads the trailer of the claimed file and cuts it off; false when it is not a part of `url`.
bool ReadTrailer(KeptPart& part, std::string_view url) {
    const int fd = ::openat(part.file.Folder(), part.file.TemporaryName().c_str(),
                            O_RDWR | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st {};
    std::string footer;
    std::string trailer;
    bool good = ::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) &&
                static_cast<std::size_t>(st.st_size) >= kFooterBytes &&
                ReadAt(fd, footer, kFooterBytes, st.st_size - static_cast<off_t>(kFooterBytes)) &&
                footer.substr(24) == kMark;
    const auto length = good ? ReadNumber<std::uint64_t>(footer.substr(0, 16), 16) : std::nullopt;
    const auto trailerSize =
        good ? ReadNumber<std::size_t>(footer.substr(16, 8), 16) : std::nullopt;
    // The file is [picture][trailer][footer]. With a picture of 1000 bytes and a trailer of 50,
    // the file must be exactly 1082 bytes, and the trailer is read at offset 1000.
    good = length && trailerSize && *length > 0 && *trailerSize <= kLongestTrailer &&
           *length + *trailerSize + kFooterBytes == static_cast<std::uint64_t>(st.st_size) &&
           ReadAt(fd, trailer, *trailerSize, static_cast<off_t>(*length));
    if (good) {
        // "<address>\n<validator>\n<total>"
        const std::size_t first = trailer.find('\n');
        const std::size_t second =
            first == std::string::npos ? std::string::npos : trailer.find('\n', first + 1);
        const auto total =
            second == std::string::npos
                ? std::nullopt
                : ReadNumber<long long>(std::string_view(trailer).substr(second + 1));
        // A missing first newline leaves `second` at npos and `total` empty. `second > first + 1`
        // refuses an empty validator.
        good = total && trailer.substr(0, first) == url && second > first + 1;
        if (good) {
            part.validator = trailer.substr(first + 1, second - first - 1);
            part.total = *total;
            part.length = *length;
            // The truncate runs last, only after every check has passed, and drops the trailer and
            // footer so appends land right after the picture bytes.
            good = ReadAt(fd, part.head,
                          static_cast<std::size_t>(std::min<std::uint64_t>(*length, kSniffBytes)),
                          0) &&
                   ::ftruncate(fd, static_cast<off_t>(*length)) == 0;
        }
    }
    ::close(fd);
    return good;
}

}  // namespace

// The same address saved into two folders gets two different names.
std::string KeptPartName(std::string_view recordAddress, std::string_view folderPath) {
    return std::string(kPrefix) + Hex(text::Fnv1a(recordAddress), 16) +
           Hex(text::Fnv1a(folderPath), 16) + std::string(kSuffix);
}

KeptPartOwners::KeptPartOwners(const std::vector<std::string>& recordAddresses) {
    for (const std::string& address : recordAddresses) keys_.insert(Hex(text::Fnv1a(address), 16));
}

bool KeptPartOwners::Owns(std::string_view name) const {
    // Only the address half of the name is compared, so a part in any folder is owned.
    const bool owned =
        IsKeptPartName(name) && keys_.count(std::string(name.substr(kPrefix.size(), 16))) > 0;
    ownedAny_ = ownedAny_ || owned;
    return owned;
}

namespace {
std::atomic<std::uint64_t> keptParts{0};
}  // namespace

std::uint64_t KeptPartsSoFar() {
    return keptParts.load(std::memory_order_acquire);
}

bool IsKeptPartName(std::string_view name) {
    // The name is 14 + 32 + 5 characters, with lowercase hex only, as Hex writes it.
    if (name.size() != kPrefix.size() + 32 + kSuffix.size() ||
        name.substr(0, kPrefix.size()) != kPrefix ||
        name.substr(name.size() - kSuffix.size()) != kSuffix) {
        return false;
    }
    const std::string_view hex = name.substr(kPrefix.size(), 32);
    return std::all_of(hex.begin(), hex.end(),
                       [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::string ResumeValidator(std::string_view rawHeaders) {
    const std::string_view tag = HeaderValue(rawHeaders, "etag");
    // A weak tag may not be sent as If-Range: it does not promise the same bytes.
    if (tag.size() >= 2 && tag.front() == '"' && tag.back() == '"') return std::string(tag);
    return std::string(HeaderValue(rawHeaders, "last-modified"));
}

std::string ResumeRequestLines(const KeptPart& part) {
    // For a part of 1000 bytes this asks for "bytes=1000-". If-Range lets a server whose picture
    // changed send the whole body instead.
    return "Range: bytes=" + std::to_string(part.length) + "-\r\nIf-Range: " + part.validator +
           "\r\n";
}

bool ContinuesPart(std::string_view rawHeaders, const KeptPart& part) {
    // "bytes <first>-<last>/<whole>"
    std::string_view range = HeaderValue(rawHeaders, "content-range");
    if (!text::StartsWithIgnoreCase(range, "bytes ")) return false;
    range = text::TrimAscii(range.substr(6));
    const std::size_t dash = range.find('-');
    const std::size_t slash = range.find('/');
    if (dash == std::string_view::npos || slash == std::string_view::npos || slash < dash) {
        return false;
    }
    const auto first = ReadNumber<std::uint64_t>(range.substr(0, dash));
    const auto last = ReadNumber<std::uint64_t>(range.substr(dash + 1, slash - dash - 1));
    const auto whole = ReadNumber<std::uint64_t>(range.substr(slash + 1));
    // A part under another validator of the same kind is of another picture, whatever If-Range
    // made of it.
    const std::string validator = ResumeValidator(rawHeaders);
    // An entity tag and a date cannot be compared, so the check applies only when both validators
    // are of the same kind.
    if (!validator.empty() && !part.validator.empty() && validator != part.validator &&
        (validator.front() == '"') == (part.validator.front() == '"')) {
        return false;
    }
    // "bytes 1000-4999/5000" continues a part of 1000 bytes: the range starts at the kept length
    // and runs to the end. A "*" for the whole fails ReadNumber. A negative total means unknown
    // and accepts any whole.
    return first && last && whole && *first == part.length && *last + 1 == *whole &&
           *last >= *first && (part.total < 0 || static_cast<std::uint64_t>(part.total) == *whole);
}

std::optional<KeptPart> ClaimKeptPart(const PartPlace& place, const std::string& fileName) {
    // The folder descriptor is needed only while Resume opens the part, and is closed right after.
    if (!place.folder.ready) return std::nullopt;
    const int fd = OpenPictureFolder(place.folder);
    if (fd < 0) return std::nullopt;
    KeptPart part;
    const text::WriteStatus status =
        part.file.Resume(fd, fileName, KeptPartName(place.recordAddress, place.folder.path));
    ::close(fd);
    // A damaged part goes with `part`.
    if (status != text::WriteStatus::Written || !ReadTrailer(part, place.url)) return std::nullopt;
    return part;
}

bool KeepPart(text::PendingFile file, const PartPlace& place, std::string_view validator,
              long long total) {
    const std::string_view url = place.url;
    // The trailer is newline-separated, and the validator goes into a header line. Without a
    // validator the If-Range guard could not be sent.
    if (!file.Holds() || validator.empty() || url.find('\n') != std::string_view::npos ||
        validator.find_first_of("\r\n") != std::string_view::npos) {
        return false;
    }
    struct stat st {};
    // The picture length is taken from the file itself before anything is appended; an empty part
    // is not kept.
    if (::fstatat(file.Folder(), file.TemporaryName().c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 ||
        st.st_size <= 0) {
        return false;
    }
    std::string trailer(url);
    trailer += '\n';
    trailer += validator;
    trailer += '\n';
    trailer += std::to_string(total);
    if (trailer.size() > kLongestTrailer) return false;
    const std::string footer = Hex(static_cast<std::uint64_t>(st.st_size), 16) +
                               Hex(trailer.size(), 8) + std::string(kMark);
    // Trailer and footer go in one Append. The counter below rises only when both the append and
    // the Keep succeed.
    const bool kept = file.Append(trailer + footer) == text::WriteStatus::Written &&
                      file.Keep(KeptPartName(place.recordAddress, place.folder.path)) ==
                          text::WriteStatus::Written;
    if (kept) keptParts.fetch_add(1, std::memory_order_acq_rel);
    return kept;
}

}  // namespace vantrel::download
