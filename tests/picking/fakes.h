/*
 * Test doubles for the page view, the capture and crawl window, and the checklist view. FakePage
 * answers by its current address from maps the test fills, and records navigations, scripts, ids,
 * points and released handles for later checks. FakeWindow implements both window interfaces: the
 * box texts are parsed the way the window parses them, visible steps go into log, crawl calls are
 * forwarded to the active browser, and loopCallsBeforeClose makes an event-loop call report that
 * the window closed. FakeChecklistView keeps rows and check flags and counts how often its rows
 * are replaced.
 */
#pragma once

// Stand-ins for the window and its browsers, recording what the picking logic asks of them.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "picking/capture.h"
#include "picking/checklist.h"
#include "picking/crawl.h"
#include "picking/page_view.h"

namespace vantrel::picking::testing {

// A browser whose pages are given as a map from address to "what is at a point".
class FakePage : public PageView {
  public:
    using Content = std::function<std::string(int x, int y)>;

    // With no pages set, ElementAtPoint finds nothing at any point.
    explicit FakePage(std::string address = "") : address_(std::move(address)) {}

    // Every point of `address` gives `outerHtml`.
    void SetPage(const std::string& address, const std::string& outerHtml) {
        // The lambda captures outerHtml by value, so the caller's string need not outlive the
        // page.
        pages_[address] = [outerHtml](int, int) { return outerHtml; };
    }
    void SetPage(const std::string& address, Content content) {
        pages_[address] = std::move(content);
    }
    // The inner HTML of the element "xxyy" (the picker's point); empty means no such element.
    void SetPoint(std::string point) { point_ = std::move(point); }

    // Navigation is recorded under the requested address, and then one redirect hop is applied.
    // For example, with redirects["a"] = "b", navigations gets "a" and CurrentAddress gives "b".
    void Navigate(const std::string& url) override {
        navigations.push_back(url);
        auto moved = redirects.find(url);
        address_ = moved == redirects.end() ? url : moved->second;
    }
    std::string CurrentAddress() override { return address_; }
    void RunScript(const std::string& code, const std::string& language) override {
        scripts.push_back({code, language});
    }
    ElementHandle ElementById(const std::string& id) override {
        idsAsked.push_back(id);
        // Only the id "xxyy" resolves, and only after SetPoint was given non-empty text.
        return id == "xxyy" && !point_.empty() ? kPointElement : kNoElement;
    }
    ElementHandle ElementAtPoint(int x, int y) override {
        pointsAsked.push_back({x, y});
        // Content is looked up by the current address, so a redirect decides which page answers.
        // The result is kept in atPoint_ for the next OuterHtml call.
        auto page = pages_.find(address_);
        if (page == pages_.end()) return kNoElement;
        atPoint_ = page->second(x, y);
        return atPoint_.empty() ? kNoElement : kPointedElement;
    }
    std::string OuterHtml(ElementHandle element) override {
        // A silent page returns empty text here and from FindArea, and each such call adds one to
        // the count that UnansweredCalls reports.
        if (silentPages.count(address_) != 0) {
            ++unanswered_;
            return "";
        }
        // Only the handle from ElementAtPoint has outer HTML, and it gives the most recently
        // pointed content.
        return element == kPointedElement ? atPoint_ : "";
    }
    std::string InnerHtml(ElementHandle element) override {
        return element == kPointElement ? point_ : "";
    }
    void ReleaseElement(ElementHandle element) override { released.push_back(element); }
    FoundArea FindArea(AreaKind kind) override {
        // The request is recorded before the silent-page check, so asks on silent pages still
        // appear in areasAsked.
        areasAsked.push_back(kind);
        if (silentPages.count(address_) != 0) {
            ++unanswered_;
            return {};
        }
        auto found = areas.find(address_);
        return found == areas.end() ? FoundArea() : found->second;
    }
    std::string NextPageAddress() override {
        auto next = nextPages.find(address_);
        return next == nextPages.end() ? "" : next->second;
    }
    std::size_t UnansweredCalls() override { return unanswered_; }

    // Pages that let the area's text go unanswered, as a page busy past the time limit does.
    std::set<std::string> silentPages;
    bool LoadsMoreByButton() override { return loadsMore.count(address_) > 0; }

    // What FindArea and NextPageAddress give on each page.
    std::map<std::string, FoundArea> areas;
    std::map<std::string, std::string> nextPages;
    // Pages that load more only by a button.
    std::set<std::string> loadsMore;
    // Addresses the server sends on to another page.
    std::map<std::string, std::string> redirects;
    std::vector<AreaKind> areasAsked;

    std::vector<std::string> navigations;
    std::vector<std::pair<std::string, std::string>> scripts;  // code, language
    std::vector<std::string> idsAsked;
    std::vector<std::pair<int, int>> pointsAsked;
    std::vector<ElementHandle> released;

    // The two handles differ, so InnerHtml and OuterHtml can tell the picker's point from a
    // pointed element.
    static constexpr ElementHandle kPointElement = 1;
    static constexpr ElementHandle kPointedElement = 2;

