#include "picking/capture.h"

#include <cstdio>
#include <optional>
#include <set>

#include "http/resolve.h"
#include "picking/extract.h"
#include "picking/page_address.h"
#include "picking/picker_script.h"
#include "picking/post_pages.h"
#include "text/clamp.h"

namespace vantrel::picking {

namespace {

// The point as the boxes hold it, for the log of a capture.
std::string PointText(const ParsedPoint& point) {
    return std::to_string(point.x) + "," + std::to_string(point.y) + "," + point.scrollTop + "," +
           point.scrollLeft;
}

// Optional sign, digits, optional fraction: text that the page can only read as a number.
bool IsPlainNumber(std::string_view s) {
    std::size_t i = 0;
    if (i < s.size() && (s[i] == '-' || s[i] == '+')) ++i;
    std::size_t digits = 0;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    if (i < s.size() && s[i] == '.') {
        ++i;
        while (i < s.size() && s[i] >= '0' && s[i] <= '9') ++i, ++digits;
    }
    return digits > 0 && i == s.size();
}

std::string QuotedScriptString(std::string_view s, text::CodePage cp) {
    std::string out = "\"";
    for (std::size_t i = 0; i < s.size();) {
        const std::size_t length = text::CharLength(s, i, cp);
        if (length > 1) {
            // Copied whole: a GBK trail byte may be the backslash byte and must stay as it is.
            out.append(s.substr(i, length));
            i += length;
            continue;
        }
        const char c = s[i++];
        const auto u = static_cast<unsigned char>(c);
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (u < 0x20 || u == 0x7f) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\x%02x", u);
            out += buf;
        } else {
            out += c;
        }
    }
    out += '"';
    return out;
}

// Records appended since the list held `before`.
std::size_t NewRecords(const pictures::PictureList& pictures, std::size_t before) {
    const std::size_t now = pictures.Size();
    return now > before ? now - before : 0;
}

// The outer HTML of the element at the point; `answered` is false when the page let a call go
// unanswered meanwhile (the text is then empty or not the element's).
std::string OuterHtmlAt(PageView* page, int x, int y, bool& answered) {
    answered = true;
    if (page == nullptr) return {};
    const std::size_t unanswered = page->UnansweredCalls();
    const ElementHandle element = page->ElementAtPoint(x, y);
    std::string html;
    if (element != kNoElement) {
        html = page->OuterHtml(element);
        // The capture needs the element no longer than this; kept, a big one would stay in memory
        // until the page goes.
        page->ReleaseElement(element);
    }
    answered = page->UnansweredCalls() == unanswered;
    if (!answered) html.clear();
    return html;
}

// The HTML to scan of an area found on `page`: where the pictures found are links whose addresses
// do not tell and `check` finds that they answer with pictures, the linked pictures in place of
// the thumbnails or previews. nullopt when the window closes meanwhile.
std::optional<std::string> FoundHtml(FoundArea& found, const std::string& page,
                                     PictureLinkCheck* check) {
    if (found.linked.empty() || check == nullptr) return std::move(found.html);
    const LinkedChoice choice = ChooseLinkedPictures(found.linked, page, *check);
    if (choice.windowClosing) return std::nullopt;
    if (choice.take.empty()) return std::move(found.html);
    return found.besideLinked + LinkedPicturesHtml(found.linked, choice.take);
}

}  // namespace

ParsedPoint ParseSelectionPoint(std::string_view point, text::CodePage cp) {
    ParsedPoint parsed;
    std::vector<std::string> fields = text::SplitFields(point, ",", cp);
    if (fields.size() != 4) return parsed;
    parsed.valid = true;
    parsed.x = text::ClampToInt(text::LeadingInteger(fields[0], cp));
    parsed.y = text::ClampToInt(text::LeadingInteger(fields[1], cp));
    parsed.scrollTop = std::move(fields[2]);
    parsed.scrollLeft = std::move(fields[3]);
    return parsed;
}

std::string ScrollRestoreScript(std::string_view scrollTop, std::string_view scrollLeft,
                                text::CodePage cp) {
    auto value = [cp](std::string_view field) {
        return IsPlainNumber(field) ? std::string(field) : QuotedScriptString(field, cp);
    };
    return "document.documentElement.scrollTop=" + value(scrollTop) +
           ";document.documentElement.scrollLeft=" + value(scrollLeft);
}

std::string StartTag(std::string_view html, text::CodePage cp, std::size_t limit) {
    const std::size_t end = text::Find(html, ">", 0, cp);
    std::string tag(html.substr(0, end == text::npos ? html.size() : end + 1));
    if (tag.size() > limit) {
        const text::CharStarts starts(tag, cp);
        std::size_t cut = limit;
        while (cut > 0 && !starts.IsStart(cut)) --cut;
        tag.resize(cut);
        tag += "...";
    }
    return tag;
}

std::int64_t PageOpenTime(std::string_view text, text::CodePage cp) {
    return text::LeadingInteger(text, cp);
}

