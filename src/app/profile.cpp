/*
 * Reads and writes single values of an INI-style text file at file_. Section and key names are
 * matched after trimming blanks and lowering ASCII letters. Every call reads the whole file
 * afresh. ReadIfPresent walks the lines for a matching key inside a matching section. Write
 * rebuilds the full text with the key replaced, added to the end of its section, or added under a
 * new section at the end of the file. Each line keeps the break it was read with, and a write
 * reaches the file through a temporary file that is renamed over it.
 */
#include "app/profile.h"

#include <fcntl.h>
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <system_error>
#include <vector>

#include "text/text.h"

namespace vantrel::app {
namespace {

// One line with its break split off, so that a rewrite gives every line back its own ending.
struct Line {
    std::string body;     // without its line break
    std::string newline;  // "\n", "\r\n" or empty for a last line without one
};

std::optional<std::string> ReadWholeFile(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    if (!in) return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Splits on "\n" and moves a "\r" just before it into the break, e.g. "a\r\nb" gives {"a","\r\n"}
// and {"b",""}. Empty input gives no lines, and a final "\n" adds no empty line.
std::vector<Line> SplitLines(std::string_view data) {
    std::vector<Line> lines;
    std::size_t start = 0;
    while (start < data.size()) {
        const std::size_t nl = data.find('\n', start);
        if (nl == std::string_view::npos) {
            lines.push_back({std::string(data.substr(start)), ""});
            break;
        }
        std::size_t end = nl;
        std::string newline = "\n";
        // The bound keeps an empty line from looking at the last byte of the line before it.
        if (end > start && data[end - 1] == '\r') {
            --end;
            newline = "\r\n";
        }
        lines.push_back({std::string(data.substr(start, end - start)), newline});
        start = nl + 1;
    }
    return lines;
}

std::string_view TrimAscii(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Lets "[ Img ]" match a section asked for as "img", and " DIR = x" match the key "dir".
bool SameName(std::string_view a, std::string_view b) {
    return text::AsciiLower(TrimAscii(a)) == text::AsciiLower(TrimAscii(b));
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = TrimAscii(line);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    // Text after the first "]" is ignored, so "[img] ; note" names "img", and "[]" gives an empty
    // name.
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

// Key and value of a "key=value" line, or nothing.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    // Splits at the first "=", so a value may itself hold "=".
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(TrimAscii(line.substr(0, eq)), TrimAscii(line.substr(eq + 1)));
}

std::string_view DropBom(std::string_view line) {
    // Lets a first line such as "[img]" still parse when a UTF-8 byte-order mark stands before it.
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return line;
}

// HOME when it is set and not empty, then the password database entry, then the current folder.
std::string HomeDirectory() {
    if (const char* home = std::getenv("HOME"); home && *home) return home;
    if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir) return pw->pw_dir;
    return ".";
}

}  // namespace

std::filesystem::path Profile::DefaultPath() {
    std::filesystem::path base;
    // XDG_CONFIG_HOME counts only when it is absolute. "/x" gives "/x/vantrel/img.ini", while an
    // empty or relative value falls back to "~/.config".
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg == '/') {
        base = xdg;
    } else {
        base = std::filesystem::path(HomeDirectory()) / ".config";
    }
    return base / "vantrel" / "img.ini";
}

std::string Profile::Read(std::string_view section, std::string_view key) const {
    // An unreadable file and an absent key both give an empty string.
    return ReadIfPresent(section, key).value_or(std::string());
}

std::optional<std::string> Profile::ReadIfPresent(std::string_view section,
                                                  std::string_view key) const {
    const std::optional<std::string> data = ReadWholeFile(file_);
    if (!data) return std::nullopt;
    bool inSection = false;
    // Every header resets inSection, so keys count in any section of that name, and the first
    // match in file order wins.
    for (const Line& line : SplitLines(*data)) {
        const std::string_view body = DropBom(line.body);
        if (const auto name = SectionName(body)) {
            inSection = SameName(*name, section);
            continue;
        }
        if (!inSection) continue;
        const auto kv = KeyValue(body);
        if (!kv || !SameName(kv->first, key)) continue;
        std::string_view value = kv->second;
        // One pair of matching quotes is removed, so "\"a b\"" gives "a b". A lone quote stays.
        if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
            value.back() == value.front()) {
            value = value.substr(1, value.size() - 2);
        }
        if (value.size() > kMaxValueBytes) {
            // Cut on a character boundary so the text stays well formed.
            const text::CharStarts starts(value, text::SystemCodePage());
            std::size_t cut = kMaxValueBytes;
            while (cut > 0 && !starts.IsStart(cut)) --cut;
            value = value.substr(0, cut);
        }
        return std::string(value);
    }
    return std::nullopt;
}

