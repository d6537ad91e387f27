// Captions read as the page's text, and the two boxes of the tab "设置": the address filter and
// the caption removal, alone and through the scanner.

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "listed.h"
#include "picking/caption_text.h"
#include "picking/extract.h"
#include "picking/picture_rules.h"

namespace vantrel::picking {
namespace {

using pictures::PictureList;
using testing::Listed;
using testing::Pictures;
using text::CodePage;

TEST(DecodeCharacterReferences, TurnsReferencesIntoTheirCharacters) {
    struct Case {
        const char* in;
        const char* out;
        CodePage cp = CodePage::Utf8;
    };
    const Case cases[] = {
        {"a &quot;b&quot; &amp; c", "a \"b\" & c"},
        {"&lt;b&gt; &apos;x&apos;", "<b> 'x'"},
        {"1&nbsp;2",
         "1\xC2\xA0"
         "2"},
        {"&copy;&eacute;&Eacute;&yuml;&szlig;", "©éÉÿß"},
        {"&euro;&mdash;&hellip;&trade;&alpha;&Omega;&hearts;", "€—…™αΩ♥"},
        {"&#233;&#xE9;&#XE9;&#x4e2d;&#25991;", "ééé中文"},
        {"&#x1F600;", "\xF0\x9F\x98\x80"},
        {"&#0000065;", "A"},
        // Numbers 0x80-0x9F are read as the Windows Latin-1 code page reads them.
        {"&#150;&#128;", "–€"},
        // One pass: a reference that a decoded "&" forms is not decoded again.
        {"&amp;lt; &amp;amp;", "&lt; &amp;"},
        // Not references, or none that names a character a caption may hold: left as written.
        {"AT&T & co", "AT&T & co"},
        {"&amp &lt", "&amp &lt"},
        {"&AMP; &Amp; &unknown; &toolongname;", "&AMP; &Amp; &unknown; &toolongname;"},
        {"&#; &#x; &#xG; &#12a;", "&#; &#x; &#xG; &#12a;"},
        {"&#0; &#xD800; &#x110000; &#99999999999999999999;",
         "&#0; &#xD800; &#x110000; &#99999999999999999999;"},
        {"&#7; &#x7F; &#129;", "&#7; &#x7F; &#129;"},
        {"&&amp;;", "&&;"},
        {"", ""},
        {"trailing &", "trailing &"},
        // Bytes that are no valid text pass through untouched.
        {"\xFF&amp;\xC3", "\xFF&\xC3"},
        // GBK holds the ASCII ones; the others stay as written.
        {"\xD6\xD0&amp;&eacute;&#x4e2d;", "\xD6\xD0&&eacute;&#x4e2d;", CodePage::Gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.in);
        EXPECT_EQ(DecodeCharacterReferences(c.in, c.cp), c.out);
    }
    EXPECT_EQ(NamedCharacterReference("nbsp"), U'\u00A0');
    EXPECT_EQ(NamedCharacterReference("thetasym"), U'\u03D1');
    EXPECT_EQ(NamedCharacterReference("Nbsp"), 0u);
}

TEST(DecodeCharacterReferences, LongInputIsDecodedInOnePass) {
    std::string in;
    std::string out;
    for (int i = 0; i < 200000; ++i) {
        in += "x&amp;&#;";
        out += "x&&#;";
    }
    EXPECT_EQ(DecodeCharacterReferences(in, CodePage::Utf8), out);
}

TEST(PictureRules, KeepsAddressesThatHoldOneOfTheTerms) {
    struct Case {
        const char* keep;
        const char* address;
        bool kept;
        CodePage cp = CodePage::Utf8;
    };
    const Case cases[] = {
        {"", "http://a.test/x.jpg", true},
        {"  \xE3\x80\x80 ", "http://a.test/x.jpg", true},  // blanks only: no filter
        {"/big/", "http://a.test/big/x.jpg", true},
        {"/big/", "http://a.test/small/x.jpg", false},
        {"BIG", "http://a.test/Big/x.jpg", true},  // ASCII case folded both ways
        {"big", "http://a.test/BIG/x.jpg", true},
        {"thumb large", "http://a.test/large/1.jpg", true},
        {"thumb large", "http://a.test/thumb/1.jpg", true},
        {"thumb large", "http://a.test/small/1.jpg", false},
        {"thumb\xE3\x80\x80large", "http://a.test/large/1.jpg", true},  // full-width space
        {"thumb\tlarge", "http://a.test/large/1.jpg", false},           // a tab is no blank
        {".png", "", false},
        {"图片", "http://a.test/图片/1.jpg", true},
        {"É", "http://a.test/é.jpg", false},  // only ASCII letters fold
        // Any bytes: a broken term matches only where the same bytes stand.
        {"\xFF\xC3", "http://a.test/\xFF\xC3.jpg", true},
        {"\xFF", "http://a.test/x.jpg", false},
        // A term never matches from the middle of a character.
        {"\xA9", "http://a.test/\xC3\xA9.jpg", false},
        {"a", "http://x.test/\xD6\x61.jpg", false, CodePage::Gbk},
        {"a", "http://x.test/\xD6\x61.jpg", true, CodePage::Utf8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.keep) + " | " + c.address);
        EXPECT_EQ(PictureRules(c.keep, "", c.cp).Keeps(c.address), c.kept);
    }
    EXPECT_EQ(PictureRules(" a\xE3\x80\x80  B ", "").KeepTerms(),
              (std::vector<std::string>{"a", "b"}));
}

TEST(PictureRules, RemovesEveryOccurrenceOfTheText) {
    struct Case {
        const char* remove;
        const char* caption;
        const char* out;
        CodePage cp = CodePage::Utf8;
    };
    const Case cases[] = {
        {"", "cat - Site", "cat - Site"},
        {" - Site", "cat - Site", "cat"},
        {"-", "a-b-c-", "abc"},
        {"aa", "aaa", "a"},              // left to right, no overlaps
        {"Site", "site Site", "site "},  // exact bytes, case counts
        {" ", "a b c", "abc"},           // blanks are removed as typed
        {"图", "图片图", "片"},
        {"cat", "cat", ""},
        {"longer than the caption", "cat", "cat"},
        // A removal never cuts a character in two.
        {"\xA9", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xC3", "caf\xC3\xA9", "caf\xC3\xA9"},
        {"\xFF",
         "a\xFF"
         "b\xFF",
         "ab"},
        {"\x61",
         "\xD6\x61"
         "a",
         "\xD6\x61", CodePage::Gbk},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.remove) + " | " + c.caption);
        EXPECT_EQ(PictureRules("", c.remove, c.cp).CleanCaption(c.caption), c.out);
    }

