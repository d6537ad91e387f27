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
#include <utility>
#include <vector>

#include "picking/page_view.h"
#include "picking/picture_links.h"
#include "picking/picture_rules.h"
#include "pictures/picture_list.h"
#include "text/text.h"

namespace vantrel::picking {

// Which stored point a capture writes and reads, and whether it may follow links.
enum class PickMode {
    List,     // the area of a list page; its links may lead to content pages
    Content,  // the area of a content page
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
    // The hidden browser that opens content pages, laid over the shown one; null when there is
    // none.
    virtual PageView* ContentBrowser() = 0;

    // The point stored for the mode, as it stands now. Storing one keeps it for later runs too.
    virtual ParsedPoint StoredPoint(PickMode mode) = 0;
    virtual void SetPointText(PickMode mode, const std::string& text) = 0;
    // How long a content page is given to load, in milliseconds; 0 or less for no wait.
    virtual std::int64_t PageOpenTimeMs() = 0;
    // Whether a list capture follows the links of its area into content pages.
    virtual bool FollowContentPages() = 0;
    // Brings the stored point of the mode to the front, so the user sees which one is used.
    virtual void ShowPointTab(PickMode mode) = 0;

    // Visibility of the current tab's browser and of the content browser (they lie on top of
    // each other).
    virtual void SetActiveBrowserVisible(bool visible) = 0;
    virtual void SetContentBrowserVisible(bool visible) = 0;
    // Progress of the content-page walk: shown with a maximum, then moved.
    virtual void ShowWalkProgress(int maximum) = 0;
    virtual void SetWalkProgress(int position) = 0;
    // The control that starts a capture.
    virtual void SetCaptureEnabled(bool enabled) = 0;

    // A modal box with an OK button.
    virtual bool ShowMessage(std::string_view title, std::string_view text) = 0;
    // Handles window events for `ms` milliseconds; returns at once for 0 or less.
    virtual bool Wait(std::int64_t ms) = 0;
    // The wait for a page just opened in the content browser, given the page-open time: all of
    // it, or less where the window can tell that the page is ready sooner.
    virtual bool WaitForContentPage(std::int64_t ms) { return Wait(ms); }
    virtual bool ProcessPendingEvents() = 0;

    // Starts RefreshPictureView on a worker thread and returns without waiting for it.
    virtual void StartPictureViewRefresh() = 0;

    // Once for every page area that was looked up and scanned, for a log.
    virtual void ReportCapture(const CaptureReport& /*report*/) {}

    // Whether captures find the area by themselves (the option "自动识别区域") instead of
    // going by the marked point. The stored points are then neither read nor written.
    virtual bool FindsArea() { return false; }
    // A page on which no area of pictures was found; said where it does not stop the work.
    virtual void ReportNoArea(const std::string& /*page*/) {}
    // A page that did not answer in time while its area was taken: whatever it holds was not
    // listed, which is not the same as an area without pictures.
    virtual void ReportNoAnswer(const std::string& /*page*/) {}
    // Who answers whether links answer with pictures; null: nobody, found thumbnails stay.
    virtual PictureLinkCheck* PictureLinks() { return nullptr; }
    // Whether a content page split over several pages is followed through its own pager (the
    // option "自动翻页"); see post_pages.h.
    virtual bool FollowPostPages() { return false; }
};

enum class CaptureStatus {
    Done,
    NoRegion,  // no point of four fields: "请选择要处理的区域后继续！" was shown
    BadContentPoint,  // the content point has no four fields: "坐标不正确！" was shown
    NoArea,           // the area was to be found on the page, and none was
    NoAnswer,         // the page did not answer in time; nothing of it was listed
    WindowClosing,    // stopped early; the window must not be touched any more
};

struct CaptureOutcome {
    CaptureStatus status = CaptureStatus::Done;
    // The outer HTML handed to the scanner (empty when nothing was found at the point).
    std::string html;
    // Set when the list area's links were collected; `links` is then the walked working list.
    bool walkedLinks = false;
    std::vector<std::string> links;
    // Records the capture added to the picture list, content pages included (set by
    // OnCaptureClicked).
    std::size_t newPictures = 0;
};

// "document.documentElement.scrollTop=" + top + ";document.documentElement.scrollLeft=" + left.
// A field that is a plain decimal number goes in as it stands. Anything else goes in as a quoted
// string literal, which the page turns into a number the same way (undefined or garbage end up
// as 0): the fields come from text that any web page can write, and they must never run as code
// in a later page.
std::string ScrollRestoreScript(std::string_view scrollTop, std::string_view scrollLeft,
                                text::CodePage cp = text::SystemCodePage());

// A page-open time given as text: the integer at the start of the text, in milliseconds.
std::int64_t PageOpenTime(std::string_view text, text::CodePage cp = text::SystemCodePage());

class RegionCapture {
  public:
    RegionCapture(CaptureWindow& window, pictures::PictureList& pictures,
                  text::CodePage cp = text::SystemCodePage());

    PickMode Mode() const { return mode_; }

    // The address filter and caption removal of the tab "设置", used by every capture from now
    // on (list and content pages alike).
    void SetPictureRules(PictureRules rules) { rules_ = std::move(rules); }
    const PictureRules& Rules() const { return rules_; }

    // Click handlers of the two picker buttons (list, content): set the mode, then install the
    // picker in the page of the current tab. Without a page only the mode changes.
    void InstallPicker(PickMode mode);

    // Click handler of the capture button, also run by the crawl: the button is disabled while
    // the capture runs, and the checklist rebuild is started afterwards (also after the "no
    // region" message).
    CaptureOutcome OnCaptureClicked();

    CaptureOutcome CaptureRegion();
    // Opens every link in the content browser and captures it by the content point; the walk's
    // progress follows.
    CaptureStatus WalkContentPages(const std::vector<std::string>& links);
    // Captures the content page, and with FollowPostPages() its further pages too.
    CaptureStatus CaptureContentPage(std::string_view link);

  private:
    // CaptureRegion by the area the page shows, not by a point.
    CaptureOutcome CaptureFoundArea(PickMode mode);
    // Scans the area's HTML (outcome.html) of the page shown (its address and title), reports
    // the capture and walks the links it gave.
    CaptureOutcome ScanArea(CaptureOutcome outcome, const std::string& page,
                            const std::string& title, std::string point, bool followLinks);

    // The HTML to scan of the area found on `view`, which shows `page`: Done with `html` set, or
    // why there is none (NoAnswer and NoArea reported to the window, WindowClosing).
    CaptureStatus TakeFoundArea(PageView* view, AreaKind kind, const std::string& page,
                                std::string& html);
    // Opens one page in the content browser and captures it; `added` gets the records it added.
    CaptureStatus CapturePostPage(const std::string& address, std::size_t& added);

    CaptureWindow& window_;
    pictures::PictureList& pictures_;
    text::CodePage cp_;
    PickMode mode_ = PickMode::List;
    PictureRules rules_;
};

}  // namespace vantrel::picking
