#include "picking/crawl.h"

#include <algorithm>
#include <climits>

#include "picking/capture.h"
#include "text/clamp.h"

namespace vantrel::picking {

std::size_t BuildPageList(CrawlWindow& window, text::CodePage cp) {
    window.ClearPageRows();
    const std::int64_t count = window.PageCount();
    std::size_t rows = 0;
    for (std::int64_t i = 1; i <= count; ++i) {
        // The pattern is read for every row, as it stands at that moment.
        window.AppendPageRow(
            text::ReplaceAll(window.PagePatternText(), kPageNumberMark, std::to_string(i), cp));
        ++rows;
    }
    return rows;
}

CrawlOutcome CrawlPages(CrawlWindow& window) {
    CrawlOutcome outcome;
    window.SetCrawlEnabled(false);

    const std::size_t rows = window.PageRowCount();
    // One step more than there are pages: the bar stops one step short of full.
    window.SetCrawlProgressMaximum(text::ClampToInt(rows + 1));

    for (std::size_t i = 0; i < rows; ++i) {
        window.SetCrawlProgress(text::ClampToInt(i + 1));
        window.NavigateActiveBrowser(window.PageRowText(i));
        // The user sets the time a page needs to load; the window may know it is ready sooner.
        const std::int64_t openTime = window.PageOpenTimeMs();
        if (openTime > 0 && !window.WaitForPage(openTime)) {
            outcome.windowClosing = true;
            return outcome;
        }
        if (!window.ClickCapture()) {
            outcome.windowClosing = true;
            return outcome;
        }
        ++outcome.pagesCaptured;
    }

    window.SetCrawlEnabled(true);
    return outcome;
}

}  // namespace vantrel::picking
