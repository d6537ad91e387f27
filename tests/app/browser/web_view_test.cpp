/*
 * Tests WebView against pages served by a local test server. The fixture serves two pages, then
 * sizes and shows the view. Each test loads a page with LoadAndWait and then queries it through
 * Evaluate, the element lookups and the HTML getters. Element handles are plain numbers that hold
 * only for the page that gave them out. The checks show that serialised markup carries absolute
 * src and href addresses while the live page keeps its own attributes, and they also cover
 * RunScript language names, CurrentAddress from a worker thread, history moves, load Activity
 * phases and ResponsiveWait.
 */
#include "app/browser/web_view.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>
#include <cstdint>
#include <string>
#include <thread>

#include "app/app_test_util.h"
#include "app/window/responsive_wait.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::HasSubstr;
using testing::LoadAndWait;
using ::testing::Not;

// The div g sits at 0,0 with a size of 200x100, so point (150,90) falls inside it. Its links cover
// a relative, a root-relative, a parent-relative, an absolute and a scheme-relative address, plus
// a span whose src the engine does not resolve. The amp div holds entity-escaped ampersands and a
// javascript: href with quotes and angle brackets.
const char* const kGallery = R"(<!DOCTYPE html><html><head><title>Gallery</title></head>
<body style="margin:0">
<div id="g" style="position:absolute;left:0;top:0;width:200px;height:100px">
<img src="img/a.jpg" alt="a"><img src="/root.jpg"><a href="../b.html">b</a>
<a href="http://other.test/c.html"><img src="//cdn.test/d.jpg"></a><span src="x.jpg">s</span>
</div>
<div id="point" style="display:none">12,34,0,0</div>
<div id="amp" style="position:absolute;left:0;top:200px">
<img src="pic.php?id=1&amp;size=2" title="a &amp; b"><a href="list.php?page=2&sort=new">n</a>
<a href='javascript:go("x<y>")'>j</a>
</div>
</body></html>)";

class WebViewTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Served under /gallery/, so "img/a.jpg" resolves to /gallery/img/a.jpg and "../b.html"
        // resolves to /b.html.
        server_.Serve("/gallery/index.html", kGallery, "text/html; charset=utf-8");
        // A bare fragment with no html or body tags; the element with id p holds the text "other",
        // which the handle test reads back.
        server_.Serve("/other.html", "<title>Other</title><p id=p>other</p>");
        // Gives the page a viewport large enough to contain the point (150,90) used by
        // ElementAtPoint.
        view_.resize(400, 300);
        view_.show();
    }
    std::string Base() const { return server_.Url("/"); }

    // Declared before view_, so the view is destroyed first and the server outlives it.
    vantrel::testing::TestServer server_;
    WebView view_;
};

