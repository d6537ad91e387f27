#pragma once

// Capture of a marked page area: the point left by the picker (or the stored one) is turned back
// into the element under it, whose pictures go to the picture list; on a list page the links of
// the area can be followed into content pages, each captured by the stored content point.
//
// Everything here runs on the GUI thread. The waits keep the window responsive, so the user may
// switch tabs, press other buttons or close the window meanwhile: the browsers are asked from the
// window afresh at every step, and once the window reports that it is closing nothing here
// touches the window or its browsers again.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "download/picture_list.h"
#include "picking/page_view.h"
#include "text/text.h"

namespace vantrel::picking {

// Which stored point a capture writes and reads, and whether it may follow links.
enum class PickMode {
    List,     // 编辑框6, tab "列表位置"
    Content,  // 编辑框7, tab "内容位置"
};

inline constexpr std::string_view kMessageTitle = "信息：";
inline constexpr std::string_view kNoRegionMessage = "请选择要处理的区域后继续！";
inline constexpr std::string_view kBadContentPointMessage = "坐标不正确！";
// Pause after scrolling back, so the page has laid itself out before the element is looked up.
inline constexpr std::int64_t kScrollSettleMs = 50;

// One capture of a page area, for a log.
struct CaptureReport {
    std::string page;     // the page captured: the current tab's, or a content page's address
    std::string point;    // the SelectionPoint it was captured by
    std::string element;  // the start tag of the element at the point; empty when none was there
    std::size_t newPictures = 0;  // records the capture added to the picture list
    std::size_t links = 0;        // links collected to follow into content pages
    bool contentPage = false;     // captured in 网页框2 by the content point
};

// The start tag that `html` begins with, cut on a character boundary to at most `limit` bytes
// (then "..." follows); empty for empty html.
std::string StartTag(std::string_view html, text::CodePage cp, std::size_t limit = 200);

// What the capture needs of the main window. The window implements it on the GUI thread.
//
// Wait, ProcessPendingEvents and ShowMessage run the event loop. They return false when the
// window is closing; the caller then returns at once and makes no further call on this object or
// on any browser it handed out. The object itself must outlive the capture call.
class CaptureWindow {
  public:
    virtual ~CaptureWindow() = default;

    // The browser of the tab shown now; null when there is none. Ask again after every wait.
    virtual PageView* ActiveBrowser() = 0;
    // 网页框2, the content-page browser; null when there is none.
    virtual PageView* ContentBrowser() = 0;

    // 编辑框6 (list) or 编辑框7 (content). Writing a box is what stores the point in img.ini.
    virtual std::string PointText(PickMode box) = 0;
    virtual void SetPointText(PickMode box, const std::string& text) = 0;
    // 编辑框8, the page-open time in milliseconds.
    virtual std::string PageOpenTimeText() = 0;
    // 选择框3 "内容页".
    virtual bool FollowContentPages() = 0;
    // Brings the tab "列表位置" or "内容位置" of 选择夹4 to the front.
    virtual void ShowPointTab(PickMode box) = 0;

    // Visibility of the current tab's browser and of 网页框2 (they lie on top of each other).
    virtual void SetActiveBrowserVisible(bool visible) = 0;
    virtual void SetContentBrowserVisible(bool visible) = 0;
    // 进度条2: shown with a maximum, then moved.
    virtual void ShowWalkProgress(int maximum) = 0;
    virtual void SetWalkProgress(int position) = 0;
    // 按钮8.
    virtual void SetCaptureEnabled(bool enabled) = 0;

    // A modal box with an OK button.
    virtual bool ShowMessage(std::string_view title, std::string_view text) = 0;
    // Handles window events for `ms` milliseconds; returns at once for 0 or less.
    virtual bool Wait(std::int64_t ms) = 0;
    virtual bool ProcessPendingEvents() = 0;

    // Starts RefreshPictureView on a worker thread and returns without waiting for it.
    virtual void StartPictureViewRefresh() = 0;

    // Once for every page area that was looked up and scanned, for a log.
    virtual void ReportCapture(const CaptureReport& /*report*/) {}
};

enum class CaptureStatus {
    Done,
    NoRegion,  // no point of four fields: "请选择要处理的区域后继续！" was shown
    BadContentPoint,  // 编辑框7 has no point of four fields: "坐标不正确！" was shown
    WindowClosing,    // stopped early; the window must not be touched any more
};

struct CaptureOutcome {
    CaptureStatus status = CaptureStatus::Done;
    // The outer HTML handed to the scanner (empty when nothing was found at the point).
    std::string html;
    // Set when the list area's links were collected; `links` is then the walked working list.
    bool walkedLinks = false;
    std::vector<std::string> links;
};

// A SelectionPoint "x,y,scrollTop,scrollLeft" as the capture reads it.
struct ParsedPoint {
    bool valid = false;  // exactly four fields
    int x = 0;           // the integer at the start of field 1, 0 when there is none
    int y = 0;
    std::string scrollTop;  // fields 3 and 4 as they stand
    std::string scrollLeft;
};

ParsedPoint ParseSelectionPoint(std::string_view point, text::CodePage cp = text::SystemCodePage());

// "document.documentElement.scrollTop=" + top + ";document.documentElement.scrollLeft=" + left.
// A field that is a plain decimal number goes in as it stands. Anything else goes in as a quoted
// string literal, which the page turns into a number the same way (undefined or garbage end up
// as 0): the fields come from text that any web page can write, and they must never run as code
// in a later page.
std::string ScrollRestoreScript(std::string_view scrollTop, std::string_view scrollLeft,
                                text::CodePage cp = text::SystemCodePage());

// The page-open time of 编辑框8: the integer at the start of the text, in milliseconds.
std::int64_t PageOpenTime(std::string_view text, text::CodePage cp = text::SystemCodePage());

class RegionCapture {
  public:
    RegionCapture(CaptureWindow& window, download::PictureList& pictures,
                  text::CodePage cp = text::SystemCodePage());

    PickMode Mode() const { return mode_; }
    void SetMode(PickMode mode) { mode_ = mode; }

    // Click handlers of 按钮7 (list) and 按钮11 (content): set the mode, then install the picker
    // in the page of the current tab. Without a page only the mode changes.
    void InstallPicker(PickMode mode);

    // Click handler of 按钮8, also run by the crawl: 按钮8 is disabled while the capture runs,
    // and the checklist rebuild is started afterwards (also after the "no region" message).
    CaptureOutcome OnCaptureClicked();

    CaptureOutcome CaptureRegion();
    // Opens every link in 网页框2 and captures it by the content point; 进度条2 follows.
    CaptureStatus WalkContentPages(const std::vector<std::string>& links);
    CaptureStatus CaptureContentPage(std::string_view link);

  private:
    CaptureWindow& window_;
    download::PictureList& pictures_;
    text::CodePage cp_;
    PickMode mode_ = PickMode::List;
};

}  // namespace vantrel::picking
