/*
 * Implements the code-page-aware byte-string helpers. CharLength, built on Utf8Length and
 * GbkLength, is the one rule for how many bytes a character takes. Searches confirm that a match
 * starts on a character boundary, either by walking forward from byte 0 or through a CharStarts
 * table computed once per text, which ReplaceAll and SplitFields use for their repeated searches.
 * AsciiLower, ToHalfWidth and Trim step character by character by the same rule, and LeadingNumber
 * parses after ToHalfWidth.
 */
#include "text/text.h"

#include <locale.h>
#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>

namespace vantrel::text {

namespace {

std::atomic<CodePage> g_codePage{CodePage::Utf8};

// A lead byte sets the expected length; a stray byte, a truncated sequence or a wrong continuation
// byte counts as one byte, so every walk advances. Example: E3 80 80 gives 3, while E3 41 gives 1
// and leaves 41 to start its own character.
std::size_t Utf8Length(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    std::size_t n = 1;
    if (b >= 0xF0 && b <= 0xF7) {
        n = 4;
    } else if (b >= 0xE0) {
        n = b <= 0xEF ? 3 : 1;
    } else if (b >= 0xC2) {
        n = 2;
    }
    if (n == 1 || i + n > s.size()) return 1;
    for (std::size_t k = 1; k < n; ++k) {
        const auto c = static_cast<unsigned char>(s[i + k]);
        if ((c & 0xC0) != 0x80) return 1;
    }
    return n;
}

// A lead byte in 0x81-0xFE takes the next byte only when one follows and lies in 0x40-0xFE;
// otherwise it stands alone.
std::size_t GbkLength(std::string_view s, std::size_t i) {
    const auto b = static_cast<unsigned char>(s[i]);
    if (b < 0x81 || b > 0xFE || i + 1 >= s.size()) return 1;
    const auto t = static_cast<unsigned char>(s[i + 1]);
    return (t >= 0x40 && t <= 0xFE) ? 2 : 1;
}

bool IsAsciiUpper(char c) {
    return c >= 'A' && c <= 'Z';
}
char LowerAscii(char c) {
    return IsAsciiUpper(c) ? static_cast<char>(c - 'A' + 'a') : c;
}

// Boundary test without a precomputed table: walk from the start. Used by the one-off searches.
template <typename Pred>
std::size_t ScanForward(std::string_view s, std::size_t from, CodePage cp, Pred matchAt) {
    // Walks from byte 0, not from `from`, since only a walk from the start knows where characters
    // begin.
    std::size_t i = 0;
    while (i < s.size()) {
        if (i >= from && matchAt(i)) return i;
        i += CharLength(s, i, cp);
    }
    // The end position is tried too, so an empty match can land at s.size().
    if (i >= from && matchAt(i)) return i;
    return npos;
}

}  // namespace

CodePage SystemCodePage() {
    return g_codePage.load(std::memory_order_relaxed);
}
void SetSystemCodePage(CodePage cp) {
    g_codePage.store(cp, std::memory_order_relaxed);
}

std::size_t CharLength(std::string_view s, std::size_t i, CodePage cp) {
    if (i >= s.size()) return 1;
    return cp == CodePage::Gbk ? GbkLength(s, i) : Utf8Length(s, i);
}

// One flag per byte; IsStart also treats s.size() as a boundary and anything beyond it as none.
CharStarts::CharStarts(std::string_view s, CodePage cp) : starts_(s.size(), 0), size_(s.size()) {
    std::size_t i = 0;
    if (cp == CodePage::Utf8) {
        // In UTF-8 a byte starts a character unless it continues a valid sequence; mark the
        // ASCII run quickly, which is nearly all of an HTML text.
        while (i < s.size()) {
            if (static_cast<unsigned char>(s[i]) < 0x80) {
                starts_[i++] = 1;
                continue;
            }
            starts_[i] = 1;
            i += Utf8Length(s, i);
        }
        return;
    }
    while (i < s.size()) {
        starts_[i] = 1;
        i += GbkLength(s, i);
    }
}

std::size_t Find(std::string_view s, std::string_view what, std::size_t from,
                 const CharStarts& cs) {
    if (from > s.size()) return npos;
    // An empty `what` matches at the first boundary at or after `from`, which may be s.size().
    if (what.empty()) {
        for (std::size_t i = from; i <= s.size(); ++i)
            if (cs.IsStart(i)) return i;
        return npos;
    }
    std::size_t pos = from;
    while (true) {
        pos = s.find(what, pos);
        if (pos == std::string_view::npos) return npos;
        if (cs.IsStart(pos)) return pos;
        // A candidate inside a character is passed by one byte, and the library search looks for
        // the next.
        ++pos;
    }
}

std::size_t Find(std::string_view s, std::string_view what, std::size_t from, CodePage cp) {
    if (from > s.size()) return npos;
    if (what.empty()) return ScanForward(s, from, cp, [](std::size_t) { return true; });
    // Fast path: find candidates with the library search, then confirm the boundary by walking
    // forward from the last confirmed boundary. The walk never goes back, so this is linear.
    std::size_t boundary = 0;
    std::size_t pos = from;
    while (true) {
        pos = s.find(what, pos);
        if (pos == std::string_view::npos) return npos;
        while (boundary < pos) boundary += CharLength(s, boundary, cp);
        if (boundary == pos) return pos;
        pos = boundary;  // the candidate sat inside a character; resume at the next boundary
    }
}

std::string ReplaceAll(std::string_view s, std::string_view what, std::string_view with,
                       CodePage cp) {
    // With an empty pattern the loop below would match at the same spot forever.
    if (what.empty()) return std::string(s);
    // Boundaries found once: searching again from the start of the text for every occurrence
    // would make a long text with many occurrences quadratic.
    const CharStarts starts(s, cp);
    std::string out;
    out.reserve(s.size());
    std::size_t at = 0;
    while (true) {
        const std::size_t pos = Find(s, what, at, starts);
        if (pos == npos) break;
        out.append(s.substr(at, pos - at));
        out.append(with);
        // Resuming past the whole match keeps matches from overlapping: "aaa" with "aa" replaced
        // by "b" gives "ba".
        at = pos + what.size();
    }
    out.append(s.substr(at));
    return out;
}

std::string AsciiLower(std::string_view s, CodePage cp) {
    std::string out(s);
    if (cp == CodePage::Utf8) {
        // UTF-8 continuation bytes are never ASCII, so every ASCII byte is a character.
        for (char& c : out) c = LowerAscii(c);
        return out;
    }
    std::size_t i = 0;
    while (i < out.size()) {
        const std::size_t n = GbkLength(out, i);
        if (n == 1) out[i] = LowerAscii(out[i]);
        i += n;
    }
    return out;
}

std::size_t FindIgnoreCase(std::string_view s, std::string_view what, std::size_t from,
                           CodePage cp) {
    const std::string ls = AsciiLower(s, cp);
    const std::string lw = AsciiLower(what, cp);
    return Find(ls, lw, from, cp);
}

std::string ToHalfWidth(std::string_view s, CodePage cp) {
    std::string out;
    out.reserve(s.size());
    std::size_t i = 0;
    while (i < s.size()) {
        const std::size_t n = CharLength(s, i, cp);
        const auto b0 = static_cast<unsigned char>(s[i]);
        // n == 2 proves a trail byte exists, so s[i + 1] stays in range; n == 3 below does the
        // same for UTF-8.
        if (cp == CodePage::Gbk && n == 2) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            if (b0 == 0xA3 && b1 >= 0xA1 && b1 <= 0xFE) {
                // Subtracting 0x80 maps trail 0xA1 to 0x21 and 0xFE to 0x7E, the printable ASCII
                // range.
                out.push_back(static_cast<char>(b1 - 0x80));
                i += 2;
                continue;
            }
            if (b0 == 0xA1 && b1 == 0xA1) {
                out.push_back(' ');
                i += 2;
                continue;
            }
        } else if (cp == CodePage::Utf8 && n == 3) {
            const auto b1 = static_cast<unsigned char>(s[i + 1]);
            const auto b2 = static_cast<unsigned char>(s[i + 2]);
            // The three bytes carry 4 + 6 + 6 bits; a fixed offset then maps U+FF01 to 0x21 and
            // U+FF5E to 0x7E.
            const unsigned cpnt = ((b0 & 0x0Fu) << 12) | ((b1 & 0x3Fu) << 6) | (b2 & 0x3Fu);
            if (cpnt >= 0xFF01 && cpnt <= 0xFF5E) {
                out.push_back(static_cast<char>(cpnt - 0xFF01 + 0x21));
                i += 3;
                continue;
            }
            if (cpnt == 0x3000) {
                out.push_back(' ');
                i += 3;
                continue;
            }
        }
        out.append(s.substr(i, n));
        i += n;
    }
    return out;
}