  private:
    std::string address_;
    std::string point_;
    std::string atPoint_;
    std::size_t unanswered_ = 0;
    std::map<std::string, Content> pages_;
};

// The window as the capture and the crawl see it. `log` records the visible steps in order.
// Calls that run the event loop count down `loopCallsBeforeClose`; the call that reaches 0 reports
// the window closing, and any later call is a test failure.
//
// The points, the page count and the page-open time are kept as the text of their boxes and read
// the way the window reads them, so the cases can be given as the user would type them.
class FakeWindow : public CaptureWindow, public CrawlWindow {
  public:
    // Every box text is read as UTF-8.
    static constexpr text::CodePage kBoxText = text::CodePage::Utf8;

    // The active browser starts as tab; tests may repoint it, e.g. to content.
    FakeWindow() : active(&tab) {}

    // CaptureWindow
    PageView* ActiveBrowser() override {
        // Touch comes first in the overrides, so any use after the window reported closing is
        // flagged as a test failure.
        Touch();
        return active;
    }
    PageView* ContentBrowser() override {
        Touch();
        return &content;
    }
    ParsedPoint StoredPoint(PickMode box) override {
        Touch();
        // The box text is parsed again on every call, so a test can change listPoint or
        // contentPoint between steps.
        return ParseSelectionPoint(box == PickMode::List ? listPoint : contentPoint, kBoxText);
    }
    void SetPointText(PickMode box, const std::string& text) override {
        Touch();
        (box == PickMode::List ? listPoint : contentPoint) = text;
        log.push_back(std::string(box == PickMode::List ? "编辑框6=" : "编辑框7=") + text);
    }
    std::int64_t PageOpenTimeMs() override {
        Touch();
        // Parsed from pageOpenTime, which starts as "0".
        return PageOpenTime(pageOpenTime, kBoxText);
    }
    bool FollowContentPages() override {
        Touch();
        return contentPages;
    }
    void ShowPointTab(PickMode box) override {
        Touch();
        log.push_back(box == PickMode::List ? "tab 列表位置" : "tab 内容位置");
    }
    void SetActiveBrowserVisible(bool visible) override {
        Touch();
        log.push_back(visible ? "show active" : "hide active");
    }
    void SetContentBrowserVisible(bool visible) override {
        Touch();
        log.push_back(visible ? "show 网页框2" : "hide 网页框2");
    }
    void ShowWalkProgress(int maximum) override {
        Touch();
        log.push_back("进度条2 max " + std::to_string(maximum));
    }
    void SetWalkProgress(int position) override {
        Touch();
        log.push_back("进度条2=" + std::to_string(position));
    }
    void SetCaptureEnabled(bool enabled) override {
        Touch();
        log.push_back(enabled ? "enable 按钮8" : "disable 按钮8");
    }
    bool ShowMessage(std::string_view title, std::string_view text) override {
        Touch();
        log.push_back("message " + std::string(title) + std::string(text));
        // ShowMessage, Wait, ProcessPendingEvents and ClickCapture without onCapture each take one
        // Loop step; a false return tells the caller the window closed.
        return Loop();
    }
    bool Wait(std::int64_t ms) override {
        Touch();
        log.push_back("wait " + std::to_string(ms));
        // onWait runs before the Loop step, so it also runs on the call that closes the window,
        // and a test can change pages while a wait is in progress.
        if (onWait) onWait(ms);
        return Loop();
    }
    bool ProcessPendingEvents() override {
        Touch();
        log.push_back("events");
        return Loop();
    }
    void StartPictureViewRefresh() override {
        Touch();
        log.push_back("refresh");
    }
    // Kept apart from `log`, which tests compare whole.
    void ReportCapture(const CaptureReport& report) override {
        Touch();
        captures.push_back(report);
    }
    bool FindsArea() override {
        Touch();
        return findsArea;
    }
    void ReportNoArea(const std::string& page) override {
        Touch();
        log.push_back("no area " + page);
    }
    void ReportNoAnswer(const std::string& page) override {
        Touch();
        log.push_back("no answer " + page);
    }
    PictureLinkCheck* PictureLinks() override {
        Touch();
        return linkCheck;
    }