    std::string longCaption;
    for (int i = 0; i < 100000; ++i) longCaption += "ab";
    EXPECT_EQ(PictureRules("", "b").CleanCaption(longCaption), std::string(100000, 'a'));
    const std::string longText(20000, 'x');
    EXPECT_EQ(PictureRules("", longText).CleanCaption("x" + longText + "y"), "xy");
    EXPECT_TRUE(PictureRules(longText + " " + longText, "").Keeps("a" + longText));
}

TEST(ExtractFromHtml, CaptionsAreReadAsTextAndTheRulesApply) {
    struct Case {
        const char* name;
        std::string html;
        PictureRules rules;
        Pictures pictures;
    };
    const std::vector<Case> cases = {
        {"references in title, alt and link text are decoded",
         R"(<img src="1.jpg" title="a &quot;b&quot; &amp; c">)"
         R"(<img src="2.jpg" alt="&lt;x&gt;&nbsp;y">)"
         R"(<a href="p"><img src="3.jpg">caf&eacute; &amp; bar</a>)",
         {},
         {{"1.jpg", "a \"b\" & c"}, {"2.jpg", "<x>\xC2\xA0y"}, {"3.jpg", "café & bar"}}},
        {"addresses keep their references",
         R"(<img src="a.php?x=1&amp;y=2" alt="A">)",
         {},
         {{"a.php?x=1&amp;y=2", "A"}}},
        {"only addresses with a term are appended",
         R"(<img src="/big/1.jpg" alt="1"><img src="/small/2.jpg" alt="2">)"
         R"(<img src="/BIG/3.jpg" alt="3"><img src="/x/4.png" alt="4">)",
         PictureRules("big .png", ""),
         {{"/big/1.jpg", "1"}, {"/BIG/3.jpg", "3"}, {"/x/4.png", "4"}}},
        {"the removal applies to the decoded caption",
         R"(<img src="1.jpg" title="Cat &amp; Dog - My Site">)"
         R"(<img src="2.jpg" title="- My Site">)",
         PictureRules("", " - My Site"),
         {{"1.jpg", "Cat & Dog"}, {"2.jpg", "- My Site"}}},
        {"the removal can take out a decoded character",
         R"(<img src="1.jpg" title="a&amp;b">)",
         PictureRules("", "&"),
         {{"1.jpg", "ab"}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureList list;
        ExtractFromHtml(c.html, false, list, CodePage::Utf8, c.rules);
        EXPECT_EQ(Listed(list), c.pictures);
    }
}

TEST(ExtractFromHtml, LinksAreNotFilteredAndTheCountIsRewrittenForEveryAddress) {
    PictureList list;
    int updates = 0;
    list.SetCountListener([&](pictures::PictureCounts) { ++updates; });
    const ExtractResult result = ExtractFromHtml(
        R"(<a href="page1.html"><img src="/small/1.jpg"></a><a href="page2.html">x</a>)"
        R"(<img src="/big/2.jpg">)",
        true, list, CodePage::Utf8, PictureRules("big", ""));
    EXPECT_EQ(Listed(list), (Pictures{{"/big/2.jpg", ""}}));
    EXPECT_EQ(result.links, (std::vector<std::string>{"page1.html", "page2.html"}));
    EXPECT_EQ(updates, 2);
}

}  // namespace
}  // namespace vantrel::picking
