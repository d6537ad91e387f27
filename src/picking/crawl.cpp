#include "picking/crawl.h"

#include <algorithm>
#include <climits>
#include <set>
#include <vector>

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

namespace {

// "scheme://host" in lower case, port included, "www." cut; empty for no web address.
std::string SiteOf(std::string_view address) {
    const std::string lower = text::AsciiLower(address, text::CodePage::Utf8);
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0) {
        start = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        start = 8;
    } else {
        return {};
    }
    std::size_t end = lower.find_first_of("/?#", start);
    if (end == std::string::npos) end = lower.size();
    std::string host = lower.substr(start, end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host.empty() ? std::string() : host;
}

}  // namespace

namespace {

// Query parameters that only tell where a visitor came from.
bool IsTrackingParameter(std::string_view name) {
    const std::string lower = text::AsciiLower(name, text::CodePage::Utf8);
    if (lower.rfind("utm_", 0) == 0) return true;
    static constexpr std::string_view kNames[] = {"spm",    "fbclid", "gclid",  "yclid", "msclkid",
                                                  "mc_cid", "mc_eid", "_hsenc", "_hsmi", "igshid"};
    return std::find(std::begin(kNames), std::end(kNames), lower) != std::end(kNames);
}

std::string_view ParameterName(std::string_view parameter) {
    return parameter.substr(0, parameter.find('='));
}

}  // namespace

std::string PageKey(std::string_view address) {
    address = address.substr(0, address.find('#'));
    const std::size_t mark = address.find('?');
    if (mark == std::string_view::npos) return std::string(address);
    std::vector<std::string_view> parameters;
    std::string_view query = address.substr(mark + 1);
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        if (!parameter.empty() && !IsTrackingParameter(ParameterName(parameter))) {
            parameters.push_back(parameter);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    // Links of one site write the same parameters in differing orders.
    std::stable_sort(
        parameters.begin(), parameters.end(),
        [](std::string_view x, std::string_view y) { return ParameterName(x) < ParameterName(y); });
    std::string key(address.substr(0, mark));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        key += i == 0 ? '?' : '&';
        key += parameters[i];
    }
    return key;
}

bool SameSite(std::string_view start, std::string_view next) {
    const std::string site = SiteOf(next);
    return !site.empty() && site == SiteOf(start);
}

CrawlOutcome FollowPages(CrawlWindow& window) {
    CrawlOutcome outcome;
    const std::string start = window.ShownPageAddress();
    if (SiteOf(start).empty()) {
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
