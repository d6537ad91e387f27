// The settings file: any file content is read without harm, and a value written is read back as
// written while every other entry keeps its value.
//
// Input: option byte (bit 0: GBK; bit 1: repeat the value past the longest value a read
// returns), then the file's content, the section, the key, the value, and another section and
// key to watch, separated by NULs.

#include <dirent.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "app/core/profile.h"
#include "fuzz_input.h"
#include "text/text.h"

namespace {

namespace text = vantrel::text;
using vantrel::app::Profile;
using vantrel::fuzz::Check;

std::string_view TrimAscii(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\r'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

bool SameName(std::string_view a, std::string_view b) {
    return text::AsciiLower(TrimAscii(a)) == text::AsciiLower(TrimAscii(b));
}

// Names that the file's line format can hold: a section name ends at "]", a key at "=", a line
// break ends both, a key line that begins with "[" reads as a section, and a byte-order mark in
// front of a line is not part of it.
bool PlainSection(std::string_view s) {
    return s.find_first_of("]\r\n") == std::string_view::npos;
}
bool PlainKey(std::string_view k) {
    return k.find_first_of("=\r\n") == std::string_view::npos && !TrimAscii(k).starts_with("[") &&
           !k.starts_with("\xEF\xBB\xBF");
}

// What a read gives back for a written value: line breaks written as blanks, blanks at the ends
// and one pair of surrounding quotes dropped, cut to the longest value on a character start.
std::string ValueAsRead(std::string_view written) {
    std::string v(written);
    for (char& c : v) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    std::string_view s = TrimAscii(v);
    if (s.size() >= 2 && (s.front() == '"' || s.front() == '\'') && s.back() == s.front()) {
        s = s.substr(1, s.size() - 2);
    }
    if (s.size() > Profile::kMaxValueBytes) {
        const text::CharStarts starts(s, text::SystemCodePage());
        std::size_t cut = Profile::kMaxValueBytes;
        while (cut > 0 && !starts.IsStart(cut)) --cut;
        s = s.substr(0, cut);
    }
    return std::string(s);
}

std::size_t EntriesIn(const std::string& folder) {
    std::size_t n = 0;
    if (DIR* dir = ::opendir(folder.c_str())) {
        while (const dirent* entry = ::readdir(dir)) {
            const std::string_view name = entry->d_name;
            if (name != "." && name != "..") ++n;
        }
        ::closedir(dir);
    }
    return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const vantrel::fuzz::CodePageScope scope(input.CodePage());
    const std::string_view content = input.Next();
    const std::string_view section = input.Next();
    const std::string_view key = input.Next();
    std::string value(input.Next());
    const std::string_view otherSection = input.Next();
    const std::string_view otherKey = input.Next();
    if (input.Option(1) && !value.empty()) {
        while (value.size() <= Profile::kMaxValueBytes) value += value;
    }

    const std::string& folder = vantrel::fuzz::ScratchFolder();
    const std::string file = folder + "/img.ini";
    std::ofstream(file, std::ios::binary | std::ios::trunc) << content;
    const Profile profile(file);

    const std::string old = profile.Read(section, key);
    Check(old.size() <= Profile::kMaxValueBytes, "a read is cut to the longest value", old);
    const std::string otherBefore = profile.Read(otherSection, otherKey);

    Check(profile.Write(section, key, value), "a write into a writable folder succeeds");
    Check(EntriesIn(folder) == 1, "a write leaves no temporary file behind");

    if (PlainSection(section) && PlainKey(key)) {
        const std::string read = profile.Read(section, key);
        Check(read == ValueAsRead(value), "a written value reads back", read);
        if (!SameName(section, otherSection) || !SameName(key, otherKey)) {
            Check(profile.Read(otherSection, otherKey) == otherBefore,
                  "a write keeps every other entry", otherBefore);
        }
        // Writing the same value again changes nothing in the file.
        std::ifstream first(file, std::ios::binary);
        const std::string once{std::istreambuf_iterator<char>(first), {}};
        Check(profile.Write(section, key, value), "a second write succeeds");
        std::ifstream second(file, std::ios::binary);
        const std::string twice{std::istreambuf_iterator<char>(second), {}};
        Check(once == twice, "writing a value again leaves the file as it was", twice);
    }
    return 0;
}
