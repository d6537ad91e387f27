// The web view's serialisation of a marked element, on the real engine: the one pass over the
// engine's own text gives exactly what the copy of the element gives, on markup chosen to trip a
// text scanner; looked-up elements are released; and with "取真实图片地址" a capture lists the
// pictures the page really shows (lazy loaders, srcset, <picture>, CSS backgrounds), while with
// the option off it lists exactly what it always listed.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <ostream>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::HasSubstr;
using testing::LoadAndWait;
using ::testing::Not;

// Markup that a scanner of the serialised text could lose its way in: raw text holding tags,
// template contents, comments, foreign elements, odd attribute names, angle brackets, quotes,
// ampersands and no-break spaces in values, empty and missing addresses.
const char* const kAwkward = R"html(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>.tile{background:url(bg/tile.png)}</style></head><body>
<div id="awkward" title="a > b < c &amp; &quot;d&quot;&nbsp;e">
  <p class="x" data-x="<img src=&quot;no.jpg&quot;>">text &lt;img src="t.jpg"&gt; &amp; more&nbsp;</p>
  <a href="list.php?a=1&amp;b=2" title="x>y"><img src="img/a.jpg" alt="a&quot;b"></a>
  <img src="" alt="empty"><img alt="none"><img src="  spaced.jpg  ">
  <span src="x.jpg">span</span><area href="#top">
  <script>var s = '<img src="in-script.jpg">'; if (1 < 2 && 3 > 2) {}</script>
  <style>p > a { color: red }</style>
  <noscript><img src="noscript.jpg"></noscript>
  <textarea><img src="ta.jpg"></textarea><title>t &lt; u</title>
  <template><img src="tpl.jpg"><a href="tpl.html">t</a><template><b>x</b></template></template>
  <!-- <img src="comment.jpg"> -->
  <svg width="10" height="10"><a href="svg.html"><image href="svg.png"></image></a>
    <foreignObject><img src="fo.jpg"></foreignObject><use xlink:href="#u"></use></svg>
  <iframe srcdoc="<p>x</p>" src="about:blank"></iframe>
  <pre>
first line</pre><xmp><img src="xmp.jpg"></xmp>
  <div "odd=1 data-a='q"r' data-b="s'"><img src='q"uote.jpg' title='it"s'></div>
  <custom-el some-attr="1"><img src="custom.jpg"></custom-el><i a<b=1 c="x<y" d='p>q<'>i</i>
  <table><tr><td><img src="cell.jpg"></td></tr></table>
  PLAIN_ADDRESSES
  <img src="./d/x.jpg"><a href="rel/page.html?a=b:c">r</a><a href="//other.test/p">o</a>
  <a href="?q=1">q</a><link href="a%2e/../b.css"><img src="a/%E5%9B%BE.jpg"><img src="../up.jpg">
  <img src="x/y/"><a href="/a/./b">d</a><a href="x:y">s</a><img src="/p?x=..">
  <svg><a href="svg/rel.html">s</a></svg>
  <a class="tile" href="t.html">tile</a>
  <img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" alt="data">
  <img src="pics/%E5%9B%BE.jpg?x=%22"><a href="javascript:go(&quot;x<y>&quot;)">j</a>
</div>
<div id="broken"><p>before</p><span id="late">late</span></div>
<script>
  // A comment that holds "-->" can only come from a script; the text cannot show where it ends.
  document.getElementById('late').appendChild(document.createComment(' a --> <img src="c.jpg"> '));
  document.getElementById('late').setAttributeNS('http://www.w3.org/1999/xlink', 'href', 'l.html');
</script>
</body></html>)html";

class SerialiseTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // Enough addresses of the plain shapes that the rest of the page comes after the first
        // few, which are checked against the engine.
        std::string plain;
        for (int i = 0; i < 40; ++i) {
            const std::string n = std::to_string(i);
            plain += "<a href=\"p/" + n + ".html?x=" + n + "\"><img src=\"/t/" + n + ".jpg\"></a>";
        }
        std::string page = kAwkward;
        page.replace(page.find("PLAIN_ADDRESSES"), 15, plain);
        server_.Serve("/dir/awkward.html", page, "text/html; charset=utf-8");
        view_.resize(800, 600);
        view_.show();
    }

    std::string Serialise(const char* id, SerialiseSettings::Method method, bool real,
                          bool outer = true) {
        SerialiseSettings settings;
        settings.method = method;
        settings.realPictureAddresses = real;
        view_.SetSerialiseSettings(settings);
        const picking::ElementHandle element = view_.ElementById(id);
        EXPECT_NE(element, picking::kNoElement) << id;
        std::string html = outer ? view_.OuterHtml(element) : view_.InnerHtml(element);
        view_.ReleaseElement(element);
        return html;
    }

    vantrel::testing::TestServer server_;
    WebView view_;
};

