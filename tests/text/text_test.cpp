/*
 * Tests the code-page-aware text routines for UTF-8 and GBK: character length, search,
 * replacement, ASCII lowering, reading a leading number, trimming, splitting and the process-wide
 * default code page. The recurring rule is that a GBK trail byte whose value lies in the ASCII
 * range belongs to its character and is never matched, lowered or trimmed as an ASCII byte of its
 * own. Most tests run a case table under SCOPED_TRACE, so a failure names the code page and the
 * input.
 */
#include "text/text.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <clocale>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

namespace vantrel::text {
namespace {

// GBK characters whose second byte reads as ASCII: 乗 ends in "\", 乭 in "h", 丠 in "H".
constexpr const char* kGbkBackslash = "\x81\x5C";
constexpr const char* kGbkH = "\x81\x68";
constexpr const char* kGbkCapitalH = "\x81\x48";

// Joining the parts at run time keeps a hex escape from swallowing a following hex-digit letter,
// as "\x5C" followed by "b" would in a single literal.
std::string Gbk(std::initializer_list<std::string> parts) {
    std::string s;
    for (const auto& p : parts) s += p;
    return s;
}

// Only labels the traces; any value other than Gbk prints as UTF-8.
const char* Name(CodePage cp) {
    return cp == CodePage::Gbk ? "GBK" : "UTF-8";
}

TEST(CharLength, CountsLeadAndTrailBytesAsOneCharacter) {
    EXPECT_EQ(CharLength(kGbkBackslash, 0, CodePage::Gbk), 2u);
    EXPECT_EQ(CharLength("\x81", 0, CodePage::Gbk), 1u);      // lead byte cut off at the end
    EXPECT_EQ(CharLength("\x81\x30", 0, CodePage::Gbk), 1u);  // not a trail byte
    EXPECT_EQ(CharLength("\x81\x81", 0, CodePage::Gbk), 2u);  // trail byte that is also a lead
    EXPECT_EQ(CharLength("乗", 0, CodePage::Utf8), 3u);
    EXPECT_EQ(CharLength("\xE4\xB9", 0, CodePage::Utf8), 1u);  // truncated sequence
    EXPECT_EQ(CharLength("\x97", 0, CodePage::Utf8), 1u);      // stray continuation byte
}

struct FindCase {
    CodePage cp;
    std::string text;
    std::string what;
    std::size_t from;
    std::size_t expected;
};

TEST(Find, StepsOverMultiByteCharacters) {
    // In UTF-8 the byte 0x68 cannot be part of a multi-byte character, so "href=" after 乭 is found
    // at byte 3; a start past the end, as 7 on "abc", yields npos.
    const std::vector<FindCase> cases = {
        {CodePage::Utf8, "abcabc", "abc", 0, 0},
        {CodePage::Utf8, "abcabc", "abc", 1, 3},
        {CodePage::Utf8, "abcabc", "abc", 4, npos},
        {CodePage::Utf8, "abc", "c", 7, npos},
        {CodePage::Utf8, "乭href=", "href=", 0, 3},
        {CodePage::Utf8, "乗\\", "\\", 0, 3},
        // 乭 + "ref=" holds the bytes of "href=", starting inside the character.
        {CodePage::Gbk, Gbk({kGbkH, "ref=x"}), "href=", 0, npos},
        {CodePage::Gbk, Gbk({kGbkH, "ref=x"}), "ref=", 0, 2},
        {CodePage::Gbk, Gbk({"a", kGbkBackslash, "\\b"}), "\\", 0, 3},
        // Starting the search on a trail byte does not make that byte a character.
        {CodePage::Gbk, Gbk({kGbkBackslash, "\\"}), "\\", 1, 2},
        // 0x81 0x81 is one character, so the "h" after it starts one.
        {CodePage::Gbk, Gbk({"\x81\x81", "href="}), "href=", 0, 2},
        {CodePage::Gbk, Gbk({kGbkH, "ref=", kGbkH, "href="}), "href=", 0, 8},
        {CodePage::Gbk, "ab\x81", "\x81", 0, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.cp)) + " find \"" + c.what + "\" from " +
                     std::to_string(c.from));
        EXPECT_EQ(Find(c.text, c.what, c.from, c.cp), c.expected);
        // The overload taking precomputed CharStarts must agree with the one given a code page.
        EXPECT_EQ(Find(c.text, c.what, c.from, CharStarts(c.text, c.cp)), c.expected);
        // Contains has no start position, so it is compared only for the cases that search from 0.
        if (c.from == 0) {
            EXPECT_EQ(Contains(c.text, c.what, c.cp), c.expected != npos);
        }
    }
}

