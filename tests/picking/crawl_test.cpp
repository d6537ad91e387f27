/*
 * Tests for turning a page count and an address pattern into the page list, and for walking that
 * list through a fake browser window. Each `FakeWindow` records what the code did as text lines in
 * `log`, such as "navigate <url>", "wait <ms>", "capture" and button or progress changes; the
 * tests filter that log and compare it. The later tests wire a real `RegionCapture` behind the
 * capture button, and cover the mode in which an empty page list makes the walk follow each page's
 * next page. The last test covers `SameSite`, which decides whether a next page may be followed.
 */
#include "picking/crawl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <utility>
#include <vector>

#include "fakes.h"
#include "picking/capture.h"
#include "pictures/picture_list.h"

namespace vantrel::picking {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::FakeWindow;
using ::testing::IsEmpty;

// Every call here that needs a code page gets UTF-8, so the Chinese page counts and labels below
// are read as UTF-8 text.
constexpr text::CodePage kCp = text::CodePage::Utf8;

// The count is read from its leading number: "3.9" gives 3 and "2页" gives 2. Empty text,
// non-numeric text, zero, negatives and values below one give no rows. Each "{*}" becomes the
// 1-based row number, and "{{*}}" with row 1 becomes "{1}". A pattern without the mark is repeated
// as it stands.
TEST(BuildPageList, RowsFromCountAndPattern) {
    struct Case {
        const char* count;
        const char* pattern;
        std::vector<std::string> rows;
    };
    const Case cases[] = {
        {"3", "list_{*}.html", {"list_1.html", "list_2.html", "list_3.html"}},
        {"3.9", "list_{*}.html", {"list_1.html", "list_2.html", "list_3.html"}},
        {"2页", "http://h/{*}/p{*}.html", {"http://h/1/p1.html", "http://h/2/p2.html"}},
        {"2", "same.html", {"same.html", "same.html"}},
        {"12", "p{*}", {"p1", "p2", "p3", "p4", "p5", "p6", "p7", "p8", "p9", "p10", "p11", "p12"}},
        {"1", "{*}{*}{{*}}", {"11{1}"}},
        {"1", "{X}", {"{X}"}},  // case-sensitive, nothing like the mark is touched
        {"", "list_{*}.html", {}},
        {"abc", "list_{*}.html", {}},
        {"0", "list_{*}.html", {}},
        {"-2", "list_{*}.html", {}},
        {"0.9", "list_{*}.html", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.count) + " / " + c.pattern);
        FakeWindow window;
        // Seeding an old row shows that the list is replaced, not appended to, even when the count
        // yields no rows.
        window.rows = {"old row"};
        window.pageCount = c.count;
        window.pattern = c.pattern;
        // The return value is the number of rows written, so it must match the expected row list
        // for every case.
        EXPECT_EQ(BuildPageList(window, kCp), c.rows.size());
        EXPECT_THAT(window.rows, ElementsAreArray(c.rows));
    }
}

// With count 3 the pattern is read three times, once per row, so the code does not cache it across
// rows.
TEST(BuildPageList, ReadsThePatternForEveryRow) {
    FakeWindow window;
    window.pageCount = "3";
    window.pattern = "a{*}";
    BuildPageList(window, kCp);
    EXPECT_EQ(window.patternReads, 3);
}

// The progress maximum is the row count plus one: 3 rows give "max 4". Each row sets the bar to
// its 1-based index before navigating, then waits the open time and captures. The crawl button is
// disabled first and enabled again last.
TEST(CrawlPages, NavigatesWaitsAndCapturesEveryRowInOrder) {
    FakeWindow window;
    window.rows = {"http://h/list_1.html", "http://h/list_2.html", "http://h/list_3.html"};
    window.pageOpenTime = "3000";

    const CrawlOutcome outcome = CrawlPages(window);

    EXPECT_EQ(outcome.pagesCaptured, 3u);
    EXPECT_FALSE(outcome.windowClosing);
    EXPECT_THAT(window.log, ElementsAre("disable 按钮10", "进度条3 max 4", "进度条3=1",
                                        "navigate http://h/list_1.html", "wait 3000", "capture",
                                        "进度条3=2", "navigate http://h/list_2.html", "wait 3000",
                                        "capture", "进度条3=3", "navigate http://h/list_3.html",
                                        "wait 3000", "capture", "enable 按钮10"));
}

