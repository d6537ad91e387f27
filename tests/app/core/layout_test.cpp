/*
 * Tests the shell geometry arithmetic on a design width of 843. PlaceSplitter sets a split
 * position p, which puts the splitter at p - 8, gives the panel a width of p - 10 and starts the
 * browser area at p. The setting, drag and double-click helpers all work in terms of p, and
 * ApplyLayout recomputes everything from the window size. Negative sizes are kept as computed
 * rather than clamped.
 */
#include "app/core/layout.h"

#include <gtest/gtest.h>

#include <string>

namespace vantrel::app {
namespace {

ShellGeometry AtSplit(int p) {
    ShellGeometry g = DesignGeometry();
    PlaceSplitter(g, p);
    return g;
}

TEST(LayoutTest, DesignSizeWithDefaultSplit) {
    // The expected rectangles match p = 30: a panel 20 wide, the splitter at 22 and the browser
    // area from 30.
    const ShellGeometry g = AtSplit(kDefaultSplitPosition);
    EXPECT_EQ(g.tabStrip, (Rect{0, 40, 843, 40}));
    EXPECT_EQ(g.panel, (Rect{0, 72, 20, 670}));
    EXPECT_EQ(g.splitter, (Rect{22, 72, 8, 670}));
    EXPECT_EQ(g.browserArea, (Rect{30, 72, 813, 670}));
    // Offset relative to the browser area and 10 narrower than it: 813 - 10 = 803.
    EXPECT_EQ(g.activeBrowser, (Rect{0, 0, 803, 670}));
    EXPECT_EQ(g.contentBrowser, g.activeBrowser);
    EXPECT_EQ(g.addressBar, (Rect{107, 4, 666, 26}));
    EXPECT_EQ(g.goButton, (Rect{773, 3, 55, 27}));
}

TEST(LayoutTest, PlaceSplitterSetsPanelAndSplitter) {
    struct Case {
        int p, panelWidth, splitterLeft;
    };
    // Below 8 the splitter no longer follows p: p = 5 gives a panel width of 5 - 10 = -5 but
    // leaves the splitter at 8.
    for (const Case c : {Case{30, 20, 22}, Case{200, 190, 192}, Case{8, -2, 0}, Case{5, -5, 8},
                         Case{300, 290, 292}}) {
        const ShellGeometry g = AtSplit(c.p);
        EXPECT_EQ(g.panel.w, c.panelWidth) << "p=" << c.p;
        EXPECT_EQ(g.splitter.x, c.splitterLeft) << "p=" << c.p;
        EXPECT_EQ(g.browserArea.x, c.splitterLeft + 8) << "p=" << c.p;
        EXPECT_EQ(g.browserArea.w, 843 - g.browserArea.x) << "p=" << c.p;
    }
}

TEST(LayoutTest, StoredSplitSetting) {
    struct Case {
        std::string stored;
        int p;
    };
    // The stored value is the splitter's x, and p is that value plus 8 with the fraction dropped:
    // "123.7" gives 131 and "292" gives 300. Leading blanks are skipped and "12px" reads as 12.
    // Empty, zero, unparsable and tiny values give the default of 30, and "1e30" gives 1000008.
    const Case cases[] = {
        {"", 30},    {"0", 30}, {"abc", 30}, {"0.00000001", 30}, {"123.7", 131},    {"292", 300},
        {" 50", 58}, {"-5", 3}, {"0.5", 8},  {"12px", 20},       {"1e30", 1000008},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(SplitPositionFromSetting(c.stored, 8), c.p) << "stored=\"" << c.stored << '"';
    }
    // "123.7" becomes p = 131, which puts the splitter at 131 - 8 = 123.
    EXPECT_EQ(AtSplit(SplitPositionFromSetting("123.7", 8)).splitter.x, 123);
}

TEST(LayoutTest, DragRestsOneWidthLeftOfTheDropAndSurvivesARestart) {
    ShellGeometry g = AtSplit(kDefaultSplitPosition);
    // Dropped at 300, the splitter rests at 300 - 8 = 292, and that is the value to store.
    const int stored = DragSplitter(g, 300);
    EXPECT_EQ(stored, 292);
    EXPECT_EQ(g.splitter.x, 292);
    EXPECT_EQ(g.panel.w, 290);
    EXPECT_EQ(g.browserArea, (Rect{300, 72, 543, 670}));

    // Stored 292 reads back as p = 300, the same layout as before the restart.
    const ShellGeometry restarted = AtSplit(SplitPositionFromSetting(std::to_string(stored), 8));
    EXPECT_EQ(restarted.splitter.x, 292);
    EXPECT_EQ(restarted.panel.w, 290);

    // Dropped closer to the edge than its own width: it stays one width in.
    EXPECT_EQ(DragSplitter(g, 3), 8);
    // The returned value stops at 8, while the panel follows the drop: 3 - 10 = -7.
    EXPECT_EQ(g.panel.w, -7);
}

TEST(LayoutTest, DoubleClickCollapsesThenReopensAt200) {
    ShellGeometry g = AtSplit(300);
    DoubleClickSplitter(g);
    // Collapsing corresponds to p = 8: the splitter at 0, a panel width of -2 and the browser area
    // from 8.
    EXPECT_EQ(g.splitter.x, 0);
    EXPECT_EQ(g.panel.w, -2);
    EXPECT_EQ(g.browserArea.x, 8);
    DoubleClickSplitter(g);
    // A second double-click reopens at p = 200, so the splitter is at 192 and the panel is 190
    // wide.
    EXPECT_EQ(g.splitter.x, 192);
    EXPECT_EQ(g.panel.w, 190);
}

TEST(LayoutTest, ResizeFollowsTheWindowAndKeepsTheSplit) {
    ShellGeometry g = AtSplit(200);
    g.windowWidth = 1000;
    g.windowHeight = 600;
    ApplyLayout(g);
    // The height is the window height minus 122: 600 - 122 = 478.
    EXPECT_EQ(g.splitter, (Rect{192, 72, 8, 478}));
    EXPECT_EQ(g.panel, (Rect{0, 72, 190, 478}));
    EXPECT_EQ(g.browserArea, (Rect{200, 72, 800, 478}));
    EXPECT_EQ(g.activeBrowser, (Rect{0, 0, 790, 478}));
    // The address bar is the window width minus 177 (843 gives 666 and 1000 gives 823), and the go
    // button sits at the width minus 70.
    EXPECT_EQ(g.addressBar.w, 823);
    EXPECT_EQ(g.goButton.x, 930);

    // Smaller than the controls: sizes go negative and are kept as computed.
    g.windowWidth = 100;
    g.windowHeight = 100;
    ApplyLayout(g);
    // 100 - 122 = -22. The browser area is 100 - 200 = -100, and the active browser is 10 narrower
    // than that.
    EXPECT_EQ(g.panel.h, -22);
    EXPECT_EQ(g.browserArea.w, -100);
    EXPECT_EQ(g.activeBrowser.w, -110);
}

}  // namespace
}  // namespace vantrel::app