TEST(ReplaceAll, GoesLeftToRightWithoutOverlaps) {
    struct Case {
        CodePage cp;
        std::string text, what, with, expected;
    };
    // After a match the scan resumes behind it: "aaa" with "aa" gives "ba", not "bb"; an empty
    // search text leaves the input unchanged.
    const std::vector<Case> cases = {
        {CodePage::Utf8, "aaaa", "aa", "b", "bb"},
        {CodePage::Utf8, "aaa", "aa", "b", "ba"},
        // The inserted text is not searched again.
        {CodePage::Utf8, "ab", "a", "aa", "aab"},
        {CodePage::Utf8, "a-b-c", "-", "", "abc"},
        {CodePage::Utf8, "abc", "", "x", "abc"},
        {CodePage::Utf8, "乗\\乗", "\\", "/", "乗/乗"},
        {CodePage::Gbk, Gbk({kGbkBackslash, "\\"}), "\\", "/", Gbk({kGbkBackslash, "/"})},
        {CodePage::Gbk, Gbk({kGbkH, "ref=a href=b"}), "href=", "", Gbk({kGbkH, "ref=a b"})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.cp)) + " replace \"" + c.what + "\" in " + c.text);
        EXPECT_EQ(ReplaceAll(c.text, c.what, c.with, c.cp), c.expected);
    }
}

TEST(AsciiLower, LowersAsciiLettersOnlyAndKeepsCharacters) {
    struct Case {
        CodePage cp;
        std::string text, expected;
    };
    const std::vector<Case> cases = {
        {CodePage::Utf8, "<IMG SRC=\"A.JPG\">", "<img src=\"a.jpg\">"},
        {CodePage::Utf8, "丠SRC=Ä", "丠src=Ä"},
        // 丠 keeps its trail byte "H": lowering it would turn it into 乭 (0x81 0x68).
        {CodePage::Gbk, kGbkCapitalH, kGbkCapitalH},
        {CodePage::Gbk, Gbk({kGbkCapitalH, "REF=", "H"}), Gbk({kGbkCapitalH, "ref=", "h"})},
        {CodePage::Gbk, "\x81", "\x81"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(Name(c.cp));
        const std::string lower = AsciiLower(c.text, c.cp);
        EXPECT_EQ(lower, c.expected);
        // Lowering changes bytes in place and never the length.
        EXPECT_EQ(lower.size(), c.text.size());
    }
    // Where it matters: the lowered 丠 must not become a place where "href=" is found.
    const std::string lowered = AsciiLower(Gbk({"x", kGbkCapitalH, "REF="}), CodePage::Gbk);
    // The lowered 丠 keeps its trail byte 0x48, so no "href=" appears across the character
    // boundary.
    EXPECT_EQ(Find(lowered, "href=", 0, CodePage::Gbk), npos);
    // FindIgnoreCase keeps to character boundaries too, while plain ASCII case still folds in
    // UTF-8.
    EXPECT_EQ(FindIgnoreCase(Gbk({kGbkCapitalH, "REF="}), "href=", 0, CodePage::Gbk), npos);
    EXPECT_EQ(FindIgnoreCase("a HREF=", "href=", 0, CodePage::Utf8), 2u);
}

TEST(LeadingNumber, ReadsTheNumberAtTheStart) {
    struct Case {
        CodePage cp;
        std::string text;
        double number;
        long long integer;
    };
    // Too large an integer part saturates LeadingInteger at the long long limit while
    // LeadingNumber returns 1e23.
    constexpr long long kMax = std::numeric_limits<long long>::max();
    // Full-width digits, signs and points count as their ASCII forms; "7e" stops before the bare
    // "e"; in the last GBK case the first character is no digit, so the result is 0.
    const std::vector<Case> cases = {
        {CodePage::Utf8, "12px", 12, 12},
        {CodePage::Utf8, "  3.75元", 3.75, 3},
        {CodePage::Utf8, "-2.7", -2.7, -2},  // truncated toward zero, not floored
        {CodePage::Utf8, "+8", 8, 8},
        {CodePage::Utf8, ".5", 0.5, 0},
        {CodePage::Utf8, "-.5", -0.5, 0},
        {CodePage::Utf8, "1.2.3", 1.2, 1},
        {CodePage::Utf8, "2e3x", 2000, 2000},
        {CodePage::Utf8, "7e", 7, 7},
        {CodePage::Utf8, "", 0, 0},
        {CodePage::Utf8, "abc12", 0, 0},
        {CodePage::Utf8, "- 5", 0, 0},
        {CodePage::Utf8, ".", 0, 0},
        {CodePage::Utf8, "-", 0, 0},
        {CodePage::Utf8, "99999999999999999999999", 1e23, kMax},
        {CodePage::Utf8, "１２３", 123, 123},
        {CodePage::Utf8, "－４．５", -4.5, -4},
        {CodePage::Utf8, "＋９", 9, 9},
        {CodePage::Utf8, "\u3000 7秒", 7, 7},
        {CodePage::Gbk, "\xA3\xB1\xA3\xB2", 12, 12},
        {CodePage::Gbk, "\xA1\xA1\xA3\xAD\xA3\xB3\xA3\xAE\xA3\xB9", -3.9, -3},
        {CodePage::Gbk,
         "\x81\x5C"
         "5",
         0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.cp)) + " number of \"" + c.text + "\"");
        EXPECT_DOUBLE_EQ(LeadingNumber(c.text, c.cp), c.number);
        EXPECT_EQ(LeadingInteger(c.text, c.cp), c.integer);
    }
    // The negative counterpart saturates at the lowest long long.
    EXPECT_EQ(LeadingInteger("-99999999999999999999999", CodePage::Utf8),
              std::numeric_limits<long long>::min());
}