// With no rows the maximum is 0 + 1 = 1, and nothing is navigated or captured between the disable
// and the enable.
TEST(CrawlPages, AnEmptyListOnlySetsTheMaximum) {
    FakeWindow window;
    const CrawlOutcome outcome = CrawlPages(window);
    EXPECT_EQ(outcome.pagesCaptured, 0u);
    EXPECT_THAT(window.log, ElementsAre("disable 按钮10", "进度条3 max 1", "enable 按钮10"));
}

// The open time is parsed as a number, and only a positive value leads to a wait. Every row is
// still captured even though no wait is logged.
TEST(CrawlPages, NoWaitForZeroNegativeOrNonNumericOpenTimes) {
    for (const char* time : {"0", "-1", "soon", ""}) {
        SCOPED_TRACE(time);
        FakeWindow window;
        window.rows = {"a", "b"};
        window.pageOpenTime = time;
        CrawlPages(window);
        EXPECT_THAT(window.Log({"wait"}), IsEmpty());
        EXPECT_THAT(window.Log({"capture"}), ElementsAre("capture", "capture"));
    }
}

// The row count is fixed at the start; the rows are read when their turn comes.
TEST(CrawlPages, RowsAreReadWhenTheirTurnComes) {
    // Three rows fix the count, so the maximum is 4. Row 0 reads "a"; after its capture the rows
    // become {"x","y"}. Row 1 then reads "y", and row 2, past the new end, reads as an empty
    // address.
    FakeWindow window;
    window.rows = {"a", "b", "c"};
    window.onCapture = [&] {
        window.rows = {"x", "y"};  // 应用 pressed during the walk
        return true;
    };
    CrawlPages(window);
    EXPECT_THAT(window.Log({"navigate", "进度条3 max"}),
                ElementsAre("进度条3 max 4", "navigate a", "navigate y", "navigate "));
}

// Each row makes two loop calls, the wait and then the capture, so closing at call N leaves N / 2
// pages captured. For example, closeAt 3 closes at the second row's capture, and only the first
// row counts. When the window is closing, the crawl button is never enabled again.
TEST(CrawlPages, ClosingTheWindowStopsTheWalk) {
    // Loop calls per row: the wait, then the capture.
    for (int closeAt = 0; closeAt < 4; ++closeAt) {
        SCOPED_TRACE(closeAt);
        FakeWindow window;
        window.rows = {"a", "b"};
        window.pageOpenTime = "10";
        window.loopCallsBeforeClose = closeAt;
        const CrawlOutcome outcome = CrawlPages(window);
        EXPECT_TRUE(outcome.windowClosing);
        EXPECT_EQ(outcome.pagesCaptured, static_cast<std::size_t>(closeAt / 2));
        EXPECT_THAT(window.Log({"enable"}), IsEmpty());
    }
}

