#pragma once

// The page list (超级列表框2) built from a page count and an address pattern, and the crawl that
// opens every listed page in the current tab and captures it by the stored point.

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

    // Rows of 超级列表框2, counted from 0. A row that no longer exists reads as empty text.
    virtual std::size_t PageRowCount() = 0;
    virtual std::string PageRowText(std::size_t row) = 0;
    virtual void ClearPageRows() = 0;
    virtual void AppendPageRow(const std::string& address) = 0;

    virtual std::string PageCountText() = 0;     // 编辑框3 "共有多少页"
    virtual std::string PagePatternText() = 0;   // 编辑框4, "{*}" stands for the page number
    virtual std::string PageOpenTimeText() = 0;  // 编辑框8, milliseconds

    virtual void SetCrawlEnabled(bool enabled) = 0;  // 按钮10
    // 进度条3.
    virtual void SetCrawlProgressMaximum(int maximum) = 0;
    virtual void SetCrawlProgress(int position) = 0;

    // Navigates the browser of the tab shown at this moment.
    virtual void NavigateActiveBrowser(const std::string& address) = 0;
    virtual bool Wait(std::int64_t ms) = 0;
    // Runs the click handler of 按钮8 (RegionCapture::OnCaptureClicked).
    virtual bool ClickCapture() = 0;
};

inline constexpr std::string_view kPageNumberMark = "{*}";

// 按钮5: replaces the rows by one address per page, 1 to the count. Returns the number of rows.
std::size_t BuildPageList(CrawlWindow& window, text::CodePage cp = text::SystemCodePage());

struct CrawlOutcome {
    std::size_t pagesCaptured = 0;
    bool windowClosing = false;  // stopped early; the window must not be touched any more
};

// 按钮10: for every row, navigate, wait the page-open time, capture. The number of rows is taken
// once at the start; each row's text is read when its turn comes.
CrawlOutcome CrawlPages(CrawlWindow& window, text::CodePage cp = text::SystemCodePage());

}  // namespace vantrel::picking