TEST_F(WebViewTest, OuterHtmlGivesAbsoluteSrcAndHrefWithoutTouchingThePage) {
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/gallery/index.html")));
    EXPECT_EQ(view_.CurrentAddress(), server_.Url("/gallery/index.html"));

    // The element count is taken before any serialising, so a later equal count shows that
    // OuterHtml added no nodes to the page.
    const QString countElements = QStringLiteral("document.getElementsByTagName('*').length");
    const int elements = view_.Evaluate(countElements).toInt();
    const picking::ElementHandle g = view_.ElementById("g");
    ASSERT_NE(g, picking::kNoElement);
    const std::string html = view_.OuterHtml(g);
    // The server root with no trailing slash, so base + "/gallery/img/a.jpg" forms a full address.
    const std::string base = server_.Url("");
    EXPECT_THAT(html, HasSubstr("<div id=\"g\""));
    EXPECT_THAT(html, HasSubstr("src=\"" + base + "/gallery/img/a.jpg\""));
    EXPECT_THAT(html, HasSubstr("src=\"" + base + "/root.jpg\""));
    EXPECT_THAT(html, HasSubstr("href=\"" + base + "/b.html\""));
    EXPECT_THAT(html, HasSubstr("href=\"http://other.test/c.html\""));
    // The scheme-relative "//cdn.test/d.jpg" takes the page's http scheme.
    EXPECT_THAT(html, HasSubstr("src=\"http://cdn.test/d.jpg\""));
    // An attribute the engine does not resolve stays as written.
    EXPECT_THAT(html, HasSubstr("<span src=\"x.jpg\">"));
    // No helper marker used while serialising may appear in the returned markup.
    EXPECT_THAT(html, Not(HasSubstr("__vantrel")));

    // An address is given as the engine reports it: an "&" in it stays a plain "&". Other
    // attributes keep the serialiser's escapes, and a value never ends early or opens a tag.
    const std::string amp = view_.OuterHtml(view_.ElementById("amp"));
    // The source wrote "&amp;", and the resolved address comes back with a plain "&".
    EXPECT_THAT(amp, HasSubstr("src=\"" + base + "/gallery/pic.php?id=1&size=2\""));
    EXPECT_THAT(amp, HasSubstr("title=\"a &amp; b\""));
    EXPECT_THAT(amp, HasSubstr("href=\"" + base + "/gallery/list.php?page=2&sort=new\""));
    // The quotes and angle brackets inside the javascript: address stay escaped, so the attribute
    // value neither closes early nor opens a tag.
    EXPECT_THAT(amp, HasSubstr("href=\"javascript:go(&quot;x&lt;y&gt;&quot;)\""));
    EXPECT_THAT(amp, Not(HasSubstr("vantrel")));
    EXPECT_THAT(view_.InnerHtml(view_.ElementById("amp")),
                HasSubstr("src=\"" + base + "/gallery/pic.php?id=1&size=2\""));

    // Inner HTML is resolved the same way; the element's own tag is not part of it.
    const std::string inner = view_.InnerHtml(g);
    EXPECT_THAT(inner, HasSubstr("src=\"" + base + "/gallery/img/a.jpg\""));
    EXPECT_THAT(inner, Not(HasSubstr("id=\"g\"")));

    // The live page still holds what it was given.
    EXPECT_EQ(view_.Evaluate("document.querySelector('#g img').getAttribute('src')").toString(),
              "img/a.jpg");
    EXPECT_EQ(view_.Evaluate("document.querySelector('#g a').getAttribute('href')").toString(),
              "../b.html");
    // The same count as before serialising, so no helper nodes were left behind.
    EXPECT_EQ(view_.Evaluate(countElements).toInt(), elements);
    // No global variable with the __vantrel prefix remains on window after serialising.
    EXPECT_EQ(
        view_.Evaluate("Object.keys(window).filter(k => k.startsWith('__vantrel')).length").toInt(),
        0);
}

TEST_F(WebViewTest, ElementLookupsAndHandles) {
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/gallery/index.html")));
    const picking::ElementHandle g = view_.ElementById("g");
    // Looking up the same element twice yields the same handle.
    EXPECT_EQ(view_.ElementById("g"), g) << "the same element keeps its handle";
    // The point lies inside g's 200x100 box at the page origin.
    EXPECT_EQ(view_.ElementAtPoint(150, 90), g);
    EXPECT_EQ(view_.ElementById("missing"), picking::kNoElement);
    // An id made of quotes and a statement is matched as a plain id, so it finds nothing and runs
    // no script.
    EXPECT_EQ(view_.ElementById("\"); throw 1; (\""), picking::kNoElement);
    // An element hidden with display:none still gives its inner HTML.
    EXPECT_EQ(view_.InnerHtml(view_.ElementById("point")), "12,34,0,0");
    EXPECT_EQ(view_.OuterHtml(picking::kNoElement), "");
    // A number that was never handed out gives an empty string, just as kNoElement does.
    EXPECT_EQ(view_.OuterHtml(9999), "");

    // A handle does not carry over to the next page.
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/other.html")));
    // The handle from the gallery page finds nothing on other.html.
    EXPECT_EQ(view_.OuterHtml(g), "");
    const picking::ElementHandle p = view_.ElementById("p");
    EXPECT_NE(p, picking::kNoElement);
    // The new page's element gets a handle different from g.
    EXPECT_NE(p, g);
    EXPECT_EQ(view_.InnerHtml(p), "other");
}

TEST_F(WebViewTest, RunScriptTakesJavaScriptUnderAnyShortOrJavaScriptName) {
    // Without a page nothing runs and nothing waits.
    WebView blank;
    // A view that never loaded a page must return quickly; the 2000 ms bound shows that RunScript
    // and ElementById did not wait for a load.
    QElapsedTimer clock;
    clock.start();
    blank.RunScript("document.title='x'");
    EXPECT_EQ(blank.ElementById("g"), picking::kNoElement);
    EXPECT_LT(clock.elapsed(), 2000);

    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/other.html")));
    // An empty language name, "J" and "JavaScript" are expected to run, while "VBScript" is not.
    view_.RunScript("window.ranEmpty = 1;");
    view_.RunScript("window.ranShort = 1;", "J");
    view_.RunScript("window.ranNamed = 1;", "JavaScript");
    view_.RunScript("window.ranOther = 1;", "VBScript");
    // Each flag maps to 1 or 0, so a script that never ran reads as 0 instead of undefined.
    EXPECT_EQ(view_
                  .Evaluate("[window.ranEmpty, window.ranShort, window.ranNamed, window.ranOther]"
                            ".map(v => v === 1 ? 1 : 0).join(',')")
                  .toString(),
              "1,1,1,0");
    // The script runs in the page's own world: page functions are visible to it.
    view_.RunScript("window.fromPage = typeof document.getElementById;");
    EXPECT_EQ(view_.Evaluate("window.fromPage").toString(), "function");
}