// The walk with the real capture behind 按钮8: pages just loaded have no picker point, so each is
// captured by the stored point of the current mode.
class CrawlWithCapture : public ::testing::Test {
  protected:
    // `capture` holds the window and the picture list, so they must be declared before it in order
    // to be constructed first. The capture hook reports failure only when the window is closing;
    // any other status lets the walk go on.
    CrawlWithCapture() : capture(window, pictures, kCp) {
        window.onCapture = [this] {
            return capture.OnCaptureClicked().status != CaptureStatus::WindowClosing;
        };
        window.rows = {"http://h/list_1.html", "http://h/list_2.html", "http://h/list_3.html"};
        // Each list page shows its own pictures at the list point and a shared one; the content
        // point hits a different area.
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
            // The list page's markup depends on the x coordinate of the point asked. An x of 10
            // gives the list area, with its own picture, a picture shared by all pages and a link
            // to its content page. Any other x gives a separate area picture.
            window.tab.SetPage("http://h/list_" + n + ".html", [n](int x, int) -> std::string {
                if (x == 10) {
                    return "<ul><img src=\"l" + n + ".jpg\" title=\"L" + n +
                           "\"><img src=\"shared.jpg\" title=\"S\"><a href=\"c" + n +
                           ".html\">c</a></ul>";
                }
                return "<div><img src=\"area" + n + ".jpg\" alt=\"A\"></div>";
            });
            window.content.SetPage("http://h/c" + n + ".html",
                                   "<img src=\"big" + n + ".jpg\" title=\"B\">");
        }
        // The list point's x of 10 selects the list markup, and the content point's x of 20 falls
        // to the other branch.
        window.listPoint = "10,10,0,0";
        window.contentPoint = "20,20,0,0";
    }

    // Returns the addresses held by the picture list, in list order.
    std::vector<std::string> Addresses() {
        std::vector<std::string> out;
        for (const pictures::PictureRecord& r : pictures.Snapshot()) out.push_back(r.address);
        return out;
    }

    FakeWindow window;
    pictures::PictureList pictures;
    RegionCapture capture;
};

// Each list page adds its own picture, then the picture from the content page it links to.
// "shared.jpg" is taken from page 1 only, because a listed address is not added again. Each page
// refreshes once and re-enables 按钮8, and 按钮10 is enabled once at the end.
TEST_F(CrawlWithCapture, ListModeWithContentPagesTakesListAndContentPictures) {
    window.contentPages = true;
    const CrawlOutcome outcome = CrawlPages(window);
    EXPECT_EQ(outcome.pagesCaptured, 3u);
    // shared.jpg appears on every page and is listed once.
    EXPECT_THAT(Addresses(), ElementsAre("l1.jpg", "shared.jpg", "big1.jpg", "l2.jpg", "big2.jpg",
                                         "l3.jpg", "big3.jpg"));
    EXPECT_THAT(window.Log({"refresh"}), ElementsAre("refresh", "refresh", "refresh"));
    EXPECT_THAT(window.Log({"enable"}),
                ElementsAre("enable 按钮8", "enable 按钮8", "enable 按钮8", "enable 按钮10"));
}

// In content mode the content point (x 20) is used on each list page, which yields "area<n>.jpg".
// The linked content pages are never opened, and each page logs the content-position tab.
TEST_F(CrawlWithCapture, AfterTheContentButtonEveryPageIsCapturedByTheContentPoint) {
    window.contentPages = true;
    capture.InstallPicker(PickMode::Content);
    CrawlPages(window);
    EXPECT_THAT(Addresses(), ElementsAre("area1.jpg", "area2.jpg", "area3.jpg"));
    EXPECT_THAT(window.content.navigations, IsEmpty());
    EXPECT_THAT(window.Log({"tab"}), ElementsAre("tab 内容位置", "tab 内容位置", "tab 内容位置"));
}

// With no list point, each of the three pages shows the same message and adds nothing, yet the
// walk still visits them all.
TEST_F(CrawlWithCapture, AMissingPointIsReportedOncePerPage) {
    window.listPoint = "";
    CrawlPages(window);
    EXPECT_THAT(window.Log({"message"}), ElementsAre("message 信息：请选择要处理的区域后继续！",
                                                     "message 信息：请选择要处理的区域后继续！",
                                                     "message 信息：请选择要处理的区域后继续！"));
    EXPECT_THAT(Addresses(), IsEmpty());
}

// ---- Following the next pages ----

// A series of pages p1, p2, ... in the current tab: each names its next page and brings what
// `brings` says for it when captured.
struct Series {
    // Maps a page address to the next-page address that the fake tab reports for it.
    std::map<std::string, std::string> next;
    // Maps a page address to what its capture returns. Pages not in this map capture nothing.
    std::map<std::string, PageCapture> brings;
};