double LeadingNumber(std::string_view s, CodePage cp) {
    const std::string h = ToHalfWidth(s, cp);
    std::size_t i = 0;
    while (i < h.size() && (h[i] == ' ' || h[i] == '\t' || h[i] == '\n' || h[i] == '\r' ||
                            h[i] == '\v' || h[i] == '\f'))
        ++i;
    const std::size_t start = i;
    // A sign with no digits after it gives 0 below.
    if (i < h.size() && (h[i] == '+' || h[i] == '-')) ++i;
    const std::size_t digitsStart = i;
    while (i < h.size() && h[i] >= '0' && h[i] <= '9') ++i;
    std::size_t intDigits = i - digitsStart;
    std::size_t fracDigits = 0;
    if (i < h.size() && h[i] == '.') {
        std::size_t j = i + 1;
        while (j < h.size() && h[j] >= '0' && h[j] <= '9') ++j;
        fracDigits = j - i - 1;
        // The point joins the number only when digits stand on a side of it: "5." and ".5" parse,
        // a lone "." gives 0.
        if (intDigits + fracDigits > 0) i = j;
    }
    if (intDigits + fracDigits == 0) return 0.0;
    if (i < h.size() && (h[i] == 'e' || h[i] == 'E')) {
        std::size_t j = i + 1;
        if (j < h.size() && (h[j] == '+' || h[j] == '-')) ++j;
        const std::size_t expDigits = j;
        while (j < h.size() && h[j] >= '0' && h[j] <= '9') ++j;
        // The exponent is kept only when digits follow, so "3e" and "3e+" read as 3.
        if (j > expDigits) i = j;
    }
    // Only the checked stretch reaches strtod_l, so forms it would otherwise accept, such as hex
    // or inf, never do; "  -1.5e3x" yields "-1.5e3", so -1500.
    const std::string number = h.substr(start, i - start);
    // Read in the C locale: the window's toolkit adopts the user's locale at start, and one that
    // writes decimals with a comma would otherwise stop the conversion at the ".".
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", locale_t{});
    return strtod_l(number.c_str(), nullptr, cLocale);
}

