#pragma once

// What the picking logic needs of an embedded browser. The window's web view implements it; tests
// use fakes. Every call returns its result synchronously.

#include <cstddef>
#include <string>
#include <vector>

namespace vantrel::picking {

using ElementHandle = int;  // 0 means no element
constexpr ElementHandle kNoElement = 0;

// What a capture looks for when it finds the area by itself instead of by a marked point.
enum class AreaKind {
    Pictures,  // the largest group of pictures that look alike (links straight to pictures give
               // the linked pictures)
    Cards,     // a list page's gallery cards, whose links lead to content pages
    Content,   // the main picture or pictures of a content page
};

// A picture found whose link may lead straight to a bigger picture: its link does not name a
// picture file, and the capture asks what it answers with.
struct LinkedPicture {
    std::string link;  // absolute
    std::string caption;
};

// An area the browser found on its page.
struct FoundArea {
    ElementHandle element = kNoElement;  // kNoElement: nothing was found
    // The HTML to scan for the area: only the pictures (or the cards' links) that were found,
    // with the page's furniture around them left out.
    std::string html;
    std::size_t items = 0;  // pictures or cards found
    // AreaKind::Pictures and Content: the pictures' links, where the pictures are links to
    // addresses that do not name picture files; the html then holds the thumbnails.
    std::vector<LinkedPicture> linked;
    // AreaKind::Content: the HTML of the other pictures found, scanned with the linked pictures
    // in place of `html` when those are taken.
    std::string besideLinked;
};

class PageView {
  public:
    virtual ~PageView() = default;
    virtual void Navigate(const std::string& url) = 0;
    virtual std::string CurrentAddress() = 0;
    // The title of the page shown; empty when it has none.
    virtual std::string Title() { return {}; }
    // A language name shorter than 2 characters means JavaScript. Nothing happens without a page.
    virtual void RunScript(const std::string& code, const std::string& language = "") = 0;
    virtual ElementHandle ElementById(const std::string& id) = 0;
    virtual ElementHandle ElementAtPoint(int x, int y) = 0;
    // Empty for kNoElement or a handle that no longer names an element.
    virtual std::string OuterHtml(ElementHandle element) = 0;
    virtual std::string InnerHtml(ElementHandle element) = 0;
    // Lets the browser forget an element that was looked up; its handle names nothing after. A
    // browser may keep looked-up elements alive until then.
    virtual void ReleaseElement(ElementHandle /*element*/) {}
    // Finds the area of the page that holds the pictures, from what the browser has rendered, and
    // outlines it. A browser that cannot tell finds nothing.
    virtual FoundArea FindArea(AreaKind /*kind*/) { return {}; }
    // The absolute address of the page that follows this one in its series (a "next" link, or the
    // pager's next number); empty when the page shows none.
    virtual std::string NextPageAddress() { return {}; }
    // How many calls so far got no answer from the page within the browser's time limit (a page
    // busy with its own scripts, a machine too busy for a big area): such a call's empty result
    // says nothing about the page.
    virtual std::size_t UnansweredCalls() { return 0; }
    // Whether the page brings more of its list only by a button that runs a script ("加载更多"),
    // with no page to open for it.
    virtual bool LoadsMoreByButton() { return false; }
};

}  // namespace vantrel::picking