// Clearing the navigations after opening the start page means later checks see only the pages that
// the crawl itself opened. `brings` is copied into the hook, so the series may go out of scope
// before the crawl runs. The window is captured by reference, so the hook reads the tab's current
// address at each capture.
FakeWindow& Follow(FakeWindow& window, const Series& series,
                   const std::string& start = "http://h.example/p1") {
    window.followNextPages = true;
    window.tab.Navigate(start);
    window.tab.navigations.clear();
    window.tab.nextPages = series.next;
    window.onCapturePage = [&window, brings = series.brings] {
        auto it = brings.find(window.tab.CurrentAddress());
        PageCapture page;
        if (it != brings.end()) page = it->second;
        return page;
    };
    return window;
}

// A page result that adds `pictures` new pictures and reports the given link addresses.
PageCapture Bringing(std::size_t pictures, std::vector<std::string> links = {}) {
    PageCapture page;
    page.newPictures = pictures;
    page.links = std::move(links);
    return page;
}

// A page result marked as not having answered in time.
PageCapture NoAnswer() {
    PageCapture page;
    page.unanswered = true;
    return page;
}

// In each case, `rows` is the page list that the walk should write, and `end` is why it stopped.
// `redirects` maps an address to where the tab really lands, and `loadsMore` lists pages that show
// a load-more button. A fragment is ignored and query parameters are compared in any order with
// tracking parameters dropped, but other parameters make a new page. A page that adds no pictures
// and no new links still counts in `rows`, and so does a page that did not answer.
TEST(FollowPages, EndsWhereTheSeriesLeadsNowhereNew) {
    const std::string a = "http://h.example/p1", b = "http://h.example/p2",
                      c = "http://h.example/p3", d = "http://h.example/d/";
    struct Case {
        const char* name;
        Series series;
        std::string pageCount;
        std::vector<std::string> rows;
        FollowEnd end;
        std::map<std::string, std::string> redirects = {};
        std::set<std::string> loadsMore = {};
        std::string start = "http://h.example/p1";
    };
    const Case cases[] = {
        {"no next page",
         {{{a, b}}, {{a, Bringing(2)}, {b, Bringing(2)}}},
         "",
         {a, b},
         FollowEnd::NoNextPage},
        {"next leads back",
         {{{a, b}, {b, a}}, {{a, Bringing(2)}, {b, Bringing(2)}}},
         "",
         {a, b},
         FollowEnd::Visited},
        {"next is the page itself but for its #part",
         {{{a, a + "#top"}}, {{a, Bringing(2)}}},
         "",
         {a},
         FollowEnd::Visited},
        {"next is a page seen, its parameters in another order, with tracking",
         {{{a, b + "?sort=new&page=2"},
           {b + "?sort=new&page=2", b + "?page=2&utm_source=x&sort=new"}},
          {{a, Bringing(1)}, {b + "?sort=new&page=2", Bringing(1)}}},
         "",
         {a, b + "?sort=new&page=2"},
         FollowEnd::Visited},
        {"other parameters make another page",
         {{{a, a + "?page=2"}, {a + "?page=2", a + "?page=2&sort=new"}},
          {{a, Bringing(1)}, {a + "?page=2", Bringing(1)}, {a + "?page=2&sort=new", Bringing(1)}}},
         "",
         {a, a + "?page=2", a + "?page=2&sort=new"},
         FollowEnd::NoNextPage},
        {"no next page but a button that loads more",
         {{}, {{a, Bringing(2)}}},
         "",
         {a},
         FollowEnd::LoadMore,
         {},
         {a}},
        {"another site",
         {{{a, "http://other.example/p2"}}, {{a, Bringing(1)}}},
         "",
         {a},
         FollowEnd::OtherSite},
        {"a script link",
         {{{a, "javascript:next()"}}, {{a, Bringing(1)}}},
         "",
         {a},
         FollowEnd::OtherSite},
        {"www. is the same site",
         {{{a, "http://www.h.example/p2"}},
          {{a, Bringing(1)}, {"http://www.h.example/p2", Bringing(1)}}},
         "",
         {a, "http://www.h.example/p2"},
         FollowEnd::NoNextPage},
        // The last page again under every later number: one page past the end.
        {"nothing new",
         {{{a, b}, {b, c}}, {{a, Bringing(3)}, {b, Bringing(0, {})}}},
         "",
         {a, b},
         FollowEnd::NothingNew},
        {"only links already seen",
         {{{a, b}, {b, c}}, {{a, Bringing(0, {"x"})}, {b, Bringing(0, {"x"})}}},
         "",
         {a, b},
         FollowEnd::NothingNew},
        {"new links alone go on",
         {{{a, b}}, {{a, Bringing(0, {"x"})}, {b, Bringing(0, {"y"})}}},
         "",
         {a, b},
         FollowEnd::NoNextPage},
        // The server sends p2 on to p3, whose next page p4 leads back to p3.
        {"a page the server sent on to counts as visited",
         {{{a, b}, {c, "http://h.example/p4"}, {"http://h.example/p4", c}},
          {{a, Bringing(1)}, {c, Bringing(1)}, {"http://h.example/p4", Bringing(1)}}},
         "",
         {a, b, "http://h.example/p4"},
         FollowEnd::Visited,
         {{b, c}}},
        {"page count",
         {{{a, b}, {b, c}}, {{a, Bringing(1)}, {b, Bringing(1)}, {c, Bringing(1)}}},
         "2",
         {a, b},
         FollowEnd::PageLimit},
        // A post split over pages whose last page links on to the next post: the post's pages
        // only. A page number in the query may come with other parameters on the way.
        {"a post's pages, not the next post",
         {{{d + "7.html", d + "7_2.html"},
           {d + "7_2.html", d + "7_3.html"},
           {d + "7_3.html", d + "8.html"}},
          {{d + "7.html", Bringing(1)},
           {d + "7_2.html", Bringing(1)},
           {d + "7_3.html", Bringing(1)},
           {d + "8.html", Bringing(1)}}},
         "",
         {d + "7.html", d + "7_2.html", d + "7_3.html"},
         FollowEnd::PostEnd,
         {},
         {},
         d + "7.html"},
        {"a post's pages by a query",
         {{{d + "v?id=7", d + "v?id=7&p=2"},
           {d + "v?id=7&p=2", d + "v?id=7&p=3&s=1"},
           {d + "v?id=7&p=3&s=1", d + "v?id=8"}},
          {{d + "v?id=7", Bringing(1)},
           {d + "v?id=7&p=2", Bringing(1)},
           {d + "v?id=7&p=3&s=1", Bringing(1)},
           {d + "v?id=8", Bringing(1)}}},
         "",
         {d + "v?id=7", d + "v?id=7&p=2", d + "v?id=7&p=3&s=1"},
         FollowEnd::PostEnd,
         {},
         {},
         d + "v?id=7"},
        // Not taken for a last page that repeats, nor asked for a next page it cannot give.
        {"a page that does not answer in time",
         {{{a, b}, {b, c}}, {{a, Bringing(2)}, {b, NoAnswer()}, {c, Bringing(2)}}},
         "",
         {a, b},
         FollowEnd::NoAnswer},
    };
    // For each case, the walk runs once and ends with exactly one reported reason, whose count
    // equals the rows written. Each page is captured once, and the button is disabled and enabled
    // once.
    for (const Case& t : cases) {
        SCOPED_TRACE(t.name);
        FakeWindow window;
        window.pageCount = t.pageCount;
        Follow(window, t.series, t.start);
        window.tab.redirects = t.redirects;
        window.tab.loadsMore = t.loadsMore;
        const CrawlOutcome outcome = CrawlPages(window);
        EXPECT_FALSE(outcome.windowClosing);
        EXPECT_EQ(window.rows, t.rows);
        EXPECT_EQ(outcome.pagesCaptured, t.rows.size());
        ASSERT_EQ(window.followEnds.size(), 1u);
        EXPECT_EQ(window.followEnds[0].first, t.end);
        EXPECT_EQ(window.followEnds[0].second, t.rows.size());
        // The first page is the one shown: only the later ones are opened.
        EXPECT_EQ(window.tab.navigations,
                  std::vector<std::string>(t.rows.begin() + 1, t.rows.end()));
        EXPECT_THAT(window.Log({"disable 按钮10", "enable 按钮10"}),
                    ElementsAre("disable 按钮10", "enable 按钮10"));
    }
}

