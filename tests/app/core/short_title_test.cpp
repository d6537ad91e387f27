/*
 * Tests ShortTitle, which shortens a page title for a tab. Both code pages give the same visible
 * results. A title longer than 20 bytes keeps at most 20 characters and gets "...". Full-width
 * forms become half width and stars become asterisks. Control characters count half.
 */
#include "app/core/short_title.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::app {
namespace {

using text::CodePage;

// Joins n copies of s; an n of zero or less gives an empty string.
std::string Repeat(const std::string& s, int n) {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
}

// One title, its expected tab text, and a name printed when they differ.
struct Case {
    const char* what;
    std::string title;
    std::string tab;
};

// GBK: 中 D6D0, 图 CDBC, Ａ A3C1, １ A3B1, ！ A3A1, ideographic space A1A1, ～ A1AB, ￣ A3FE,
// ☆ A1EE, ★ A1EF.
const std::string kZhong = "\xD6\xD0";
const std::string kTu = "\xCD\xBC";

TEST(ShortTitleTest, Gbk) {
    // 19 letters and one Chinese character are 20 characters but 21 bytes, so all of them stay and
    // "..." follows; with "\t" and 20 Chinese characters, a 20th character would bring the count
    // to 20.5, so it is dropped.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly 20 letters", Repeat("a", 20), Repeat("a", 20)},
        {"25 letters", Repeat("b", 25), Repeat("b", 20) + "..."},
        {"12 Chinese characters are 24 bytes", Repeat(kZhong, 12), Repeat(kZhong, 12) + "..."},
        {"10 Chinese characters", Repeat(kZhong, 10), Repeat(kZhong, 10)},
        {"21 Chinese characters", Repeat(kTu, 21), Repeat(kTu, 20) + "..."},
        {"19 letters and one Chinese", Repeat("c", 19) + kZhong, Repeat("c", 19) + kZhong + "..."},
        {"full width comes back half width", "\xA3\xC1\xA3\xB1\xA3\xA1", "A1!"},
        {"space, tilde and the full-width ones", "a b~c\xA1\xA1\xA1\xAB\xA3\xFE", "a b~c ~~"},
        {"stars become asterisks", "\xA1\xEE" + kZhong + "\xA1\xEF", "*" + kZhong + "*"},
        {"a control character counts half", "\t" + Repeat(kZhong, 19) + "x",
         "\t" + Repeat(kZhong, 19) + "..."},
        {"two control characters make one", "\t\t" + Repeat(kZhong, 20),
         "\t\t" + Repeat(kZhong, 19) + "..."},
        {"never half a character", "\t" + Repeat(kZhong, 20), "\t" + Repeat(kZhong, 19) + "..."},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ShortTitle(c.title, CodePage::Gbk), c.tab) << c.what;
    }
}

TEST(ShortTitleTest, Utf8HasTheSameVisibleResult) {
    // Chinese characters take three bytes here but count as two, as in GBK, so the same lengths
    // decide each cut.
    const Case cases[] = {
        {"empty", "", ""},
        {"exactly 20 letters", Repeat("a", 20), Repeat("a", 20)},
        {"25 letters", Repeat("b", 25), Repeat("b", 20) + "..."},
        {"12 Chinese characters count as 24 bytes", Repeat("中", 12), Repeat("中", 12) + "..."},
        {"10 Chinese characters", Repeat("中", 10), Repeat("中", 10)},
        {"21 Chinese characters", Repeat("图", 21), Repeat("图", 20) + "..."},
        {"19 letters and one Chinese", Repeat("c", 19) + "中", Repeat("c", 19) + "中..."},
        {"full width comes back half width", "Ａ１！ｚ～", "A1!z~"},
        {"space, tilde and the full-width ones", "a b~c\u3000\uFF5E\uFFE3", "a b~c ~~"},
        {"stars become asterisks", "☆中★", "*中*"},
        {"four-byte characters count once", Repeat("😀", 21), Repeat("😀", 20) + "..."},
        {"a control character counts half", "\t" + Repeat("中", 19) + "x",
         "\t" + Repeat("中", 19) + "..."},
        {"two control characters make one", "\t\t" + Repeat("中", 20),
         "\t\t" + Repeat("中", 19) + "..."},
        {"other symbols stay", "©é€", "©é€"},
    };
    // Only the code page differs from the GBK test.
    for (const Case& c : cases) {
        EXPECT_EQ(ShortTitle(c.title, CodePage::Utf8), c.tab) << c.what;
    }
}

}  // namespace
}  // namespace vantrel::app
