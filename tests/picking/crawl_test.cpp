#include "picking/crawl.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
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

constexpr text::CodePage kCp = text::CodePage::Utf8;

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
        window.rows = {"old row"};
        window.pageCount = c.count;
        window.pattern = c.pattern;
        EXPECT_EQ(BuildPageList(window, kCp), c.rows.size());
        EXPECT_THAT(window.rows, ElementsAreArray(c.rows));
    }
}

TEST(BuildPageList, ReadsThePatternForEveryRow) {
    FakeWindow window;
    window.pageCount = "3";
    window.pattern = "a{*}";
    BuildPageList(window, kCp);
    EXPECT_EQ(window.patternReads, 3);
}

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

TEST(CrawlPages, AnEmptyListOnlySetsTheMaximum) {
    FakeWindow window;
    const CrawlOutcome outcome = CrawlPages(window);
    EXPECT_EQ(outcome.pagesCaptured, 0u);
    EXPECT_THAT(window.log, ElementsAre("disable 按钮10", "进度条3 max 1", "enable 按钮10"));
}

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
    CrawlWithCapture() : capture(window, pictures, kCp) {
        window.onCapture = [this] {
            return capture.OnCaptureClicked().status != CaptureStatus::WindowClosing;
        };
        window.rows = {"http://h/list_1.html", "http://h/list_2.html", "http://h/list_3.html"};
        // Each list page shows its own pictures at the list point and a shared one; the content
        // point hits a different area.
        for (int i = 1; i <= 3; ++i) {
            const std::string n = std::to_string(i);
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
        window.listPoint = "10,10,0,0";
        window.contentPoint = "20,20,0,0";
    }

    std::vector<std::string> Addresses() {
        std::vector<std::string> out;
        for (const pictures::PictureRecord& r : pictures.Snapshot()) out.push_back(r.address);
        return out;
    }

    FakeWindow window;
    pictures::PictureList pictures;
    RegionCapture capture;
};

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

TEST_F(CrawlWithCapture, AfterTheContentButtonEveryPageIsCapturedByTheContentPoint) {
    window.contentPages = true;
    capture.InstallPicker(PickMode::Content);
    CrawlPages(window);
    EXPECT_THAT(Addresses(), ElementsAre("area1.jpg", "area2.jpg", "area3.jpg"));
    EXPECT_THAT(window.content.navigations, IsEmpty());
    EXPECT_THAT(window.Log({"tab"}), ElementsAre("tab 内容位置", "tab 内容位置", "tab 内容位置"));
}

TEST_F(CrawlWithCapture, AMissingPointIsReportedOncePerPage) {
    window.listPoint = "";
    CrawlPages(window);
    EXPECT_THAT(window.Log({"message"}), ElementsAre("message 信息：请选择要处理的区域后继续！",
                                                     "message 信息：请选择要处理的区域后继续！",
                                                     "message 信息：请选择要处理的区域后继续！"));
    EXPECT_THAT(Addresses(), IsEmpty());
}

}  // namespace
}  // namespace vantrel::picking