// The chain runs five pages past `kFollowPageLimit`, and with no page count the walk stops at
// exactly the limit, reporting `PageLimit`.
TEST(FollowPages, WithoutACountStopsAtTheMostPagesThereMayBe) {
    FakeWindow window;
    Series endless;
    for (int i = 1; i <= kFollowPageLimit + 5; ++i) {
        const std::string page = "http://h.example/p" + std::to_string(i);
        endless.next[page] = "http://h.example/p" + std::to_string(i + 1);
        endless.brings[page] = Bringing(1);
    }
    Follow(window, endless);
    const CrawlOutcome outcome = CrawlPages(window);
    EXPECT_EQ(outcome.pagesCaptured, static_cast<std::size_t>(kFollowPageLimit));
    EXPECT_EQ(window.followEnds.at(0).first, FollowEnd::PageLimit);
}

// A non-empty page list is walked as given: the next-page map is ignored and no reason is
// reported. With the tab on an empty address and no rows, nothing is captured and the reason is
// `NoPage`.
TEST(FollowPages, OnlyAnEmptyPageListIsFollowedAndOnlyFromAWebPage) {
    {
        FakeWindow window;
        window.rows = {"http://h.example/listed"};
        Follow(window, {{{"http://h.example/p1", "http://h.example/p2"}}, {}});
        CrawlPages(window);
        EXPECT_THAT(window.rows, ElementsAre("http://h.example/listed"));
        EXPECT_THAT(window.tab.navigations, ElementsAre("http://h.example/listed"));
        EXPECT_THAT(window.followEnds, IsEmpty());
    }
    {
        FakeWindow window;
        Follow(window, {});
        window.tab.Navigate("");
        CrawlPages(window);
        EXPECT_THAT(window.rows, IsEmpty());
        EXPECT_THAT(window.Log({"capture"}), IsEmpty());
        ASSERT_EQ(window.followEnds.size(), 1u);
        EXPECT_EQ(window.followEnds[0].first, FollowEnd::NoPage);
    }
}

