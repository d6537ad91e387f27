#include "picking/crawl.h"

#include <algorithm>
#include <climits>
#include <set>

#include "picking/post_pages.h"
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
    if (window.PageRowCount() == 0 && window.FollowNextPages()) return FollowPages(window);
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

CrawlOutcome FollowPages(CrawlWindow& window) {
    CrawlOutcome outcome;
    const std::string start = window.ShownPageAddress();
    if (!SameSite(start, start)) {  // no web address
        window.ReportFollowEnd(FollowEnd::NoPage, 0);
        return outcome;
    }
    window.SetCrawlEnabled(false);
    const std::int64_t count = window.PageCount();
    const std::int64_t limit = count > 0 ? std::min(count, kFollowPageLimit) : kFollowPageLimit;

    std::set<std::string> visited{PageKey(start)};
    std::set<std::string> links;
    window.AppendPageRow(start);
    FollowEnd end = FollowEnd::PageLimit;
    bool post = false;
    for (;;) {
        const std::size_t page = outcome.pagesCaptured + 1;
        // The number of pages is not known ahead: the bar stays one step short of full.
        window.SetCrawlProgressMaximum(text::ClampToInt(page + 1));
        window.SetCrawlProgress(text::ClampToInt(page));
        PageCapture capture = window.CapturePage();
        if (capture.windowClosing) {
            outcome.windowClosing = true;
            return outcome;
        }
        ++outcome.pagesCaptured;
        // Its empty result is no sign of the end, and its next page cannot be asked for either.
        if (capture.unanswered) {
            end = FollowEnd::NoAnswer;
            break;
        }
        std::size_t newLinks = 0;
        for (std::string& link : capture.links) newLinks += links.insert(std::move(link)).second;
        // A site that answers every number past the last with the last page again.
        if (page > 1 && capture.newPictures == 0 && newLinks == 0) {
            end = FollowEnd::NothingNew;
            break;
        }
        if (static_cast<std::int64_t>(page) >= limit) {
            end = FollowEnd::PageLimit;
            break;
        }
        const std::string next = window.NextPageAddress();
        if (next.empty()) {
            end = window.PageLoadsMoreByButton() ? FollowEnd::LoadMore : FollowEnd::NoNextPage;
            break;
        }
        if (!SameSite(start, next)) {
            end = FollowEnd::OtherSite;
            break;
        }
        if (!visited.insert(PageKey(next)).second) {
            end = FollowEnd::Visited;
            break;
        }
        // A post split over pages commonly links its last page on to the next post: a crawl
        // that started on a post's first page takes that post's pages, not the site's posts.
        if (page == 1) post = PostPageNumber(start, next) == 2;
        if (post && LeadsOutOfPost(start, next)) {
            end = FollowEnd::PostEnd;
            break;
        }
        window.AppendPageRow(next);
        window.NavigateActiveBrowser(next);
        const std::int64_t openTime = window.PageOpenTimeMs();
        if (openTime > 0 && !window.WaitForPage(openTime)) {
            outcome.windowClosing = true;
            return outcome;
        }
        // A server may send the next address on to another page: that one is visited too.
        visited.insert(PageKey(window.ShownPageAddress()));
    }
    window.ReportFollowEnd(end, outcome.pagesCaptured);
    window.SetCrawlEnabled(true);
    return outcome;
}

}  // namespace vantrel::picking
