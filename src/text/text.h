#pragma once

// Byte-string helpers that respect the code page of the text.
//
// Every text in the program is a byte string in the system code page. Searches step over
// multi-byte characters as units, so a match never starts on the second byte of a character:
// in GBK the trail byte of a double-byte character can equal an ASCII letter or "\".
//
// Positions are 0-based byte offsets; "not found" is std::string::npos.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::text {

enum class CodePage {
    Utf8,  // the system code page on Linux and the one the program uses
    Gbk,   // lead byte 0x81-0xFE followed by a trail byte 0x40-0xFE
};

constexpr std::size_t npos = std::string::npos;

// The process-wide system code page (UTF-8 unless changed). Tests pass a code page explicitly.
CodePage SystemCodePage();
void SetSystemCodePage(CodePage cp);

// Length in bytes of the character that starts at byte i (1 for a stray or truncated byte).
std::size_t CharLength(std::string_view s, std::size_t i, CodePage cp);

// Marks which byte offsets start a character. Computing it once per text keeps repeated
// searches over a long text linear.
class CharStarts {
  public:
    CharStarts(std::string_view s, CodePage cp);
    bool IsStart(std::size_t i) const { return i < starts_.size() ? starts_[i] != 0 : i == size_; }
    std::size_t size() const { return size_; }

  private:
    std::vector<std::uint8_t> starts_;
    std::size_t size_;
};

// First occurrence of `what` that starts on a character boundary at `from` or later.
std::size_t Find(std::string_view s, std::string_view what, std::size_t from, CodePage cp);
std::size_t Find(std::string_view s, std::string_view what, std::size_t from, const CharStarts& cs);
inline std::size_t Find(std::string_view s, std::string_view what, std::size_t from = 0) {
    return Find(s, what, from, SystemCodePage());
}

inline bool Contains(std::string_view s, std::string_view what, CodePage cp = SystemCodePage()) {
    return Find(s, what, 0, cp) != npos;
}

// Replaces every occurrence, left to right, without overlaps: a replaced stretch never takes
// part in a later match. An empty `what` changes nothing.
std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with,
                       CodePage cp = SystemCodePage());

// ASCII A-Z become a-z; nothing else changes, and the length stays the same. A GBK trail byte
// that happens to be a capital letter is part of its character and is left alone.
std::string AsciiLower(std::string_view s, CodePage cp = SystemCodePage());

// Case-blind (ASCII letters only) search; same boundary rules as Find.
std::size_t FindIgnoreCase(std::string_view s, std::string_view what, std::size_t from = 0,
                           CodePage cp = SystemCodePage());

// Full-width forms (U+FF01-U+FF5E, the ideographic space; GBK 0xA3xx and 0xA1A1) become their
// ordinary ASCII equivalents; everything else stays.
std::string ToHalfWidth(std::string_view s, CodePage cp = SystemCodePage());

// The number at the start of a text: full-width characters made ordinary, leading blanks
// skipped, then the longest leading decimal number with optional sign, fraction and exponent.
// 0 when the text does not start with one.
double LeadingNumber(std::string_view s, CodePage cp = SystemCodePage());
// The same, truncated toward zero and clamped to the range of long long.
long long LeadingInteger(std::string_view s, CodePage cp = SystemCodePage());

// A blank is the ASCII space or the full-width space (GBK 0xA1 0xA1, UTF-8 U+3000).
// Length of the blank at byte i, or 0 when none starts there.
std::size_t BlankLength(std::string_view s, std::size_t i, CodePage cp = SystemCodePage());
// Blanks removed at both ends.
std::string Trim(std::string_view s, CodePage cp = SystemCodePage());
// True when the text is empty or made of blanks only.
bool IsBlank(std::string_view s, CodePage cp = SystemCodePage());

// Splits at every occurrence of `sep`. An empty text gives no field; a separator at the very end
// adds no empty last field; an empty field anywhere else counts.
std::vector<std::string> SplitFields(std::string_view s, std::string_view sep,
                                     CodePage cp = SystemCodePage());

}  // namespace vantrel::text