long long LeadingInteger(std::string_view s, CodePage cp) {
    const double v = std::trunc(LeadingNumber(s, cp));
    if (std::isnan(v)) return 0;
    // A bound just under the long long range, so the cast below never overflows; strtod's huge
    // results clamp here.
    constexpr double kMax = 9.2e18;
    if (v >= kMax) return std::numeric_limits<long long>::max();
    if (v <= -kMax) return std::numeric_limits<long long>::min();
    return static_cast<long long>(v);
}

std::size_t BlankLength(std::string_view s, std::size_t i, CodePage cp) {
    if (i >= s.size()) return 0;
    if (s[i] == ' ') return 1;
    if (cp == CodePage::Gbk) {
        // compare takes at most the bytes left, so a blank cut off at the end does not match.
        return (s.compare(i, 2, "\xA1\xA1") == 0) ? 2 : 0;
    }
    return (s.compare(i, 3, "\xE3\x80\x80") == 0) ? 3 : 0;
}

std::string Trim(std::string_view s, CodePage cp) {
    // Walk characters once, remembering where the last non-blank character ends.
    std::size_t i = 0;
    std::size_t first = npos;
    std::size_t end = 0;
    while (i < s.size()) {
        const std::size_t blank = BlankLength(s, i, cp);
        if (blank > 0) {
            i += blank;
            continue;
        }
        const std::size_t n = CharLength(s, i, cp);
        // first marks the first non-blank character and end follows the last one, so trailing
        // blanks fall outside: " ab " gives first 1, end 3, "ab".
        if (first == npos) first = i;
        i += n;
        end = i;
    }
    if (first == npos) return {};
    return std::string(s.substr(first, end - first));
}

bool IsBlank(std::string_view s, CodePage cp) {
    return Trim(s, cp).empty();
}

std::vector<std::string> SplitFields(std::string_view s, std::string_view sep, CodePage cp) {
    std::vector<std::string> fields;
    // An empty separator cannot split, so a non-empty text is one field.
    if (s.empty() || sep.empty()) {
        if (!s.empty()) fields.emplace_back(s);
        return fields;
    }
    const CharStarts starts(s, cp);
    std::size_t at = 0;
    // The loop stops once at reaches the end, so a trailing separator adds no field, while "a,,b"
    // still gives "a", "", "b".
    while (at < s.size()) {
        const std::size_t pos = Find(s, sep, at, starts);
        if (pos == npos) {
            fields.emplace_back(s.substr(at));
            break;
        }
        fields.emplace_back(s.substr(at, pos - at));
        at = pos + sep.size();
    }
    return fields;
}

}  // namespace vantrel::text
