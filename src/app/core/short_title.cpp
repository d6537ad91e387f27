#include "app/core/short_title.h"

#include <cstdint>

namespace vantrel::app {
namespace {

constexpr std::size_t kKeptBytes = 40;  // 20 double-byte characters
constexpr std::size_t kLongTitle = 20;

bool IsControl(unsigned char c) {
    return c < 0x20 || c == 0x7F;
}

std::string ShortTitleGbk(std::string_view t) {
    // Full width: every printable ASCII character becomes a double-byte one.
    std::string wide;
    wide.reserve(t.size() * 2);
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = text::CharLength(t, i, text::CodePage::Gbk);
        const auto c = static_cast<unsigned char>(t[i]);
        if (len == 1 && c >= '!' && c <= '}') {
            wide += '\xA3';
            wide += static_cast<char>(c + 0x80);
        } else if (len == 1 && c == ' ') {
            wide += "\xA1\xA1";
        } else if (len == 1 && c == '~') {
            wide += "\xA1\xAB";
        } else {
            wide.append(t, i, len);
        }
        i += len;
    }

    // Keep 40 bytes, but never half of a double-byte character: a cut lead byte would pair up
    // with whatever text follows the title.
    std::size_t keep = 0;
    while (keep < wide.size()) {
        const std::size_t len = text::CharLength(wide, keep, text::CodePage::Gbk);
        if (keep + len > kKeptBytes) break;
        keep += len;
    }

    // Back to half width.
    std::string out;
    out.reserve(keep);
    for (std::size_t i = 0; i < keep;) {
        const std::size_t len = text::CharLength(wide, i, text::CodePage::Gbk);
        const auto lead = static_cast<unsigned char>(wide[i]);
        const auto trail = len == 2 ? static_cast<unsigned char>(wide[i + 1]) : 0;
        if (len == 2 && lead == 0xA3 && trail >= 0xA1 && trail <= 0xFE) {
            out += static_cast<char>(trail - 0x80);
        } else if (len == 2 && lead == 0xA1 && trail == 0xA1) {
            out += ' ';
        } else if (len == 2 && lead == 0xA1 && trail == 0xAB) {
            out += '~';
        } else if (len == 2 && lead == 0xA1 && (trail == 0xEE || trail == 0xEF)) {
            out += '*';
        } else {
            out.append(wide, i, len);
        }
        i += len;
    }
    if (t.size() > kLongTitle) out += "...";
    return out;
}

// The code point of the UTF-8 character of `len` bytes at i; 0xFFFFFFFF for a stray byte.
std::uint32_t CodePoint(std::string_view s, std::size_t i, std::size_t len) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (len == 1) return b0 < 0x80 ? b0 : 0xFFFFFFFFu;
    std::uint32_t cp = len == 2 ? (b0 & 0x1F) : len == 3 ? (b0 & 0x0F) : (b0 & 0x07);
    for (std::size_t k = 1; k < len; ++k)
        cp = (cp << 6) | (static_cast<unsigned char>(s[i + k]) & 0x3F);
    return cp;
}

std::string ShortTitleUtf8(std::string_view t) {
    // Each character costs what it would take in GBK once widened: a control character or a
    // stray byte 1, anything else 2. The widening and narrowing leave a character unchanged
    // except for the full-width forms, which come back as ASCII.
    std::string out;
    std::size_t budget = 0;
    std::size_t gbkLength = 0;
    bool cut = false;
    for (std::size_t i = 0; i < t.size();) {
        const std::size_t len = text::CharLength(t, i, text::CodePage::Utf8);
        const std::uint32_t cp = CodePoint(t, i, len);
        const bool single = cp == 0xFFFFFFFFu || IsControl(static_cast<unsigned char>(t[i]));
        const std::size_t cost = (len == 1 && single) ? 1 : 2;
        gbkLength += (cp < 0x80) ? 1 : (cp == 0xFFFFFFFFu ? 1 : 2);
        if (!cut && budget + cost <= kKeptBytes) {
            budget += cost;
            if (cp >= 0xFF01 && cp <= 0xFF5E) {
                out += static_cast<char>(cp - 0xFEE0);
            } else if (cp == 0x3000) {
                out += ' ';
            } else if (cp == 0xFFE3) {
                out += '~';
            } else if (cp == 0x2605 || cp == 0x2606) {
                out += '*';
            } else {
                out.append(t, i, len);
            }
        } else {
            cut = true;
        }
        i += len;
    }
    if (gbkLength > kLongTitle) out += "...";
    return out;
}

}  // namespace

std::string ShortTitle(std::string_view title, text::CodePage cp) {
    return cp == text::CodePage::Gbk ? ShortTitleGbk(title) : ShortTitleUtf8(title);
}

}  // namespace vantrel::app