    // CrawlWindow
    std::size_t PageRowCount() override {
        Touch();
        return rows.size();
    }
    std::string PageRowText(std::size_t row) override {
        Touch();
        // A row past the end gives empty text instead of failing.
        return row < rows.size() ? rows[row] : "";
    }
    void ClearPageRows() override {
        Touch();
        rows.clear();
    }
    void AppendPageRow(const std::string& address) override {
        Touch();
        rows.push_back(address);
    }
    std::int64_t PageCount() override {
        Touch();
        // Only the leading integer of the page-count box is used.
        return text::LeadingInteger(pageCount, kBoxText);
    }
    std::string PagePatternText() override {
        Touch();
        // Counting reads lets a test check how often the pattern box is consulted.
        ++patternReads;
        return pattern;
    }
    void SetCrawlEnabled(bool enabled) override {
        Touch();
        log.push_back(enabled ? "enable 按钮10" : "disable 按钮10");
    }
    void SetCrawlProgressMaximum(int maximum) override {
        Touch();
        log.push_back("进度条3 max " + std::to_string(maximum));
    }
    void SetCrawlProgress(int position) override {
        Touch();
        log.push_back("进度条3=" + std::to_string(position));
    }
    void NavigateActiveBrowser(const std::string& address) override {
        Touch();
        log.push_back("navigate " + address);
        // Going through the active FakePage means its redirects apply to crawl navigation as well.
        active->Navigate(address);
    }
    bool ClickCapture() override {
        Touch();
        log.push_back("capture");
        // When onCapture is set its result is returned in place of a Loop step, so the close
        // countdown does not move here.
        if (onCapture) return onCapture();
        return Loop();
    }
    bool FollowNextPages() override {
        Touch();
        return followNextPages;
    }
    std::string ShownPageAddress() override {
        Touch();
        return active->CurrentAddress();
    }
    std::string NextPageAddress() override {
        Touch();
        return active->NextPageAddress();
    }
    bool PageLoadsMoreByButton() override {
        Touch();
        return active->LoadsMoreByButton();
    }
    PageCapture CapturePage() override {
        // Without onCapturePage the crawl window's own CapturePage runs, and this fake adds no
        // Touch and no log entry.
        if (!onCapturePage) return CrawlWindow::CapturePage();
        Touch();
        log.push_back("capture");
        return onCapturePage();
    }
    void ReportFollowEnd(FollowEnd end, std::size_t pages) override {
        Touch();
        followEnds.push_back({end, pages});
    }

    // Filters the log to the entries that start with one of the prefixes.
    std::vector<std::string> Log(std::initializer_list<std::string_view> prefixes) const {
        std::vector<std::string> out;
        for (const std::string& entry : log) {
            for (std::string_view prefix : prefixes) {
                // rfind at position 0 is a starts-with test; the break keeps an entry from being
                // added twice when several prefixes match it.
                if (entry.rfind(prefix, 0) == 0) {
                    out.push_back(entry);
                    break;
                }
            }
        }
        return out;
    }

    // The list tab starts on a list page address, so crawl tests have a current address before any
    // navigation.
    FakePage tab{"http://list.example/gallery/list_1.html"};
    FakePage content;
    std::vector<CaptureReport> captures;
    FakePage* active;
    std::string listPoint;
    std::string contentPoint;
    std::string pageOpenTime = "0";
    bool contentPages = false;
    std::vector<std::string> rows;
    std::string pageCount;
    std::string pattern;
    int patternReads = 0;
    std::vector<std::string> log;
    std::function<void(std::int64_t)> onWait;
    std::function<bool()> onCapture;
    bool findsArea = false;
    PictureLinkCheck* linkCheck = nullptr;
    bool followNextPages = false;
    std::function<PageCapture()> onCapturePage;
    std::vector<std::pair<FollowEnd, std::size_t>> followEnds;
    // With a count of 2, the first two Loop calls return true and the third returns false and sets
    // closed.
    int loopCallsBeforeClose = -1;  // -1: never closes
    bool closed = false;

  private:
    void Touch() {
        if (closed) ADD_FAILURE() << "the window was used after it reported closing";
    }
    bool Loop() {
        if (loopCallsBeforeClose < 0) return true;
        // The decrement happens after the test, so the count must already be 0 for the window to
        // close. Once closed the count is -1, and Loop returns true again; Touch is what reports
        // any later use.
        if (loopCallsBeforeClose-- == 0) {
            closed = true;
            return false;
        }
        return true;
    }
};

// One row of the fake checklist, with texts of its own.
struct ChecklistRow {
    std::string address;
    std::string caption;
};

// The checklist view: rows with check boxes and the count label.
class FakeChecklistView : public ChecklistView {
  public:
    std::size_t RowCount() override { return rows.size(); }
    // at() throws on a row past the end instead of reading out of range.
    bool IsRowChecked(std::size_t row) override { return checked.at(row); }
    void SetRowChecked(std::size_t row, bool on) override { checked.at(row) = on; }
    std::string RowAddress(std::size_t row) override { return rows.at(row).address; }
    // Each address and caption is copied into the fake's own strings, all checks are cleared, and
    // replaced counts the calls.
    void ReplaceRows(ChecklistTable table) override {
        rows.clear();
        for (std::size_t row = 0; row < table.size(); ++row) {
            rows.push_back({std::string(table[row].address), std::string(table[row].caption)});
        }
        checked.assign(rows.size(), false);
        ++replaced;
    }
    void SetCounts(pictures::PictureCounts counts) override {
        // Keeps the label text that the count formatter produces, so tests can compare it as a
        // plain string.
        countText = pictures::PictureCountText(counts);
    }

    // Marks the given rows as checked; an index past the end throws through at().
    void Check(std::initializer_list<std::size_t> which) {
        for (std::size_t row : which) checked.at(row) = true;
    }
    std::vector<std::string> Addresses() const {
        std::vector<std::string> out;
        for (const ChecklistRow& row : rows) out.push_back(row.address);
        return out;
    }

    std::vector<ChecklistRow> rows;
    std::vector<bool> checked;
    std::string countText;
    int replaced = 0;
};

}  // namespace vantrel::picking::testing
