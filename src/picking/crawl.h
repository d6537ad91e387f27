#pragma once

// The page list built from a page count and an address pattern, and the crawl that opens every
// listed page in the current tab and captures it by the stored point.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "text/text.h"

namespace vantrel::picking {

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
};

inline constexpr std::string_view kPageNumberMark = "{*}";

// Replaces the rows by one address per page, 1 to the count. Returns the number of rows.
std::size_t BuildPageList(CrawlWindow& window, text::CodePage cp = text::SystemCodePage());

struct CrawlOutcome {
    std::size_t pagesCaptured = 0;
    bool windowClosing = false;  // stopped early; the window must not be touched any more
};

// For every row, navigate, wait the page-open time, capture. The number of rows is taken once at
// the start; each row's text is read when its turn comes.
CrawlOutcome CrawlPages(CrawlWindow& window);

}  // namespace vantrel::picking