TEST_F(WebViewTest, CurrentAddressFromAnotherThreadGivesTheLastAddress) {
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/other.html")));
    std::string seen;
    // The worker writes seen, and the join before the check orders that write ahead of the read.
    std::thread worker([&] { seen = view_.CurrentAddress(); });
    worker.join();
    EXPECT_EQ(seen, server_.Url("/other.html"));
}

TEST_F(WebViewTest, BackForwardAndRefresh) {
    // Called before any page is loaded, when there is no history to go back to.
    view_.GoBack();  // no history: ignored
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/gallery/index.html")));
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/other.html")));
    // Counts only the loadFinished signals emitted after this point, so the wait below requires a
    // finished load of the earlier page and not just a changed address.
    QSignalSpy finished(&view_, &QWebEngineView::loadFinished);
    view_.GoBack();
    ASSERT_TRUE(testing::WaitFor([&] {
        return view_.CurrentAddress() == server_.Url("/gallery/index.html") && !finished.isEmpty();
    }));
    view_.GoForward();
    ASSERT_TRUE(
        testing::WaitFor([&] { return view_.CurrentAddress() == server_.Url("/other.html"); }));
    // Refresh leaves the address unchanged, so it is detected by the server receiving at least one
    // more request.
    const std::size_t before = server_.RequestCount();
    view_.Refresh();
    EXPECT_TRUE(testing::WaitFor([&] { return server_.RequestCount() > before; }));
}

TEST_F(WebViewTest, ActivityFollowsTheLoadOfThePageAskedFor) {
    // No navigation has been asked for yet.
    EXPECT_EQ(view_.Activity().phase, LoadPhase::None);
    view_.Navigate(server_.Url("/other.html"));
    // The phase becomes Requested as soon as Navigate returns, before the event loop runs.
    EXPECT_EQ(view_.Activity().phase, LoadPhase::Requested);
    ASSERT_TRUE(testing::WaitFor([&] { return view_.Activity().phase == LoadPhase::Loaded; }));
    // The time of the last request seen while loading; the late fetch below must move it forward.
    const std::int64_t loaded = view_.Activity().lastRequestMs;

    // A request of the page itself counts, however late.
    view_.RunScript("fetch('/other.html?late')");
    EXPECT_TRUE(testing::WaitFor([&] { return view_.Activity().lastRequestMs > loaded; }));
    // A request made after the load keeps the phase at Loaded.
    EXPECT_EQ(view_.Activity().phase, LoadPhase::Loaded);

    // Asked for again, the page is not loaded until its new load ends; one that cannot load fails.
    vantrel::testing::ClosedPort closed;
    view_.Navigate(closed.Url("/x.html"));
    EXPECT_EQ(view_.Activity().phase, LoadPhase::Requested);
    EXPECT_TRUE(testing::WaitFor([&] { return view_.Activity().phase == LoadPhase::Failed; }));

    // An address that opens nothing leaves the page asked for and never loaded.
    view_.Navigate("");
    EXPECT_EQ(view_.Activity().phase, LoadPhase::Requested);
}

TEST(ResponsiveWaitTest, WaitsWhileEventsGoOn) {
    QElapsedTimer clock;
    clock.start();
    // A zero or negative wait returns almost at once, which the 50 ms bound checks.
    ResponsiveWait(0);
    ResponsiveWait(-5);
    EXPECT_LT(clock.elapsed(), 50);

    bool fired = false;
    // A 10 ms timer fires during the 120 ms wait, which shows that events are processed while
    // waiting.
    QTimer::singleShot(10, [&] { fired = true; });
    clock.restart();
    ResponsiveWait(120);
    EXPECT_GE(clock.elapsed(), 120);
    EXPECT_TRUE(fired);
}

}  // namespace
}  // namespace vantrel::app
