#include "app/core/profile.h"

#include <optional>
#include <system_error>
#include <vector>

#include "text/ascii.h"
#include "text/atomic_file.h"
#include "text/config_folder.h"
#include "text/text.h"
#include "text/whole_file.h"

namespace vantrel::app {
namespace {

struct Line {
    std::string body;     // without its line break
    std::string newline;  // "\n", "\r\n" or empty for a last line without one
};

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
        if (end > start && data[end - 1] == '\r') {
            --end;
            newline = "\r\n";
        }
        lines.push_back({std::string(data.substr(start, end - start)), newline});
        start = nl + 1;
    }
    return lines;
}

// Blanks around names and values. A carriage return left over from a line break counts as one.
constexpr std::string_view kBlanks = " \t\r";

bool SameName(std::string_view a, std::string_view b) {
    return text::AsciiLower(text::TrimAscii(a, kBlanks)) ==
           text::AsciiLower(text::TrimAscii(b, kBlanks));
}

// The section name of a "[name]" line, or nothing for any other line.
std::optional<std::string_view> SectionName(std::string_view line) {
    line = text::TrimAscii(line, kBlanks);
    if (line.size() < 2 || line.front() != '[') return std::nullopt;
    const std::size_t close = line.find(']');
    if (close == std::string_view::npos) return std::nullopt;
    return line.substr(1, close - 1);
}

// Key and value of a "key=value" line, or nothing.
std::optional<std::pair<std::string_view, std::string_view>> KeyValue(std::string_view line) {
    const std::size_t eq = line.find('=');
    if (eq == std::string_view::npos) return std::nullopt;
    return std::make_pair(text::TrimAscii(line.substr(0, eq), kBlanks),
                          text::TrimAscii(line.substr(eq + 1), kBlanks));
}

std::string_view DropBom(std::string_view line) {
    if (line.substr(0, 3) == "\xEF\xBB\xBF") line.remove_prefix(3);
    return line;
}

// "key=value", with the line breaks of the value written as blanks: they would start new lines.
std::string Entry(std::string_view key, std::string_view value) {
    std::string entry = std::string(key) + "=" + std::string(value);
    for (std::size_t i = key.size() + 1; i < entry.size(); ++i) {
        if (entry[i] == '\r' || entry[i] == '\n') entry[i] = ' ';
    }
    return entry;
}

// Where a key stands in the file's lines.
struct KeyPlace {
    std::optional<std::size_t> sectionLine;
    std::optional<std::size_t> keyLine;
    std::size_t lastInSection = 0;  // the last non-blank line of the section: a new key goes after
};

KeyPlace FindKey(const std::vector<Line>& lines, std::string_view section, std::string_view key) {
    KeyPlace place;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        const std::string_view body = DropBom(lines[i].body);
        if (const auto name = SectionName(body)) {
            if (place.sectionLine) break;
            if (SameName(*name, section)) {
                place.sectionLine = i;
                place.lastInSection = i;
            }
            continue;
        }
        if (!place.sectionLine) continue;
        if (!text::TrimAscii(body, kBlanks).empty()) place.lastInSection = i;
        const auto kv = KeyValue(body);
        if (kv && SameName(kv->first, key)) {
            place.keyLine = i;
            break;
        }
    }
    return place;
}

// Replaces the key's line, or adds the line to its section, or adds the section at the end. New
// lines take the line break of the file's first line.
void PlaceEntry(std::vector<Line>& lines, const KeyPlace& place, std::string_view section,
                const std::string& entry) {
    const std::string newline = !lines.empty() && lines.front().newline == "\r\n" ? "\r\n" : "\n";
    if (place.keyLine) {
        // Keep a byte-order mark that stood in front of the key on the file's first line.
        const bool bom = *place.keyLine == 0 && lines[0].body.rfind("\xEF\xBB\xBF", 0) == 0;
        lines[*place.keyLine].body = (bom ? "\xEF\xBB\xBF" : "") + entry;
    } else if (place.sectionLine) {
        Line& last = lines[place.lastInSection];
        if (last.newline.empty()) last.newline = newline;
        lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(place.lastInSection) + 1,
                     Line{entry, newline});
    } else {
        if (!lines.empty() && lines.back().newline.empty()) lines.back().newline = newline;
        lines.push_back({"[" + std::string(section) + "]", newline});
        lines.push_back({entry, newline});
    }
}

}  // namespace

std::filesystem::path Profile::DefaultPath() {
    return std::filesystem::path(text::ProgramConfigFolder()) / "img.ini";
}

std::string Profile::Read(std::string_view section, std::string_view key) const {
    return ReadIfPresent(section, key).value_or(std::string());
}

std::optional<std::string> Profile::ReadIfPresent(std::string_view section,
                                                  std::string_view key) const {
    const std::optional<std::string> data = text::ReadWholeFile(file_.string());
    if (!data) return std::nullopt;
    bool inSection = false;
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
    const std::string data = text::ReadWholeFile(file_.string()).value_or(std::string());
    std::vector<Line> lines = SplitLines(data);
    const std::string entry = Entry(key, value);
    PlaceEntry(lines, FindKey(lines, section, key), section, entry);

    std::string out;
    out.reserve(data.size() + entry.size() + 16);
    for (const Line& line : lines) {
        out += line.body;
        out += line.newline;
    }

    std::error_code ec;
    const std::filesystem::path dir = file_.parent_path();
    if (!dir.empty()) std::filesystem::create_directories(dir, ec);
    // Its own ending tells a settings temporary from a picture's to the cleanup at start.
    return text::WriteFileAtomically(file_.string(), out, 0644, text::kSettingsSuffix) ==
           text::WriteStatus::Written;
}

}  // namespace vantrel::app