TEST_F(SerialiseTest, OnePassGivesWhatTheCopyGives) {
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/dir/awkward.html")));
    using Method = SerialiseSettings::Method;
    for (const bool real : {false, true}) {
        SCOPED_TRACE(real ? "real picture addresses" : "as today");
        const std::string copy = Serialise("awkward", Method::Copy, real);
        const std::string pass = Serialise("awkward", Method::OnePassOnly, real);
        EXPECT_EQ(pass, copy);
        EXPECT_EQ(Serialise("awkward", Method::OnePass, real), copy);
        EXPECT_EQ(Serialise("awkward", Method::OnePassOnly, real, false),
                  Serialise("awkward", Method::Copy, real, false));
    }

    // What the capture relies on, whichever way the text is made.
    const std::string html = Serialise("awkward", Method::OnePass, false);
    const std::string base = server_.Url("/dir/");
    EXPECT_THAT(html, HasSubstr("href=\"" + base + "list.php?a=1&b=2\""));
    EXPECT_THAT(html, HasSubstr("title=\"x&gt;y\""));
    EXPECT_THAT(html, HasSubstr("src=\"" + base + "img/a.jpg\""));
    EXPECT_THAT(html, HasSubstr("src=\"" + base + "spaced.jpg\""));
    EXPECT_THAT(html, HasSubstr("<span src=\"x.jpg\">"));
    EXPECT_THAT(html, HasSubstr("src=\"" + base + "q%22uote.jpg\" title=\"it&quot;s\""));
    EXPECT_THAT(html, HasSubstr("src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\""));
    EXPECT_THAT(html, HasSubstr("<img src=\"tpl.jpg\">"));  // template contents stay as written
    EXPECT_THAT(html, Not(HasSubstr("vantrel")));

    // What the pass cannot map is made from the copy.
    EXPECT_EQ(Serialise("broken", Method::OnePassOnly, false), "");
    const std::string broken = Serialise("broken", Method::OnePass, false);
    EXPECT_EQ(broken, Serialise("broken", Method::Copy, false));
    EXPECT_THAT(broken, HasSubstr("<!-- a --> <img src=\"c.jpg\"> -->"));
}

TEST_F(SerialiseTest, ReleasedElementsAreForgotten) {
    ASSERT_TRUE(LoadAndWait(view_, server_.Url("/dir/awkward.html")));
    const picking::ElementHandle element = view_.ElementById("awkward");
    ASSERT_NE(element, picking::kNoElement);
    EXPECT_EQ(view_.ElementById("awkward"), element);
    view_.ReleaseElement(element);
    EXPECT_EQ(view_.OuterHtml(element), "");
    const picking::ElementHandle again = view_.ElementById("awkward");
    EXPECT_NE(again, picking::kNoElement);
    EXPECT_NE(again, element);
    EXPECT_THAT(view_.OuterHtml(again), HasSubstr("id=\"awkward\""));
    view_.ReleaseElement(picking::kNoElement);  // nothing happens
    view_.ReleaseElement(12345);
}

