#pragma once

// The page list built from a page count and an address pattern, and the crawl that opens every
// listed page in the current tab and captures it by the stored point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "picking/page_address.h"
#include "text/text.h"

namespace vantrel::picking {

// What the capture of one page of a crawl brought.
struct PageCapture {
    bool windowClosing = false;
    std::size_t newPictures = 0;     // records added to the picture list
    std::vector<std::string> links;  // content links collected on the page, if any
    bool unanswered = false;         // the page did not answer in time: nothing is known of it
};

// Why a crawl that follows the next pages by itself ended.
enum class FollowEnd {
    NoPage,      // the current tab shows no web page to start from
    NoNextPage,  // the page shows no next page
    LoadMore,    // the page shows no next page, only a button that loads more by a script
    OtherSite,   // the next page lies on another site, or is no web address
    Visited,     // the next page was visited before in this crawl
    NothingNew,  // the page added no picture and no content link
    PageLimit,   // as many pages as "共有多少页" says (or the most there may be) were taken
    NoAnswer,    // a page did not answer in time, so where the series goes is not known
    PostEnd,     // the crawl took a post's pages, and the next page is another post
};

// The most pages a crawl follows by itself when no page count is given.
inline constexpr std::int64_t kFollowPageLimit = 1000;

// What the page list and the crawl need of the main window; implemented on the GUI thread.
// Wait and ClickCapture run the event loop and return false when the window is closing: the crawl
// then returns at once and makes no further call on this object.
class CrawlWindow {
  public:
    virtual ~CrawlWindow() = default;

    // The page list's rows, counted from 0. A row that no longer exists reads as empty text.
    virtual std::size_t PageRowCount() = 0;
    virtual std::string PageRowText(std::size_t row) = 0;
    virtual void ClearPageRows() = 0;
    virtual void AppendPageRow(const std::string& address) = 0;

    // How many list pages to build; 0 or less builds none.
    virtual std::int64_t PageCount() = 0;
    // The address pattern of the list pages; "{*}" stands for the page number.
    virtual std::string PagePatternText() = 0;
    // How long a page is given to load, in milliseconds; 0 or less for no wait.
    virtual std::int64_t PageOpenTimeMs() = 0;

    // The control that starts the crawl.
    virtual void SetCrawlEnabled(bool enabled) = 0;
    // Progress of the crawl.
    virtual void SetCrawlProgressMaximum(int maximum) = 0;
    virtual void SetCrawlProgress(int position) = 0;

    // Navigates the browser of the tab shown at this moment.
    virtual void NavigateActiveBrowser(const std::string& address) = 0;
    virtual bool Wait(std::int64_t ms) = 0;
    // The wait for the page just opened, given the page-open time: all of it, or less where the
    // window can tell that the page is ready sooner.
    virtual bool WaitForPage(std::int64_t ms) { return Wait(ms); }
    // Runs the click handler of the capture button (RegionCapture::OnCaptureClicked).
    virtual bool ClickCapture() = 0;

    // Whether "下载" with an empty page list follows the next pages from the page shown (the
    // option "自动翻页").
    virtual bool FollowNextPages() { return false; }
    // The address of the page the current tab shows; empty for none (the start page).
    virtual std::string ShownPageAddress() { return {}; }
    // The next page that the page of the current tab links to; empty for none.
    virtual std::string NextPageAddress() { return {}; }
    // Whether the page of the current tab loads more only by a button
    // (PageView::LoadsMoreByButton).
    virtual bool PageLoadsMoreByButton() { return false; }
    // The capture of the page shown, with what it brought.
    virtual PageCapture CapturePage() {
        PageCapture capture;
        capture.windowClosing = !ClickCapture();
        return capture;
    }
    // The end of a crawl that followed the next pages, after `pages` pages.
    virtual void ReportFollowEnd(FollowEnd /*end*/, std::size_t /*pages*/) {}
};

inline constexpr std::string_view kPageNumberMark = "{*}";

// Replaces the rows by one address per page, 1 to the count. Returns the number of rows.
std::size_t BuildPageList(CrawlWindow& window, text::CodePage cp = text::SystemCodePage());

struct CrawlOutcome {
    std::size_t pagesCaptured = 0;
    bool windowClosing = false;  // stopped early; the window must not be touched any more
};

// For every row, navigate, wait the page-open time, capture. The number of rows is taken once at
// the start; each row's text is read when its turn comes. With no row and FollowNextPages(), the
// crawl follows the next pages instead (FollowPages).
CrawlOutcome CrawlPages(CrawlWindow& window);

// Captures the page shown, then opens its next page in the current tab, waits for it as a crawl
// does, captures it, and so on; every page visited is appended to the page list. Stops at a page
// without a next page, at a next page on another site or visited before, at a page that adds
// nothing new, and after "共有多少页" pages (kFollowPageLimit when that box holds no number).
// A crawl whose second page is the first page's further page (post_pages.h: a post split over
// pages, or a list numbered the same way) also stops where the next page leads out of it.
CrawlOutcome FollowPages(CrawlWindow& window);

}  // namespace vantrel::picking