bool Profile::Write(std::string_view section, std::string_view key, std::string_view value) const {
    std::string cleanValue(value);
    // Line breaks become spaces so the entry stays on one line and cannot start another key or
    // section.
    for (char& c : cleanValue) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    const std::string entry = std::string(key) + "=" + cleanValue;

    const std::string data = ReadWholeFile(file_).value_or(std::string());
    std::vector<Line> lines = SplitLines(data);
    std::string newline = "\n";
    // New lines end in "\r\n" when the file's first line does, otherwise in "\n".
    if (!lines.empty() && lines.front().newline == "\r\n") newline = "\r\n";

    // Find the section, the key's line in it, and the last non-blank line of the section (where
    // a new key goes).
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastInSection = 0;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view body = DropBom(lines[i].body);
        if (const auto name = SectionName(body)) {
            // Stops at the header after the section, so only the first section of that name is
            // edited. Blank lines at its end stay after any key added there.
            if (sectionLine) break;
            if (SameName(*name, section)) {
                sectionLine = i;
                lastInSection = i;
            }
            continue;
        }
        if (!sectionLine) continue;
        if (!TrimAscii(body).empty()) lastInSection = i;
        const auto kv = KeyValue(body);
        if (kv && SameName(kv->first, key)) {
            keyLine = i;
            break;
        }
    }

    if (keyLine) {
        // Keep a byte-order mark that stood in front of the key on the file's first line.
        const bool bom = *keyLine == 0 && lines[0].body.rfind("\xEF\xBB\xBF", 0) == 0;
        lines[*keyLine].body = (bom ? "\xEF\xBB\xBF" : "") + entry;
    } else if (sectionLine) {
        // Without a break, the section's last line would run into the added entry.
        if (lines[lastInSection].newline.empty()) lines[lastInSection].newline = newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(lastInSection) + 1,
                     Line{entry, newline});
    } else {
        if (!lines.empty() && lines.back().newline.empty()) lines.back().newline = newline;
        // For example, an empty file with Write("img", "dir", "/p") becomes "[img]\ndir=/p\n".
        lines.push_back({"[" + std::string(section) + "]", newline});
        lines.push_back({entry, newline});
    }

    std::string out;
    out.reserve(data.size() + entry.size() + 16);
    for (const Line& line : lines) {
        out += line.body;
        out += line.newline;
    }

    std::error_code ec;
    const std::filesystem::path dir = file_.parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    std::filesystem::path temp = file_;
    // The temporary file sits beside the target and carries the process id, so the rename stays in
    // one folder and two processes do not share a temporary file.
    temp += ".tmp." + std::to_string(getpid());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    // Errors from create_directories are not checked; a folder that is still missing shows up here
    // as a failed open.
    if (fd < 0) return false;
    std::size_t done = 0;
    bool ok = true;
    // Short writes go on from where they stopped, and writes interrupted by a signal are retried.
    while (done < out.size()) {
        const ssize_t n = ::write(fd, out.data() + done, out.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<std::size_t>(n);
    }
    // Data is synced before the rename. On any failure the temporary file is removed and the old
    // file stays as it was.
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && std::rename(temp.c_str(), file_.c_str()) != 0) ok = false;
    if (!ok) ::unlink(temp.c_str());
    return ok;
}

}  // namespace vantrel::app