RegionCapture::RegionCapture(CaptureWindow& window, pictures::PictureList& pictures,
                             text::CodePage cp)
    : window_(window), pictures_(pictures), cp_(cp) {}

void RegionCapture::InstallPicker(PickMode mode) {
    mode_ = mode;
    if (PageView* page = window_.ActiveBrowser()) page->RunScript(PickerScript(), "JavaScript");
}

CaptureOutcome RegionCapture::OnCaptureClicked() {
    window_.SetCaptureEnabled(false);
    const std::size_t listed = pictures_.Size();
    CaptureOutcome outcome = CaptureRegion();
    outcome.newPictures = NewRecords(pictures_, listed);
    if (outcome.status == CaptureStatus::WindowClosing) return outcome;
    window_.StartPictureViewRefresh();
    window_.SetCaptureEnabled(true);
    return outcome;
}

CaptureOutcome RegionCapture::CaptureRegion() {
    CaptureOutcome outcome;
    // The point read below belongs to this mode; a picker button pressed during the wait must
    // not make this capture follow links with a point taken for the other box.
    const PickMode mode = mode_;
    if (window_.FindsArea()) return CaptureFoundArea(mode);

    std::string point;
    if (PageView* page = window_.ActiveBrowser()) {
        const ElementHandle marker = page->ElementById("xxyy");
        if (marker != kNoElement) {
            point = page->InnerHtml(marker);
            page->ReleaseElement(marker);
        }
    }

    window_.ShowPointTab(mode);
    // A point the picker left in the page wins over the stored one and replaces it.
    ParsedPoint parsed;
    if (!point.empty()) {
        window_.SetPointText(mode, point);
        parsed = ParseSelectionPoint(point, cp_);
    } else {
        parsed = window_.StoredPoint(mode);
    }

    if (!parsed.valid) {
        outcome.status = window_.ShowMessage(kMessageTitle, kNoRegionMessage)
                             ? CaptureStatus::NoRegion
                             : CaptureStatus::WindowClosing;
        return outcome;
    }

    if (PageView* page = window_.ActiveBrowser()) {
        page->RunScript(ScrollRestoreScript(parsed.scrollTop, parsed.scrollLeft, cp_));
    }
    if (!window_.Wait(kScrollSettleMs)) {
        outcome.status = CaptureStatus::WindowClosing;
        return outcome;
    }

    PageView* shown = window_.ActiveBrowser();
    bool answered = true;
    outcome.html = OuterHtmlAt(shown, parsed.x, parsed.y, answered);
    const std::string page = shown != nullptr ? shown->CurrentAddress() : std::string();
    if (!answered) {
        window_.ReportNoAnswer(page);
        outcome.status = CaptureStatus::NoAnswer;
        return outcome;
    }
    const std::string title = shown != nullptr ? shown->Title() : std::string();
    const bool followLinks = mode == PickMode::List && window_.FollowContentPages();
    return ScanArea(std::move(outcome), page, title, PointText(parsed), followLinks);
}

CaptureOutcome RegionCapture::CaptureFoundArea(PickMode mode) {
    CaptureOutcome outcome;
    const bool followLinks = mode == PickMode::List && window_.FollowContentPages();
    AreaKind kind = followLinks ? AreaKind::Cards : AreaKind::Pictures;
    if (mode == PickMode::Content) kind = AreaKind::Content;

    PageView* shown = window_.ActiveBrowser();
    const std::string page = shown != nullptr ? shown->CurrentAddress() : std::string();
    const std::string title = shown != nullptr ? shown->Title() : std::string();
    outcome.status = TakeFoundArea(shown, kind, page, outcome.html);
    if (outcome.status != CaptureStatus::Done) return outcome;
    return ScanArea(std::move(outcome), page, title, {}, followLinks);
}

CaptureStatus RegionCapture::TakeFoundArea(PageView* view, AreaKind kind, const std::string& page,
                                           std::string& html) {
    const std::size_t unanswered = view != nullptr ? view->UnansweredCalls() : 0;
    FoundArea found = view != nullptr ? view->FindArea(kind) : FoundArea();
    if (view != nullptr && view->UnansweredCalls() != unanswered) {
        if (found.element != kNoElement) view->ReleaseElement(found.element);
        window_.ReportNoAnswer(page);
        return CaptureStatus::NoAnswer;
    }
    if (found.element == kNoElement) {
        window_.ReportNoArea(page);
        return CaptureStatus::NoArea;
    }
    view->ReleaseElement(found.element);
    // A picture that links to its full-size file gives that file.
    std::optional<std::string> linked = FoundHtml(found, page, window_.PictureLinks());
    if (!linked) return CaptureStatus::WindowClosing;
    html = std::move(*linked);
    return CaptureStatus::Done;
}