// The window's toolkit adopts the user's locale at start; a number in a control still reads
// with a decimal point when that locale writes decimals with a comma.
TEST(LeadingNumber, ReadsTheDecimalPointWhateverTheLocale) {
    // setlocale may overwrite the string it returns on a later call, so the current name is copied
    // before switching.
    const std::string before = std::setlocale(LC_NUMERIC, nullptr);
    const char* comma = nullptr;
    // Several spellings are tried, since systems name the same locale differently.
    for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "fr_FR.UTF-8", "fr_FR.utf8"}) {
        if (std::setlocale(LC_NUMERIC, name) != nullptr) {
            comma = name;
            break;
        }
    }
    std::string generated;
    if (comma == nullptr) {
        // None installed: build one from the system's locale sources into a temporary folder.
        generated = ::testing::TempDir() + "vantrel_locale_XXXXXX";
        if (mkdtemp(generated.data()) != nullptr &&
            std::system(
                ("localedef -i de_DE -f UTF-8 " + generated + "/de_DE.UTF-8 >/dev/null 2>&1")
                    .c_str()) == 0) {
            // LOCPATH makes the C library search the generated folder for the locale built just
            // above.
            setenv("LOCPATH", generated.c_str(), 1);
            if (std::setlocale(LC_NUMERIC, "de_DE.UTF-8") != nullptr) comma = "de_DE.UTF-8";
        }
    }
    if (comma == nullptr) GTEST_SKIP() << "no locale with a decimal comma can be had";
    // Each value is read while the comma locale is active, and the locale and LOCPATH are restored
    // before any check, so later tests run as before.
    const double half = LeadingNumber("0.5", CodePage::Utf8);
    const double scaled = LeadingNumber("1.5e3", CodePage::Utf8);
    // Full-width digits mixed with an ASCII point and exponent: 2.5e1 gives 25.
    const long long integer = LeadingInteger("２.５e1", CodePage::Utf8);
    std::setlocale(LC_NUMERIC, before.c_str());
    if (!generated.empty()) {
        unsetenv("LOCPATH");
        std::error_code ignored;
        std::filesystem::remove_all(generated, ignored);
    }
    EXPECT_DOUBLE_EQ(half, 0.5) << comma;
    EXPECT_DOUBLE_EQ(scaled, 1500) << comma;
    EXPECT_EQ(integer, 25) << comma;
}