// The capture hook counts down the same budget as the window's loop calls, closing the window when
// it reaches zero. Whichever step the close lands on, the outcome reports closing and no follow
// reason is recorded.
TEST(FollowPages, ClosingTheWindowStopsAtTheNextStep) {
    // Loop calls: the first capture, the wait for page 2, its capture.
    for (int closeAt = 0; closeAt < 3; ++closeAt) {
        SCOPED_TRACE(closeAt);
        FakeWindow window;
        window.pageOpenTime = "10";
        Follow(window, {{{"http://h.example/p1", "http://h.example/p2"}}, {}});
        window.onCapturePage = [&window] {
            PageCapture page = Bringing(1);
            page.windowClosing = window.loopCallsBeforeClose-- == 0;
            if (page.windowClosing) window.closed = true;
            return page;
        };
        window.loopCallsBeforeClose = closeAt;
        const CrawlOutcome outcome = CrawlPages(window);
        EXPECT_TRUE(outcome.windowClosing);
        EXPECT_THAT(window.followEnds, IsEmpty());
    }
}

// The next page is asked of the page shown after its capture; the rows grow as the crawl goes.
TEST_F(CrawlWithCapture, FollowedPagesAreCapturedByTheAreaFound) {
    window.rows.clear();
    window.followNextPages = true;
    window.findsArea = true;
    window.contentPages = true;
    window.tab.Navigate("http://h/list_1.html");
    window.tab.nextPages = {{"http://h/list_1.html", "http://h/list_2.html"}};
    for (int i = 1; i <= 2; ++i) {
        const std::string n = std::to_string(i);
        FoundArea area;
        area.element = 7;
        area.items = 1;
        area.html = "<a href=\"c" + n + ".html\">c</a>";
        window.tab.areas["http://h/list_" + n + ".html"] = area;
        FoundArea main;
        main.element = 8;
        main.items = 1;
        main.html = "<img src=\"main" + n + ".jpg\" alt=\"M\">";
        window.content.areas["http://h/c" + n + ".html"] = main;
    }
    window.onCapture = nullptr;
    window.onCapturePage = [this] {
        CaptureOutcome outcome = capture.OnCaptureClicked();
        PageCapture page;
        page.windowClosing = outcome.status == CaptureStatus::WindowClosing;
        page.newPictures = outcome.newPictures;
        page.links = outcome.links;
        return page;
    };
    const CrawlOutcome outcome = CrawlPages(window);
    EXPECT_EQ(outcome.pagesCaptured, 2u);
    EXPECT_THAT(window.rows, ElementsAre("http://h/list_1.html", "http://h/list_2.html"));
    EXPECT_THAT(Addresses(), ElementsAre("main1.jpg", "main2.jpg"));
    EXPECT_THAT(window.tab.areasAsked, ElementsAre(AreaKind::Cards, AreaKind::Cards));
    EXPECT_THAT(window.content.areasAsked, ElementsAre(AreaKind::Content, AreaKind::Content));
    // Found areas are handed back; the points were never asked for nor written.
    EXPECT_THAT(window.tab.released, ElementsAre(7, 7));
    EXPECT_THAT(window.tab.pointsAsked, IsEmpty());
    EXPECT_THAT(window.Log({"编辑框", "message"}), IsEmpty());
    ASSERT_EQ(window.followEnds.size(), 1u);
    EXPECT_EQ(window.followEnds[0].first, FollowEnd::NoNextPage);
}

