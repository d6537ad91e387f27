#pragma once

// What the picking logic needs of an embedded browser. The window's web view implements it; tests
// use fakes. Every call returns its result synchronously.

#include <string>

namespace vantrel::picking {

using ElementHandle = int;  // 0 means no element
constexpr ElementHandle kNoElement = 0;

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
};

}  // namespace vantrel::picking
