#include "picking/caption_text.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <unordered_map>

namespace vantrel::picking {

namespace {

struct Named {
    std::string_view name;
    char32_t code;
};

// U+00A0 to U+00FF, in the order of their code points.
constexpr std::array<std::string_view, 96> kLatin1 = {
    "nbsp",   "iexcl",  "cent",   "pound",  "curren", "yen",    "brvbar", "sect",   "uml",
    "copy",   "ordf",   "laquo",  "not",    "shy",    "reg",    "macr",   "deg",    "plusmn",
    "sup2",   "sup3",   "acute",  "micro",  "para",   "middot", "cedil",  "sup1",   "ordm",
    "raquo",  "frac14", "frac12", "frac34", "iquest", "Agrave", "Aacute", "Acirc",  "Atilde",
    "Auml",   "Aring",  "AElig",  "Ccedil", "Egrave", "Eacute", "Ecirc",  "Euml",   "Igrave",
    "Iacute", "Icirc",  "Iuml",   "ETH",    "Ntilde", "Ograve", "Oacute", "Ocirc",  "Otilde",
    "Ouml",   "times",  "Oslash", "Ugrave", "Uacute", "Ucirc",  "Uuml",   "Yacute", "THORN",
    "szlig",  "agrave", "aacute", "acirc",  "atilde", "auml",   "aring",  "aelig",  "ccedil",
    "egrave", "eacute", "ecirc",  "euml",   "igrave", "iacute", "icirc",  "iuml",   "eth",
    "ntilde", "ograve", "oacute", "ocirc",  "otilde", "ouml",   "divide", "oslash", "ugrave",
    "uacute", "ucirc",  "uuml",   "yacute", "thorn",  "yuml",
};

// The rest of the HTML 4 set, plus "apos". "lang" and "rang" take the code points that browsers
// give them today.
constexpr Named kOthers[] = {
    {"quot", 0x22},      {"amp", 0x26},      {"apos", 0x27},      {"lt", 0x3C},
    {"gt", 0x3E},        {"OElig", 0x152},   {"oelig", 0x153},    {"Scaron", 0x160},
    {"scaron", 0x161},   {"Yuml", 0x178},    {"fnof", 0x192},     {"circ", 0x2C6},
    {"tilde", 0x2DC},    {"Alpha", 0x391},   {"Beta", 0x392},     {"Gamma", 0x393},
    {"Delta", 0x394},    {"Epsilon", 0x395}, {"Zeta", 0x396},     {"Eta", 0x397},
    {"Theta", 0x398},    {"Iota", 0x399},    {"Kappa", 0x39A},    {"Lambda", 0x39B},
    {"Mu", 0x39C},       {"Nu", 0x39D},      {"Xi", 0x39E},       {"Omicron", 0x39F},
    {"Pi", 0x3A0},       {"Rho", 0x3A1},     {"Sigma", 0x3A3},    {"Tau", 0x3A4},
    {"Upsilon", 0x3A5},  {"Phi", 0x3A6},     {"Chi", 0x3A7},      {"Psi", 0x3A8},
    {"Omega", 0x3A9},    {"alpha", 0x3B1},   {"beta", 0x3B2},     {"gamma", 0x3B3},
    {"delta", 0x3B4},    {"epsilon", 0x3B5}, {"zeta", 0x3B6},     {"eta", 0x3B7},
    {"theta", 0x3B8},    {"iota", 0x3B9},    {"kappa", 0x3BA},    {"lambda", 0x3BB},
    {"mu", 0x3BC},       {"nu", 0x3BD},      {"xi", 0x3BE},       {"omicron", 0x3BF},
    {"pi", 0x3C0},       {"rho", 0x3C1},     {"sigmaf", 0x3C2},   {"sigma", 0x3C3},
    {"tau", 0x3C4},      {"upsilon", 0x3C5}, {"phi", 0x3C6},      {"chi", 0x3C7},
    {"psi", 0x3C8},      {"omega", 0x3C9},   {"thetasym", 0x3D1}, {"upsih", 0x3D2},
    {"piv", 0x3D6},      {"ensp", 0x2002},   {"emsp", 0x2003},    {"thinsp", 0x2009},
    {"zwnj", 0x200C},    {"zwj", 0x200D},    {"lrm", 0x200E},     {"rlm", 0x200F},
    {"ndash", 0x2013},   {"mdash", 0x2014},  {"lsquo", 0x2018},   {"rsquo", 0x2019},
    {"sbquo", 0x201A},   {"ldquo", 0x201C},  {"rdquo", 0x201D},   {"bdquo", 0x201E},
    {"dagger", 0x2020},  {"Dagger", 0x2021}, {"bull", 0x2022},    {"hellip", 0x2026},
    {"permil", 0x2030},  {"prime", 0x2032},  {"Prime", 0x2033},   {"lsaquo", 0x2039},
    {"rsaquo", 0x203A},  {"oline", 0x203E},  {"frasl", 0x2044},   {"euro", 0x20AC},
    {"image", 0x2111},   {"weierp", 0x2118}, {"real", 0x211C},    {"trade", 0x2122},
    {"alefsym", 0x2135}, {"larr", 0x2190},   {"uarr", 0x2191},    {"rarr", 0x2192},
    {"darr", 0x2193},    {"harr", 0x2194},   {"crarr", 0x21B5},   {"lArr", 0x21D0},
    {"uArr", 0x21D1},    {"rArr", 0x21D2},   {"dArr", 0x21D3},    {"hArr", 0x21D4},
    {"forall", 0x2200},  {"part", 0x2202},   {"exist", 0x2203},   {"empty", 0x2205},
    {"nabla", 0x2207},   {"isin", 0x2208},   {"notin", 0x2209},   {"ni", 0x220B},
    {"prod", 0x220F},    {"sum", 0x2211},    {"minus", 0x2212},   {"lowast", 0x2217},
    {"radic", 0x221A},   {"prop", 0x221D},   {"infin", 0x221E},   {"ang", 0x2220},
    {"and", 0x2227},     {"or", 0x2228},     {"cap", 0x2229},     {"cup", 0x222A},
    {"int", 0x222B},     {"there4", 0x2234}, {"sim", 0x223C},     {"cong", 0x2245},
    {"asymp", 0x2248},   {"ne", 0x2260},     {"equiv", 0x2261},   {"le", 0x2264},
    {"ge", 0x2265},      {"sub", 0x2282},    {"sup", 0x2283},     {"nsub", 0x2284},
    {"sube", 0x2286},    {"supe", 0x2287},   {"oplus", 0x2295},   {"otimes", 0x2297},
    {"perp", 0x22A5},    {"sdot", 0x22C5},   {"lceil", 0x2308},   {"rceil", 0x2309},
    {"lfloor", 0x230A},  {"rfloor", 0x230B}, {"lang", 0x27E8},    {"rang", 0x27E9},
    {"loz", 0x25CA},     {"spades", 0x2660}, {"clubs", 0x2663},   {"hearts", 0x2665},
    {"diams", 0x2666},
};

// The longest name above; a longer run of letters and digits after "&" is no named reference.
constexpr std::size_t kLongestName = 8;
// Enough digits for any code point with leading zeros to spare; more is no reference.
constexpr std::size_t kMostDigits = 16;

const std::unordered_map<std::string_view, char32_t>& NamedTable() {
    static const auto* table = [] {
        auto* t = new std::unordered_map<std::string_view, char32_t>();
        for (std::size_t i = 0; i < kLatin1.size(); ++i)
            t->emplace(kLatin1[i], static_cast<char32_t>(0xA0 + i));
        for (const Named& n : kOthers) t->emplace(n.name, n.code);
        return t;
    }();
    return *table;
}

// What a numeric reference to 0x80-0x9F shows: the page reads those numbers as the Windows
// Latin-1 code page does. 0 where that code page has no character.
constexpr std::array<char32_t, 32> kC1 = {
    0x20AC, 0,      0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0,      0x017D, 0,      0,      0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0,      0x017E, 0x0178,
};

bool IsAsciiAlnum(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

int DigitValue(char c, bool hex) {
    if (c >= '0' && c <= '9') return c - '0';
    if (!hex) return -1;
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// The character a numeric reference stands for, 0 when it stands for none that a caption may
// hold.
char32_t NumericCharacter(std::uint64_t v) {
    if (v >= 0x80 && v <= 0x9F) return kC1[v - 0x80];
    if (v == 0 || v > 0x10FFFF || (v >= 0xD800 && v <= 0xDFFF)) return 0;
    if (v < 0x20 || v == 0x7F) return 0;
    return static_cast<char32_t>(v);
}

// Appends `c` in the code page; false when the code page cannot hold it.
bool AppendCharacter(std::string& out, char32_t c, text::CodePage cp) {
    if (c < 0x80) {
        out += static_cast<char>(c);
        return true;
    }
    if (cp != text::CodePage::Utf8) return false;
    if (c < 0x800) {
        out += static_cast<char>(0xC0 | (c >> 6));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else if (c < 0x10000) {
        out += static_cast<char>(0xE0 | (c >> 12));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    } else {
        out += static_cast<char>(0xF0 | (c >> 18));
        out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
        out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
        out += static_cast<char>(0x80 | (c & 0x3F));
    }
    return true;
}

struct Reference {
    char32_t code = 0;       // 0: no reference starts here
    std::size_t length = 0;  // bytes from "&" to ";" inclusive
};

// The reference that starts with the "&" at `at`.
Reference ReferenceAt(std::string_view s, std::size_t at) {
    std::size_t i = at + 1;
    if (i < s.size() && s[i] == '#') {
        ++i;
        const bool hex = i < s.size() && (s[i] == 'x' || s[i] == 'X');
        if (hex) ++i;
        const std::size_t first = i;
        std::uint64_t v = 0;
        int d = 0;
        while (i < s.size() && i - first < kMostDigits && (d = DigitValue(s[i], hex)) >= 0) {
            v = v * (hex ? 16 : 10) + static_cast<std::uint64_t>(d);
            ++i;
        }
        if (i == first || i >= s.size() || s[i] != ';') return {};
        return {NumericCharacter(v), i + 1 - at};
    }
    const std::size_t first = i;
    while (i < s.size() && i - first <= kLongestName && IsAsciiAlnum(s[i])) ++i;
    if (i == first || i - first > kLongestName || i >= s.size() || s[i] != ';') return {};
    return {NamedCharacterReference(s.substr(first, i - first)), i + 1 - at};
}

}  // namespace

char32_t NamedCharacterReference(std::string_view name) {
    const auto& table = NamedTable();
    const auto it = table.find(name);
    return it == table.end() ? 0 : it->second;
}

std::string DecodeCharacterReferences(std::string_view s, text::CodePage cp) {
    std::size_t amp = s.find('&');
    if (amp == std::string_view::npos) return std::string(s);
    // A byte scan never splits a character: "&" lies below every GBK trail byte, so it always
    // starts a character, and the ASCII bytes that follow it are characters of their own, since
    // no lead byte is ASCII.
    std::string out;
    out.reserve(s.size());
    std::size_t done = 0;
    while (amp != std::string_view::npos) {
        const Reference ref = ReferenceAt(s, amp);
        if (ref.code != 0) {
            std::string decoded;
            if (AppendCharacter(decoded, ref.code, cp)) {
                out.append(s.substr(done, amp - done));
                out += decoded;
                done = amp + ref.length;
            }
        }
        amp = s.find('&', amp + 1);
        if (amp != std::string_view::npos && amp < done) amp = s.find('&', done);
    }
    out.append(s.substr(done));
    return out;
}

}  // namespace vantrel::picking
