/*
 * Checks ExtractFromHtml, which scans an HTML fragment for src addresses, appends them to a
 * PictureList with a caption each and, when link following is on, also collects href values. A
 * table of cases runs each fragment with following on and compares the listed (address, caption)
 * pairs and the links. Further tests cover following off, addresses already listed by an earlier
 * call on the same list, the count listener, and a long generated page.
 */
#include "picking/extract.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "listed.h"

namespace vantrel::picking {
namespace {

using pictures::PictureList;
using testing::Listed;
using testing::Pictures;
using text::CodePage;

// One table row: the name shown by SCOPED_TRACE, the input fragment, the expected pairs in the
// order Listed returns them, the expected links in order, and the code page the bytes are read in.
struct Case {
    const char* name;
    std::string html;
    Pictures pictures;
    std::vector<std::string> links;  // the link pass runs in every case of the table
    // Only the two rows that compare GBK with UTF-8 set this; every other row reads its bytes as
    // UTF-8.
    CodePage cp = CodePage::Utf8;
};

TEST(ExtractFromHtml, CollectsPicturesCaptionsAndLinks) {
    const std::vector<Case> cases = {
        {"capital tags keep their capitals in address and caption",
         R"(<A HREF="Page.HTML"><IMG SRC="Pic/A.JPG" TITLE="Big Cat"></A>)",
         {{"Pic/A.JPG", "Big Cat"}},
         {"Page.HTML"}},
        {"an unquoted src runs on to the '>', an unquoted href stops at a space",
         R"(<a href=page.html class=x><IMG src=a.jpg width=100></a>)",
         {{"a.jpg width=100", ""}},
         {"page.html"}},
        {"an unquoted title is still cut on its own",
         R"(<img src=a.jpg title=Hello>)",
         {{"a.jpg title=Hello", "Hello"}},
         {}},
        {"an apostrophe inside a double-quoted value ends it",
         R"(<img src="it's.jpg" alt="Tom's cat">)",
         {{"it", "Tom"}},
         {}},
        {"the earliest of title, alt and link end wins",
         R"(<a href="p"><img src="1.jpg" alt="Alt" title="Title"> text</a>)",
         {{"1.jpg", "Alt"}},
         {"p"}},
        {"a picture without its own caption borrows the next title; the titled one is kept",
         R"(<img src="1.jpg"><p>x</p><img src="2.jpg" title="Two">)",
         {{"1.jpg", "Two"}, {"2.jpg", "Two"}},
         {}},
        {"six linked thumbnails without captions give six records",
         R"(<a href="p1"><img src="t1.jpg"></a><a href="p2"><img src="t2.jpg"></a>)"
         R"(<a href="p3"><img src="t3.jpg"></a><a href="p4"><img src="t4.jpg"></a>)"
         R"(<a href="p5"><img src="t5.jpg"></a><a href="p6"><img src="t6.jpg"></a>)",
         {{"t1.jpg", ""},
          {"t2.jpg", ""},
          {"t3.jpg", ""},
          {"t4.jpg", ""},
          {"t5.jpg", ""},
          {"t6.jpg", ""}},
         {"p1", "p2", "p3", "p4", "p5", "p6"}},
        {"the link text is taken untrimmed, quotes kept",
         R"(<a href="p"><img src="1.jpg"> Sunset "red" </a>)",
         {{"1.jpg", R"( Sunset "red" )"}},
         {"p"}},
        {"a link holding only the picture is named by the next link's text, quotes removed",
         R"(<a href="a"><img src="1.jpg"></a><a href="b">Next "page"</a>)",
         {{"1.jpg", "Next page"}},
         {"a", "b"}},
        {"a picture with no marker after a captioned one gets no caption",
         R"(<img src="1.jpg" title="One"><img src="2.jpg">)",
         {{"1.jpg", "One"}, {"2.jpg", ""}},
         {}},
        {"a src of any tag counts; with no <img> before it captions are sought from the start",
         R"(Hi</a> <embed src="m.swf"><script src="s.js"></script>)",
         {{"m.swf", "Hi"}, {"s.js", "Hi"}},
         {}},
        {"the same address twice gives one record",
         R"(<img src="a.jpg" title="first"><img src="a.jpg" title="second"><img src="A.jpg">)",
         {{"a.jpg", "first"}, {"A.jpg", ""}},
         {}},
        {"values without a terminator are empty and the scan still moves on",
         R"(<img src=a.jpg <img src=b.jpg <a href=x)",
         {{"", ""}},
         {""}},
        {"links: equal ones once, other capitals twice, every href= wherever it stands",
         R"(<a href="x">1</a><a href="x">2</a><a HREF="X">3</a><a href='y z'>)"
         R"x(<div data-href="#top"></div><a href="javascript:go()">)x",
         {},
         {"x", "X", "y", "#top", "javascript:go()"}},
        {"no picture, no link", "", {}, {}},
        // 乭 (0x81 0x68) + "ref=" and 丠 (0x81 0x48) + "REF=" hold the bytes of a link marker.
        {"GBK trail bytes do not fake a marker",
         "<p>\x81\x68ref=\"fake\"\x81\x48REF=\"fake2\"</p><a href=\"real\">"
         "<img src=\"\x81\x5C.jpg\" alt=\"\x81\x48\x81\x5C\"></a>",
         {{"\x81\x5C.jpg", "\x81\x48\x81\x5C"}},
         {"real"},
         CodePage::Gbk},
        {"the same bytes read as UTF-8 hold three links",
         "<p>\x81\x68ref=\"fake\"\x81\x48REF=\"fake2\"</p><a href=\"real\">",
         {},
         {"fake", "fake2", "real"},
         CodePage::Utf8},
    };
    // Each case gets a fresh PictureList, so an address listed by one row cannot suppress the same
    // address in a later row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PictureList list;
        // True turns link following on, which is why every row expects linkPassRan even when its
        // fragment has no href at all.
        const ExtractResult result = ExtractFromHtml(c.html, true, list, c.cp);
        EXPECT_EQ(Listed(list), c.pictures);
        EXPECT_EQ(result.links, c.links);
        EXPECT_TRUE(result.linkPassRan);
    }
}

// With following off the href is neither collected nor walked, but the picture and its title are
// still listed.
TEST(ExtractFromHtml, WithoutFollowLinksCollectsPicturesOnly) {
    PictureList list;
    const ExtractResult result = ExtractFromHtml(
        R"(<a href="p1"><img src="1.jpg" title="One"></a>)", false, list, CodePage::Utf8);
    EXPECT_FALSE(result.linkPassRan);
    EXPECT_TRUE(result.links.empty());
    EXPECT_EQ(Listed(list), (Pictures{{"1.jpg", "One"}}));

    // The list from the first call is reused; this call only checks that the link pass starts and
    // returns no links.
    const ExtractResult none = ExtractFromHtml("<p>no links</p>", true, list, CodePage::Utf8);
    EXPECT_TRUE(none.linkPassRan);  // the walk still starts, with nothing to open
    EXPECT_TRUE(none.links.empty());
}

// The second call meets a.jpg again and keeps its first caption "A" rather than "again". The
// record at index 1 keeps its downloaded mark, so the second call only appends c.jpg and leaves
// earlier records as they were.
TEST(ExtractFromHtml, KnownAddressesAreNotListedAgainAcrossCalls) {
    PictureList list;
    ExtractFromHtml(R"(<img src="a.jpg" alt="A"><img src="b.jpg" alt="B">)", false, list,
                    CodePage::Utf8);
    list.MarkDownloaded(1);
    ExtractFromHtml(R"(<img src="a.jpg" alt="again"><img src="c.jpg" alt="C">)", false, list,
                    CodePage::Utf8);
    EXPECT_EQ(Listed(list), (Pictures{{"a.jpg", "A"}, {"b.jpg", "B"}, {"c.jpg", "C"}}));
    EXPECT_TRUE(list.RecordAt(1)->downloaded);
}

// The listener fires once for each src taken, including a repeated address. In the example the
// repeated a.jpg adds nothing, so the second label matches the first, and only b.jpg raises the
// total to 2.
TEST(ExtractFromHtml, RewritesTheCountAfterEveryAddressTaken) {
    PictureList list;
    std::vector<std::string> labels;
    list.SetCountListener([&](pictures::PictureCounts counts) {
        labels.push_back(pictures::PictureCountText(counts));
    });
    ExtractFromHtml(R"(<img src="a.jpg"><img src="a.jpg"><img src="b.jpg">)", false, list,
                    CodePage::Utf8);
    EXPECT_EQ(labels, (std::vector<std::string>{"共1张图片 1张待下载", "共1张图片 1张待下载",
                                                "共2张图片 2张待下载"}));
    labels.clear();
    // A fragment with no src gives no listener call, even with the link pass on.
    ExtractFromHtml("<p>nothing here</p>", true, list, CodePage::Utf8);
    EXPECT_TRUE(labels.empty());
}

// Many pictures in one fragment: every one is visited, and captions cut from values that several
// pictures share or that run to the end stay right all the way through.
TEST(ExtractFromHtml, LongRunOfMixedThumbnails) {
    // The 3000 entries cycle through three forms: a quoted title, an upper-case IMG Src whose
    // caption is the link text after it, and an upper-case ALT in single quotes. The expected
    // caption follows the form, e.g. i=4 gives ("4.jpg", "L4").
    std::string html = "<div>";
    Pictures expected;
    for (int i = 0; i < 3000; ++i) {
        const std::string n = std::to_string(i);
        switch (i % 3) {
            case 0:
                html +=
                    "<a href=\"p" + n + "\"><img src=\"" + n + ".jpg\" title=\"T" + n + "\"></a>";
                expected.emplace_back(n + ".jpg", "T" + n);
                break;
            case 1:
                html += "<a href=\"p" + n + "\"><IMG Src=\"" + n + ".jpg\">L" + n + "</a>";
                expected.emplace_back(n + ".jpg", "L" + n);
                break;
            default:
                html += "<a href=\"p" + n + "\"><img src=\"" + n + ".jpg\" ALT='A" + n + "'></a>";
                expected.emplace_back(n + ".jpg", "A" + n);
                break;
        }
    }
    // The closing picture's title has no closing quote, so its caption is expected empty rather
    // than running to the end of the page.
    html += "<img src=\"last.jpg\" title=\"unterminated";
    expected.emplace_back("last.jpg", "");
    PictureList list;
    const ExtractResult result = ExtractFromHtml(html, true, list, CodePage::Utf8);
    EXPECT_EQ(Listed(list), expected);
    // There is exactly one href per generated entry and none in the trailing picture, so 3000
    // links, ending with p2999.
    ASSERT_EQ(result.links.size(), 3000u);
    EXPECT_EQ(result.links.back(), "p2999");
}

}  // namespace
}  // namespace vantrel::picking