TEST(Trim, RemovesAsciiAndFullWidthBlanksAtBothEnds) {
    struct Case {
        CodePage cp;
        std::string text, trimmed;
        bool blank;
    };
    const std::vector<Case> cases = {
        {CodePage::Utf8, "  a b  ", "a b", false},
        {CodePage::Utf8, "\u3000a\u3000 ", "a", false},
        {CodePage::Utf8, "", "", true},
        {CodePage::Utf8, " \u3000 ", "", true},
        {CodePage::Utf8, "\t", "\t", false},  // only the space and the full-width space are blanks
        {CodePage::Utf8, "\xE3\x80", "\xE3\x80", false},
        {CodePage::Gbk,
         "\xA1\xA1"
         "a\xA1\xA1",
         "a", false},
        {CodePage::Gbk, "\xA1\xA1 ", "", true},
        // 0x81 0xA1 is one character; its trail byte and the next byte are not a blank.
        {CodePage::Gbk, " \x81\xA1\xA1\xA1 ", "\x81\xA1", false},
        {CodePage::Gbk, "\x81\xA1\xA1", "\x81\xA1\xA1", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.cp)) + " trim \"" + c.text + "\"");
        EXPECT_EQ(Trim(c.text, c.cp), c.trimmed);
        EXPECT_EQ(IsBlank(c.text, c.cp), c.blank);
    }
    EXPECT_EQ(BlankLength("a\u3000", 1, CodePage::Utf8), 3u);
    EXPECT_EQ(BlankLength("\xA1\xA1", 0, CodePage::Gbk), 2u);
    EXPECT_EQ(BlankLength("\xA1\xA1", 0, CodePage::Utf8), 0u);
}

TEST(SplitFields, KeepsInnerEmptyFieldsButNoTrailingOne) {
    struct Case {
        CodePage cp;
        std::string text, sep;
        std::vector<std::string> fields;
    };
    // A trailing separator adds no final empty field, a lone separator yields one empty field,
    // empty text yields none, and an empty separator returns the whole text.
    const std::vector<Case> cases = {
        {CodePage::Utf8, "1,2,3", ",", {"1", "2", "3"}},
        {CodePage::Utf8, "1,,3", ",", {"1", "", "3"}},
        {CodePage::Utf8, "1,2,", ",", {"1", "2"}},
        {CodePage::Utf8, ",1", ",", {"", "1"}},
        {CodePage::Utf8, ",", ",", {""}},
        {CodePage::Utf8, "", ",", {}},
        {CodePage::Utf8, "a", "", {"a"}},
        {CodePage::Utf8, "a::b", "::", {"a", "b"}},
        {CodePage::Gbk, Gbk({"x", kGbkBackslash, "\\y"}), "\\", {Gbk({"x", kGbkBackslash}), "y"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(Name(c.cp)) + " split \"" + c.text + "\"");
        EXPECT_EQ(SplitFields(c.text, c.sep, c.cp), c.fields);
    }
}

// This test changes process-wide state and puts back UTF-8 at its end.
TEST(SystemCodePage, DefaultsToUtf8AndCanBeChanged) {
    EXPECT_EQ(SystemCodePage(), CodePage::Utf8);
    SetSystemCodePage(CodePage::Gbk);
    // Without a code page argument Find uses the system code page; under GBK 0x81 0x68 is one
    // character, so "ref=" is found at 2.
    EXPECT_EQ(Find(Gbk({kGbkH, "ref="}), "ref="), 2u);
    SetSystemCodePage(CodePage::Utf8);
    // Under UTF-8 the lone 0x81 counts as one character, so "href=" starts right after it at 1.
    EXPECT_EQ(Find(Gbk({kGbkH, "ref="}), "href="), 1u);
}

}  // namespace
}  // namespace vantrel::text
