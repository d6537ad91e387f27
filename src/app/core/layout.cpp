/*
 * Holds the design geometry of the window and the arithmetic that follows from it. ApplyLayout
 * derives every size-dependent rectangle from the window size and the splitter's place. The
 * splitter functions first set the panel width and the splitter x, then lay out again, so
 * ApplyLayout always runs last.
 */
#include "app/core/layout.h"

#include <cmath>

#include "text/text.h"

namespace vantrel::app {

ShellGeometry DesignGeometry() {
    ShellGeometry g;
    g.windowWidth = 843;
    g.windowHeight = 792;
    g.tabStrip = {0, 40, 704, 72};
    g.panel = {0, 72, 336, 664};
    g.splitter = {336, 72, 8, 526};
    g.browserArea = {512, 72, 696, 560};
    g.addressBar = {107, 4, 659, 26};
    g.goButton = {768, 3, 55, 27};
    g.activeBrowser = {24, 16, 664, 480};
    g.contentBrowser = {40, 168, 520, 900};
    g.statusBarHeight = 20;
    return g;
}

void ApplyLayout(ShellGeometry& g) {
    const int W = g.windowWidth;
    const int H = g.windowHeight;
    g.tabStrip.w = W;
    g.tabStrip.x = 0;
    g.tabStrip.h = 40;
    // With the design size: 792 - 72 - 20 - 30 = 670.
    g.panel.h = H - g.panel.y - g.statusBarHeight - 30;
    g.splitter.h = g.panel.h;
    g.browserArea.x = g.splitter.x + g.splitter.w;
    // With the design size: 843 - 107 - 70 = 666, which puts the go button at x 773.
    g.addressBar.w = W - g.addressBar.x - 70;
    g.goButton.x = g.addressBar.x + g.addressBar.w;
    g.browserArea.w = W - g.browserArea.x;
    g.browserArea.h = g.splitter.h;
    // In the browser area's own coordinates, 10 narrower than the area.
    g.activeBrowser = {0, 0, g.browserArea.w - 10, g.browserArea.h};
    g.contentBrowser = g.activeBrowser;
}

void PlaceSplitter(ShellGeometry& g, int p) {
    const int w = g.splitter.w;
    g.panel.w = p - w - 2;
    // For p = 200 and w = 8: the panel is 190 wide and the splitter sits at 192, so the browser
    // area starts at 200. For p = 8 the splitter x is 0 and the panel is -2 wide, which is the
    // collapsed state that DoubleClickSplitter tests for.
    g.splitter.x = p < w ? w : p - w;
    ApplyLayout(g);
}

int DragSplitter(ShellGeometry& g, int newLeft) {
    const int w = g.splitter.w;
    g.panel.w = newLeft - w - 2;
    g.splitter.x = newLeft < w ? w : newLeft - w;
    const int stored = g.splitter.x;
    ApplyLayout(g);
    return stored;
}

void DoubleClickSplitter(ShellGeometry& g) {
    if (g.splitter.x != 0) {
        PlaceSplitter(g, g.splitter.w);
    } else {
        PlaceSplitter(g, kReopenSplitPosition);
    }
}

int SplitPositionFromSetting(std::string_view stored, int splitterWidth) {
    const double value = text::LeadingNumber(stored);
    // An unreadable text, zero, or a value within 1e-7 of zero all give the default.
    if (!(std::fabs(value) > 0.0000001)) return kDefaultSplitPosition;
    // A stored value far outside any screen would overflow the sums that follow; such a value
    // cannot come from a drag, so it is held to a range where the arithmetic stays exact.
    constexpr double kLimit = 1000000.0;
    const double bounded = value > kLimit ? kLimit : (value < -kLimit ? -kLimit : value);
    // "192" with an 8-wide splitter gives 200; "-5.7" truncates to -5 and gives 3.
    return static_cast<int>(std::trunc(bounded)) + splitterWidth;
}

}  // namespace vantrel::app
