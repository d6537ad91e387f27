// Captures in the real window over the loopback server: captions arrive as the page's text
// (references decoded, a ">" inside a value no longer cuts it short), and the two boxes of
// "设置" filter the pictures and clean the captions, content pages included.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/checklist_view.h"
#include "app/window/main_window.h"
#include "pictures/picture_list.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using ::testing::HasSubstr;
using testing::WaitFor;

// Every page puts its area at the top left, 700 x 500, with small pictures in its first row, so
// that (600, 400) lies on the area itself.
constexpr const char* kPoint = "600,400,0,0";
constexpr const char* kPageOpenTime = "1500";

std::string AreaPage(const std::string& body) {
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>t</title></head>"
           "<body style=\"margin:0\"><div id=\"area\" style=\"position:absolute;left:0;top:0;"
           "width:700px;height:500px\">" +
           body + "</div></body></html>";
}

struct Picture {
    std::string address;
    std::string caption;
    bool operator==(const Picture&) const = default;
};

void PrintTo(const Picture& p, std::ostream* os) {
    *os << "{" << p.address << ", \"" << p.caption << "\"}";
}

class CaptionCaptureTest : public ::testing::Test {
  protected:
    std::unique_ptr<MainWindow> Open() {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "img.ini";
        options.downloadRoot = (dir_.path() / "root").string();
        options.showMessage = [this](const QString&, const QString& text) {
            messages_.push_back(text.toStdString());
        };
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }
    static void SetBox(MainWindow& w, const char* box, const std::string& text) {
        testing::Named<QLineEdit>(w, box)->setText(QString::fromStdString(text));
    }
    static std::vector<Picture> Listed(MainWindow& w) {
        std::vector<Picture> out;
        for (const auto& r : w.Pictures().Snapshot()) out.push_back({r.address, r.caption});
        return out;
    }
    std::string Url(const std::string& path) const { return server_.Url(path); }

    testing::TempDir dir_;
    vantrel::testing::TestServer server_;
    std::vector<std::string> messages_;
};

TEST_F(CaptionCaptureTest, CaptionsReadAsThePageShowsThem) {
    struct Case {
        const char* source;   // the picture's markup as the page writes it
        const char* caption;  // what the checklist and the file name get
    };
    const Case cases[] = {
        {R"(<img src="/p/1.jpg" title="a &quot;b&quot; &amp; c">)", R"(a "b" & c)"},
        {R"(<img src="/p/2.jpg" title="x > y">)", "x > y"},
        {R"(<img src="/p/3.jpg" title="1 < 2 &gt; 0">)", "1 < 2 > 0"},
        {R"(<img src="/p/4.jpg" alt="<b>bold</b>">)", "<b>bold</b>"},
        {R"(<img src="/p/5.jpg" title="caf&eacute; &copy; &#x4e2d;&#25991;">)", "café © 中文"},
        {R"(<img src="/p/6.jpg" title="a&nbsp;b">)",
         "a\xC2\xA0"
         "b"},
        // What the page shows as a reference stays one.
        {R"(<img src="/p/7.jpg" title="&amp;lt;&amp;#65;">)", "&lt;&#65;"},
        // The value still ends at an apostrophe, as the scanner cuts it.
        {R"(<img src="/p/8.jpg" title="it's > here">)", "it"},
        {R"(<a href="/x"><img src="/p/9.jpg">R&amp;D &lt;lab&gt; "q"</a>)", R"(R&D <lab> "q")"},
        // An address keeps the form the engine resolves it to.
        {R"(<img src="/p/10.jpg?a=1&amp;b=%3E" title="ten">)", "ten"},
    };
    std::string body;
    for (const Case& c : cases) body += std::string("<div>") + c.source + "</div>";
    server_.Serve("/captions.html", AreaPage(body), "text/html; charset=utf-8");

    auto w = Open();
    SetBox(*w, "编辑框6", kPoint);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), Url("/captions.html")));

    // The element's copy carries every ">" and "<" of a value escaped.
    const std::string html = w->ActiveBrowser()->OuterHtml(w->ActiveBrowser()->ElementById("area"));
    EXPECT_THAT(html, HasSubstr(R"(title="x &gt; y")"));
    EXPECT_THAT(html, HasSubstr(R"(title="1 &lt; 2 &gt; 0")"));
    EXPECT_THAT(html, HasSubstr(R"(alt="&lt;b&gt;bold&lt;/b&gt;")"));

    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    EXPECT_TRUE(messages_.empty());
    const std::vector<Picture> listed = Listed(*w);
    ASSERT_EQ(listed.size(), std::size(cases));
    for (std::size_t i = 0; i < listed.size(); ++i) {
        SCOPED_TRACE(cases[i].source);
        EXPECT_EQ(listed[i].caption, cases[i].caption);
    }
    EXPECT_EQ(listed[0].address, Url("/p/1.jpg"));
    EXPECT_EQ(listed[9].address, Url("/p/10.jpg?a=1&b=%3E"));
    EXPECT_TRUE(WaitFor([&] {
        const QAbstractItemModel* list = w->Controls().超级列表框1->model();
        return list->rowCount() == 10 &&
               list->index(1, 1).data().toString() == QStringLiteral("x > y");
    }));
}

// Thumbnails that the filter drops still lead to their content pages, whose big pictures are
// kept, and the removal text leaves every caption.
TEST_F(CaptionCaptureTest, FilterAndRemovalApplyToTheListAndToEveryContentPage) {
    std::string list;
    for (int n = 1; n <= 2; ++n) {
        const std::string k = std::to_string(n);
        list += "<a href=\"/content_" + k + ".html\"><img src=\"/thumbs/t" + k +
                ".jpg\" title=\"缩略图" + k + " - 站名\" width=\"40\" height=\"40\"></a>";
        server_.Serve("/content_" + k + ".html",
                      AreaPage("<img src=\"/BIG/p" + k + ".jpg\" title=\"图" + k +
                               " - 站名\" width=\"40\" height=\"40\"><img src=\"/small/s" + k +
                               ".jpg\" title=\"小图" + k + "\" width=\"40\" height=\"40\">"),
                      "text/html; charset=utf-8");
    }
    list += R"(<img src="/x/logo.PNG" title="标志 - 站名 - 站名" width="40" height="40">)";
    server_.Serve("/list.html", AreaPage(list), "text/html; charset=utf-8");

    auto w = Open();
    SetBox(*w, "编辑框6", kPoint);
    SetBox(*w, "编辑框7", kPoint);
    SetBox(*w, "编辑框8", kPageOpenTime);
    SetBox(*w, "编辑框2", "  /big/\xE3\x80\x80.png ");
    SetBox(*w, "编辑框5", " - 站名");
    w->Controls().选择框3->setChecked(true);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), Url("/list.html")));

    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    EXPECT_TRUE(messages_.empty());
    EXPECT_EQ(Listed(*w), (std::vector<Picture>{
                              {Url("/x/logo.PNG"), "标志"},
                              {Url("/BIG/p1.jpg"), "图1"},
                              {Url("/BIG/p2.jpg"), "图2"},
                          }));

    // Emptied boxes give every picture again, captions as the page has them.
    SetBox(*w, "编辑框2", "");
    SetBox(*w, "编辑框5", "");
    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    const std::vector<Picture> all = Listed(*w);
    ASSERT_EQ(all.size(), 7u);
    EXPECT_EQ(all[3], (Picture{Url("/thumbs/t1.jpg"), "缩略图1 - 站名"}));
    EXPECT_EQ(all[5], (Picture{Url("/small/s1.jpg"), "小图1"}));
}

}  // namespace
}  // namespace vantrel::app