CaptureOutcome RegionCapture::ScanArea(CaptureOutcome outcome, const std::string& page,
                                       const std::string& title, std::string point,
                                       bool followLinks) {
    const std::size_t listed = pictures_.Size();
    ExtractResult extracted =
        ExtractFromHtml(outcome.html, followLinks, pictures_, cp_, rules_, page, title);
    CaptureReport report;
    report.page = page;
    report.point = std::move(point);
    report.element = StartTag(outcome.html, cp_);
    report.newPictures = NewRecords(pictures_, listed);
    report.links = extracted.links.size();
    window_.ReportCapture(report);
    if (!extracted.linkPassRan) return outcome;

    outcome.walkedLinks = true;
    outcome.links = std::move(extracted.links);
    outcome.status = WalkContentPages(outcome.links);
    return outcome;
}

CaptureStatus RegionCapture::WalkContentPages(const std::vector<std::string>& links) {
    window_.SetActiveBrowserVisible(false);
    window_.SetContentBrowserVisible(true);
    window_.ShowWalkProgress(text::ClampToInt(links.size()));

    CaptureStatus status = CaptureStatus::Done;
    for (std::size_t i = 0; i < links.size(); ++i) {
        window_.SetWalkProgress(text::ClampToInt(i + 1));
        const CaptureStatus page = CaptureContentPage(links[i]);
        if (page == CaptureStatus::WindowClosing) return page;
        // A bad content point is reported for every link; the walk goes on regardless.
        if (page != CaptureStatus::Done) status = page;
        pictures_.UpdatePictureCount();
    }

    window_.SetActiveBrowserVisible(true);
    window_.SetContentBrowserVisible(false);
    return status;
}

CaptureStatus RegionCapture::CaptureContentPage(std::string_view link) {
    if (!window_.ProcessPendingEvents()) return CaptureStatus::WindowClosing;

    // Links are resolved against the host of the list page, which the current tab still shows.
    std::string pageAddress;
    if (PageView* page = window_.ActiveBrowser()) pageAddress = page->CurrentAddress();
    const std::string address = http::ResolveLinkAddress(link, pageAddress);

    std::size_t added = 0;
    CaptureStatus status = CapturePostPage(address, added);
    if (status != CaptureStatus::Done || !window_.FollowPostPages()) return status;

    // A post split over pages: its own pager leads on, page by page, as long as each page adds
    // something. The post is known by the address it ended up at (a server may send the link on).
    std::string post = address;
    if (PageView* content = window_.ContentBrowser()) {
        if (std::string shown = content->CurrentAddress(); !shown.empty()) post = std::move(shown);
    }
    std::set<std::string> seen{PageKey(address), PageKey(post)};
    int number = 1;
    for (int pages = 1; pages < kMostPostPages && added > 0; ++pages) {
        if (!window_.ProcessPendingEvents()) return CaptureStatus::WindowClosing;
        PageView* content = window_.ContentBrowser();
        if (content == nullptr) break;
        const std::string next = content->NextPageAddress();
        const std::optional<int> n = PostPageNumber(post, next);
        if (!n || *n != number + 1 || !seen.insert(PageKey(next)).second) break;
        number = *n;
        added = 0;
        status = CapturePostPage(next, added);
        if (status != CaptureStatus::Done) return status;
    }
    return CaptureStatus::Done;
}

CaptureStatus RegionCapture::CapturePostPage(const std::string& address, std::size_t& added) {
    if (PageView* content = window_.ContentBrowser()) content->Navigate(address);
    const std::int64_t openTime = window_.PageOpenTimeMs();
    if (openTime > 0 && !window_.WaitForContentPage(openTime)) return CaptureStatus::WindowClosing;

    std::string html;
    std::string point;
    if (window_.FindsArea()) {
        const CaptureStatus status =
            TakeFoundArea(window_.ContentBrowser(), AreaKind::Content, address, html);
        if (status != CaptureStatus::Done) return status;
    } else {
        const ParsedPoint parsed = window_.StoredPoint(PickMode::Content);
        if (!parsed.valid) {
            return window_.ShowMessage(kMessageTitle, kBadContentPointMessage)
                       ? CaptureStatus::BadContentPoint
                       : CaptureStatus::WindowClosing;
        }

        if (PageView* content = window_.ContentBrowser()) {
            content->RunScript(ScrollRestoreScript(parsed.scrollTop, parsed.scrollLeft, cp_));
        }
        if (!window_.Wait(kScrollSettleMs)) return CaptureStatus::WindowClosing;

        bool answered = true;
        html = OuterHtmlAt(window_.ContentBrowser(), parsed.x, parsed.y, answered);
        if (!answered) {
            window_.ReportNoAnswer(address);
            return CaptureStatus::NoAnswer;
        }
        point = PointText(parsed);
    }

    const std::string title =
        window_.ContentBrowser() != nullptr ? window_.ContentBrowser()->Title() : std::string();
    const std::size_t listed = pictures_.Size();
    // Only pictures are taken from a content page.
    ExtractFromHtml(html, false, pictures_, cp_, rules_, address, title);
    CaptureReport report;
    report.page = address;
    report.point = std::move(point);
    report.element = StartTag(html, cp_);
    report.newPictures = NewRecords(pictures_, listed);
    report.contentPage = true;
    added = report.newPictures;
    window_.ReportCapture(report);
    return CaptureStatus::Done;
}

}  // namespace vantrel::picking