// A gallery the way lazy loaders and responsive pages write it. The area lies at the top left,
// 700 x 500, with its pictures small in its first rows, so that (600, 400) lies on the area.
constexpr const char* kPoint = "600,400,0,0";
const char* const kLazyGallery = R"html(<!DOCTYPE html><html><head><meta charset="utf-8">
<style>img{width:8px;height:8px} .tile{display:inline-block;width:8px;height:8px;
background:url(bg/tile.png) no-repeat}</style></head><body style="margin:0">
<div id="area" style="position:absolute;left:0;top:0;width:700px;height:500px">
<img src="data:image/gif;base64,R0lGODlhAQABAAAAACw=" data-src="lazy/1.jpg" title="one">
<img src="img/blank.gif" data-original="lazy/2.jpg" title="two">
<img data-lazy-src="lazy/3.jpg" title="three">
<img src="" data-srcset="lazy/4-300.jpg 300w, lazy/4-900.jpg 900w, lazy/4-600.jpg 600w" title="four">
<img src="img/placeholder.png" data-src=" " data-url="lazy/5.jpg" title="five">
<img src="plain/6.jpg" data-src="lazy/6-other.jpg" title="six">
<img src="data:image/gif;base64,R0lGODlhAgACAAAAACw=" title="seven">
<img src="set/a-small.jpg" srcset="set/a-300.jpg 300w, set/a-1200.jpg 1200w, set/a-800.jpg 800w" title="a">
<img src="set/b.jpg" srcset="set/b-1x.jpg, set/b-3x.jpg 3x, set/b-2x.jpg 2x" title="b">
<picture><source srcset="set/c-800.webp 800w, set/c-1600.webp 1600w" type="image/webp">
<source srcset="set/c-1000.jpg 1000w"><img src="set/c.jpg" srcset="set/c-400.jpg 400w" title="c"></picture>
<a class="tile" href="tile.html">tile</a>
<a href="inline.html" style="background-image:url('bg/inline.jpg')">inline</a>
<input style="background-image:url(bg/field.png)" title="field">
<span style="background-image:url(data:image/png;base64,AAAA)">no picture</span>
</div></body></html>)html";

struct Listed {
    std::string address;
    std::string caption;
    bool operator==(const Listed&) const = default;
};

void PrintTo(const Listed& p, std::ostream* os) {
    *os << "{" << p.address << ", \"" << p.caption << "\"}";
}

TEST(RealPictureAddressesTest, CaptureListsThePicturesThePageShows) {
    vantrel::testing::TestServer server;
    server.Serve("/g/lazy.html", kLazyGallery, "text/html; charset=utf-8");
    testing::TempDir dir;
    MainWindowOptions options;
    options.settingsFile = dir.path() / "img.ini";
    options.downloadRoot = (dir.path() / "root").string();
    std::vector<std::string> messages;
    options.showMessage = [&](const QString&, const QString& text) {
        messages.push_back(text.toStdString());
    };
    MainWindow w(options);
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    testing::Named<QLineEdit>(w, "编辑框6")->setText(QString::fromLatin1(kPoint));
    ASSERT_TRUE(LoadAndWait(*w.ActiveBrowser(), server.Url("/g/lazy.html")));

    const auto capture = [&] {
        QTest::mouseClick(w.Controls().按钮8, Qt::LeftButton);
        std::vector<Listed> listed;
        for (const auto& r : w.Pictures().Snapshot()) listed.push_back({r.address, r.caption});
        std::vector<std::string> all;
        for (const Listed& l : listed) all.push_back(l.address);
        w.Pictures().RemoveAddresses(all);
        return listed;
    };
    const auto at = [&](const std::string& path) { return server.Url("/g/" + path); };

    // Off: the addresses as they always were, placeholders and small variants included.
    EXPECT_FALSE(w.OptionStore().Get(BoolKey("取真实图片地址")));
    EXPECT_EQ(capture(), (std::vector<Listed>{
                             {"data:image/gif;base64,R0lGODlhAQABAAAAACw=", "one"},
                             {at("img/blank.gif"), "two"},
                             {at("lazy.html"), "four"},  // an empty src, as the engine resolves it
                             {at("img/placeholder.png"), "five"},
                             {at("plain/6.jpg"), "six"},
                             {"data:image/gif;base64,R0lGODlhAgACAAAAACw=", "seven"},
                             {at("set/a-small.jpg"), "a"},
                             {at("set/b.jpg"), "b"},
                             {at("set/c.jpg"), "c"},
                         }));

    // On, from the next capture: the real and largest pictures, backgrounds too, no data:.
    ASSERT_TRUE(w.OptionStore().Set(BoolKey("取真实图片地址"), true));
    EXPECT_EQ(capture(), (std::vector<Listed>{
                             {at("lazy/1.jpg"), "one"},
                             {at("lazy/2.jpg"), "two"},
                             {at("lazy/3.jpg"), "three"},
                             {at("lazy/4-900.jpg"), "four"},
                             {at("lazy/5.jpg"), "five"},
                             {at("plain/6.jpg"), "six"},
                             {at("set/a-1200.jpg"), "a"},
                             {at("set/b-3x.jpg"), "b"},
                             {at("set/c-1600.webp"), "c"},
                             {at("bg/tile.png"), "tile"},
                             {at("bg/inline.jpg"), "inline"},
                             {at("bg/field.png"), "field"},
                         }));
    EXPECT_TRUE(messages.empty());
}

}  // namespace
}  // namespace vantrel::app
