#pragma once

// The window's shell geometry and the arithmetic that keeps it in step with the window size and
// the splitter. Pure functions over a record, so the numbers can be checked without a display;
// the window copies the record onto its widgets afterwards.
//
// Every width and height is an outer size and every position is relative to the parent's client
// area. Values may turn negative (a collapsed left panel is -2 wide); the record keeps them as
// they are, and it is the window that hides a control with no room.

#include <string_view>

namespace vantrel::app {

struct Rect {
    int x = 0;
    int y = 0;
    int w = 0;
    int h = 0;
    friend bool operator==(const Rect&, const Rect&) = default;
};

struct ShellGeometry {
    int windowWidth = 0;  // outer size of the window
    int windowHeight = 0;
    Rect tabStrip;        // 选择夹1
    Rect panel;           // 外形框1, the left panel
    Rect splitter;        // 分隔条1
    Rect browserArea;     // 外形框2
    Rect addressBar;      // 编辑框1
    Rect goButton;        // 按钮4
    Rect activeBrowser;   // the shown tab's browser, inside 外形框2
    Rect contentBrowser;  // 网页框2, inside 外形框2
    int statusBarHeight = 0;
};

// The window definition: 843 x 792, every control at its design place.
ShellGeometry DesignGeometry();

// Re-places the controls that depend on the window size. Each step reads what an earlier step
// wrote.
void ApplyLayout(ShellGeometry& g);

// p is the split position: the x at which the browser area begins, i.e. the right edge of the
// splitter. Lays out afterwards.
void PlaceSplitter(ShellGeometry& g, int p);

// The user dropped the splitter with its left edge at newLeft. Returns the value to store as the
// split setting: the splitter's resting left edge, one splitter width left of the drop point.
int DragSplitter(ShellGeometry& g, int newLeft);

// Collapses the panel, or reopens it at split position 200 when it is collapsed already.
void DoubleClickSplitter(ShellGeometry& g);

// Split position for the stored setting text: its leading number truncated toward zero, plus the
// splitter width; 30 when the text holds no number or zero.
int SplitPositionFromSetting(std::string_view stored, int splitterWidth);

// The split position used when nothing usable is stored, and the one a reopened panel gets.
constexpr int kDefaultSplitPosition = 30;
constexpr int kReopenSplitPosition = 200;

}  // namespace vantrel::app