// Area finding needs no stored point: a page without an area is logged by address instead of
// raising the missing-point message, and the refresh and button re-enable still happen. The mode
// chooses which area kind is asked: `Pictures` by default, and `Content` after the content picker
// is installed.
TEST_F(CrawlWithCapture, APageWithoutAnAreaIsSaidAndTheCaptureGoesOn) {
    window.findsArea = true;
    window.listPoint = "";  // no point: finding must not need one
    window.tab.Navigate("http://h/list_1.html");
    CaptureOutcome outcome = capture.OnCaptureClicked();
    EXPECT_EQ(outcome.status, CaptureStatus::NoArea);
    EXPECT_THAT(window.Log({"no area", "message", "refresh", "enable"}),
                ElementsAre("no area http://h/list_1.html", "refresh", "enable 按钮8"));
    EXPECT_THAT(window.tab.areasAsked, ElementsAre(AreaKind::Pictures));
    capture.InstallPicker(PickMode::Content);
    capture.OnCaptureClicked();
    EXPECT_THAT(window.tab.areasAsked, ElementsAre(AreaKind::Pictures, AreaKind::Content));
}

TEST(SameSite, WebAddressesOfOneHostOnly) {
    EXPECT_TRUE(SameSite("http://a.example/x", "http://a.example/y?p=2"));
    EXPECT_TRUE(SameSite("https://www.a.example/x", "https://a.example/y"));
    EXPECT_TRUE(SameSite("http://A.example:8080/x", "http://a.example:8080/y"));
    EXPECT_FALSE(SameSite("http://a.example/x", "http://a.example:81/y"));
    EXPECT_FALSE(SameSite("http://a.example/x", "http://b.example/y"));
    EXPECT_FALSE(SameSite("http://a.example/x", "http://evil.example/@a.example/"));
    EXPECT_FALSE(SameSite("http://a.example/x", "javascript:location='http://a.example/'"));
    EXPECT_FALSE(SameSite("http://a.example/x", "ftp://a.example/y"));
    EXPECT_FALSE(SameSite("", ""));
}

}  // namespace
}  // namespace vantrel::picking
