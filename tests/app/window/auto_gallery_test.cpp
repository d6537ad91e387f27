// Zero clicks in the real window: with the options "自动识别区域" and "自动翻页" (turned on by the
// button "适合大多数网站"), "下载" on an empty page list takes every wanted full-size picture of
// every page of each differently built gallery of the loopback sites, and nothing else, and ends
// by itself. Also what the finding does with pages that offer nothing sensible.

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "app/app_test_util.h"
#include "app/window/main_window.h"
#include "http/url.h"
#include "picking/picture_links.h"
#include "pictures/picture_list.h"
#include "support/gallery_sites.h"
#include "support/test_server.h"

namespace vantrel::app {
namespace {

using vantrel::testing::GallerySite;

class AutoGalleryTest : public ::testing::Test {
  protected:
    AutoGalleryTest() { vantrel::testing::ServeGallerySites(server_); }

    std::unique_ptr<MainWindow> Open() {
        MainWindowOptions options;
        options.settingsFile = dir_.path() / "config" / "img.ini";
        options.downloadRoot = (dir_.path() / "root").string();
        options.savedListFile = (dir_.path() / "state" / "pending.txt").string();
        options.showMessage = [this](const QString&, const QString& text) {
            messages_.push_back(text.toStdString());
        };
        options.openFolder = [](const QString&) {};
        auto window = std::make_unique<MainWindow>(options);
        window->show();
        EXPECT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        return window;
    }

    // The options as the one-click button sets them, and a page-open time that is only the
    // longest wait.
    static void TurnOnForRealSites(MainWindow& w) {
        QTest::mouseClick(testing::Named<QPushButton>(w, "适合大多数网站"), Qt::LeftButton);
        w.Controls().编辑框8->setText(QStringLiteral("8000"));
    }

    static std::vector<std::string> PageRows(MainWindow& w) {
        std::vector<std::string> rows;
        QTreeWidget* list = w.Controls().超级列表框2;
        for (int i = 0; i < list->topLevelItemCount(); ++i) {
            rows.push_back(list->topLevelItem(i)->text(0).toStdString());
        }
        return rows;
    }

    // The pictures listed, from position `from` on, as paths of the loopback server.
    std::vector<std::string> PicturePaths(MainWindow& w, std::size_t from = 0) const {
        std::vector<std::string> paths;
        const std::vector<pictures::PictureRecord> records = w.Pictures().Snapshot();
        for (std::size_t i = from; i < records.size(); ++i) {
            const pictures::PictureRecord& r = records[i];
            const std::string prefix = server_.Url("");
            paths.push_back(r.address.rfind(prefix, 0) == 0 ? r.address.substr(prefix.size())
                                                            : r.address);
        }
        return paths;
    }

    vantrel::testing::TestServer server_;
    testing::TempDir dir_;
    std::vector<std::string> messages_;
};

struct Score {
    double precision = 0;
    double recall = 0;
};

Score Measure(const std::vector<std::string>& got, const std::vector<std::string>& wanted) {
    const std::set<std::string> want(wanted.begin(), wanted.end());
    const std::set<std::string> have(got.begin(), got.end());
    std::size_t hits = 0;
    for (const std::string& g : have) hits += want.count(g);
    Score s;
    s.precision = have.empty() ? 0 : static_cast<double>(hits) / static_cast<double>(have.size());
    s.recall = want.empty() ? 1 : static_cast<double>(hits) / static_cast<double>(want.size());
    return s;
}

// One run per gallery of the table: with both options on, "下载" from the gallery's first page
// takes every wanted picture and nothing else (each printed with its figures), visits each list
// page once (one past the end on a site that never ends) and ends by itself, saying why.
class EveryGallery : public AutoGalleryTest, public ::testing::WithParamInterface<GallerySite> {};

TEST_P(EveryGallery, GivesItsPicturesAndTheCrawlEndsByItself) {
    const GallerySite& site = GetParam();
    auto w = Open();
    TurnOnForRealSites(*w);
    if (site.openTimeMs > 0) {
        w->Controls().编辑框8->setText(QString::number(site.openTimeMs));
    }
    w->Controls().选择框3->setChecked(site.contentPages);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url(site.firstPage)));
    QTest::mouseClick(w->Controls().按钮10, Qt::LeftButton);

    const std::vector<std::string> got = PicturePaths(*w);
    const Score score = Measure(got, site.wanted);
    std::printf(
        "gallery %-12s %-66s pictures %3zu wanted %3zu precision %.3f recall %.3f pages %zu/%zu\n",
        site.name.c_str(), site.description.c_str(), got.size(), site.wanted.size(),
        score.precision, score.recall, PageRows(*w).size(), site.pages.size());
    EXPECT_GE(score.precision, 0.95);
    EXPECT_GE(score.recall, 0.95);
    if (score.precision < 1 || score.recall < 1) {
        for (const std::string& g : got) std::printf("  got %s\n", g.c_str());
    }
    // Each picture once, however often the pages show it.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()).size(), got.size());

    // Each list page once, in order; a site that never ends costs one page past the end.
    std::vector<std::string> expected;
    for (const std::string& p : site.pages) expected.push_back(server_.Url(p));
    EXPECT_EQ(PageRows(*w), expected);
    EXPECT_TRUE(w->Controls().按钮10->isEnabled());
    const QString end = w->Status()->PartText(1);
    EXPECT_TRUE(end.startsWith(QStringLiteral("自动翻页结束")) &&
                end.contains(QString::fromStdString(site.end)))
        << end.toStdString();
    EXPECT_TRUE(messages_.empty());
    // The stored points were neither needed nor written.
    EXPECT_EQ(w->Controls().编辑框6->text(), QString());
    EXPECT_EQ(w->Controls().编辑框7->text(), QString());

    const std::vector<pictures::PictureRecord> records = w->Pictures().Snapshot();
    for (const auto& [path, caption] : site.captions) {
        const auto it = std::find_if(records.begin(), records.end(),
                                     [&](const auto& r) { return r.address == server_.Url(path); });
        ASSERT_NE(it, records.end()) << path;
        EXPECT_EQ(it->caption, caption) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(Galleries, EveryGallery,
                         ::testing::ValuesIn(vantrel::testing::GallerySites()),
                         [](const ::testing::TestParamInfo<GallerySite>& param) {
                             return param.param.name;
                         });

TEST_F(AutoGalleryTest, TheButtonTurnsOnTheSettingsRealSitesNeed) {
    auto w = Open();
    Options& o = w->OptionStore();
    EXPECT_FALSE(o.Get(BoolKey("自动识别区域")));
    EXPECT_FALSE(o.Get(BoolKey("自动翻页")));
    QTest::mouseClick(testing::Named<QPushButton>(*w, "适合大多数网站"), Qt::LeftButton);
    for (auto key : {BoolKey("取真实图片地址"), BoolKey("网页载入完即取"),
                     BoolKey("按内容定扩展名"), BoolKey("来源网页作Referer"),
                     BoolKey("跳过已下载过的图片"), BoolKey("自动识别区域"), BoolKey("自动翻页")}) {
        EXPECT_TRUE(o.Get(key)) << key.key;
    }
    EXPECT_EQ(o.Get(IntKey("失败重试次数")), 2);
    EXPECT_EQ(o.Get(IntKey("同时下载数")), 4);
    // The page's own controls show it, and the settings file keeps it.
    EXPECT_TRUE(testing::Named<QCheckBox>(*w, "自动翻页")->isChecked());
    w.reset();
    auto again = Open();
    EXPECT_TRUE(again->OptionStore().Get(BoolKey("自动识别区域")));
}

// Pages that give the finding nothing sensible: the capture says so in the status bar, shows no
// message box, lists nothing wrong and never hangs.
TEST_F(AutoGalleryTest, PagesWithoutAGalleryGiveASensibleResult) {
    std::string icons = "<html><body>";
    for (int i = 0; i < 2000; ++i) {
        icons +=
            "<img src=\"/i/" + std::to_string(i % 7) + ".png\" style=\"width:16px;height:16px\">";
    }
    server_.Serve("/icons.html", icons + "</body></html>");
    server_.Serve("/empty.html", "<html><body><p>只有文字，没有图片。</p></body></html>");
    server_.Serve("/single.html",
                  "<html><body><img src=\"/logo.png\" style=\"width:120px;height:40px\">"
                  "<div><img src=\"/one/big.jpg\" style=\"width:640px;height:480px\"></div>"
                  "</body></html>");
    server_.Serve("/frames.html",
                  "<html><body><iframe src=\"/single.html\" width=\"800\" height=\"600\"></iframe>"
                  "<div id=\"host\"></div><script>var r=document.getElementById('host')"
                  ".attachShadow({mode:'open'});r.innerHTML='<img src=\"/shadow/a.jpg\" "
                  "style=\"width:300px;height:200px\">';</script></body></html>");

    struct Case {
        const char* page;
        std::vector<std::string> pictures;  // paths
        bool found;
    };
    const Case cases[] = {
        {"/icons.html", {}, false},
        {"/empty.html", {}, false},
        {"/single.html", {"/one/big.jpg"}, true},
        // Pictures in frames and shadow roots are not the page's own: nothing, and no crash.
        {"/frames.html", {}, false},
    };
    auto w = Open();
    TurnOnForRealSites(*w);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        const std::size_t before = w->Pictures().Size();
        w->Status()->SetPartText(1, QString());
        ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url(c.page)));
        QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
        EXPECT_EQ(PicturePaths(*w, before), c.pictures);
        EXPECT_EQ(w->Status()->PartText(1).startsWith(QStringLiteral("没有找到放图片的区域")),
                  !c.found)
            << w->Status()->PartText(1).toStdString();
        EXPECT_TRUE(messages_.empty());
        EXPECT_TRUE(w->Controls().按钮8->isEnabled());
    }
}

// Thumbnails whose extension-less links answer with web pages stay thumbnails; the links are
// asked about the way a download asks (the page as Referer under "来源网页作Referer"), and only
// a few of them.
TEST_F(AutoGalleryTest, ThumbnailsWhoseLinksAnswerWithPagesStayThumbnails) {
    std::string page = "<html><head><meta charset='utf-8'></head><body><div class='thumbs'>";
    for (int i = 1; i <= 12; ++i) {
        const std::string n = std::to_string(i);
        page += "<a href='/post/" + n + "'><img src='/thumb/" + n +
                ".jpg' style='width:160px;height:120px'></a>";
    }
    server_.Serve("/posts.html", page + "</div></body></html>");
    std::mutex mutex;
    std::vector<std::string> referers;
    server_.SetFallback([&](const vantrel::testing::Request& request) {
        vantrel::testing::Reply reply;
        if (request.path.rfind("/post/", 0) == 0) {
            const std::lock_guard<std::mutex> lock(mutex);
            referers.push_back(request.Header("Referer"));
            reply.body = "<html><body>a post</body></html>";
        } else {
            reply.status = 404;
        }
        return reply;
    });
    auto w = Open();
    TurnOnForRealSites(*w);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url("/posts.html")));
    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    const std::vector<std::string> got = PicturePaths(*w);
    ASSERT_EQ(got.size(), 12u);
    EXPECT_EQ(got.front(), "/thumb/1.jpg");
    const std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(referers.size(), picking::kLinkSample);
    for (const std::string& r : referers) EXPECT_EQ(r, server_.Url("/posts.html"));
}

// A pager that links only to the page itself, a next link to another site, a page that never
// finishes loading: the crawl takes the page it has and ends.
TEST_F(AutoGalleryTest, TheCrawlEndsOnPagersThatLeadNowhere) {
    const std::string grid =
        "<meta charset=\"utf-8\"><div><img src=\"/p/1.jpg\" style=\"width:300px;height:200px\">"
        "<img src=\"/p/2.jpg\" style=\"width:300px;height:200px\"></div>";
    server_.Serve("/self.html", "<html><body>" + grid +
                                    "<a href=\"/self.html\">下一页</a><a href=\"#top\">Next</a>"
                                    "</body></html>");
    server_.Serve("/away.html", "<html><body>" + grid +
                                    "<a href=\"http://elsewhere.invalid/2.html\">Next</a>"
                                    "</body></html>");
    // The page's script never comes: its load never ends.
    server_.Silent("/never.js");
    server_.Serve("/endless.html", "<html><body>" + grid +
                                       "<a href=\"/self.html\">下一页</a>"
                                       "<script src=\"/never.js\"></script></body></html>");
    struct Case {
        const char* page;
        std::size_t rows;
    };
    const Case cases[] = {{"/self.html", 1}, {"/away.html", 1}, {"/endless.html", 2}};
    auto w = Open();
    TurnOnForRealSites(*w);
    w->Controls().编辑框8->setText(QStringLiteral("1500"));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.page);
        w->Controls().超级列表框2->clear();
        w->ActiveBrowser()->load(QUrl(QString::fromStdString(server_.Url(c.page))));
        QTest::qWait(1500);
        QTest::mouseClick(w->Controls().按钮10, Qt::LeftButton);
        EXPECT_EQ(PageRows(*w).size(), c.rows)
            << PageRows(*w).front() << " " << w->Status()->PartText(1).toStdString();
        EXPECT_TRUE(w->Controls().按钮10->isEnabled());
        EXPECT_TRUE(w->Status()->PartText(1).startsWith(QStringLiteral("自动翻页结束")))
            << w->Status()->PartText(1).toStdString();
    }
}

// With a page list present, "下载" walks that list as it always did, whatever "自动翻页" says.
TEST_F(AutoGalleryTest, APageListIsCrawledAsListed) {
    auto w = Open();
    TurnOnForRealSites(*w);
    const GallerySite site = vantrel::testing::GallerySites()[2];  // numbers
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url(site.firstPage)));
    w->Controls().编辑框3->setText(QStringLiteral("1"));
    w->Controls().编辑框4->setText(QString::fromStdString(server_.Url(site.pages[1])));
    QTest::mouseClick(w->Controls().按钮5, Qt::LeftButton);
    QTest::mouseClick(w->Controls().按钮10, Qt::LeftButton);
    EXPECT_EQ(PageRows(*w), std::vector<std::string>{server_.Url(site.pages[1])});
    const std::vector<std::string> got = PicturePaths(*w);
    ASSERT_EQ(got.size(), 8u);
    EXPECT_EQ(got.front(), "/sites/numbers/photo/2_1.jpg");
}

// The next page of pagers as real sites build them, in the web view alone.
TEST_F(AutoGalleryTest, TheNextPageIsFoundOnPagersOfEveryKind) {
    struct Case {
        const char* name;
        const char* body;
        const char* next;  // path; empty for none
    };
    const Case cases[] = {
        {"link rel=next in the head wins", "<link rel='next' href='/p/9'><a href='/p/2'>下一页</a>",
         "/p/9"},
        {"a rel=next", "<a href='/p/1'>1</a><a rel='next' href='/p/3'>go</a>", "/p/3"},
        {"Chinese word", "<a href='/p/1'>上一页</a><a href='/p/3'>下一页</a>", "/p/3"},
        {"the next picture of a set", "<a href='/p/1'>上一张</a><a href='/p/3'>下一张</a>", "/p/3"},
        {"the next set is no next page", "<a href='/p/1'>上一篇</a><a href='/s/8'>下一篇</a>", ""},
        {"word with arrow", "<a href='/p/0'>« Prev</a><a href='/p/3'>Next »</a>", "/p/3"},
        {"sign with a label",
         "<a href='/p/1' aria-label='Previous'>‹</a>"
         "<a href='/p/3' aria-label='Next page'>›</a>",
         "/p/3"},
        {"title", "<a href='/p/3' title='下一页'><img src='/n.png' width=9 height=9></a>", "/p/3"},
        {"a picture's alt text",
         "<a href='/p/3'><img src='/n.png' alt='下一页' width=9 height=9></a>", "/p/3"},
        {"an arrow icon's label",
         "<a href='/p/3'><svg width='16' height='16' aria-label='Next'><path d='M6 3l5 "
         "5'/></svg></a>",
         "/p/3"},
        {"an icon named next by its class alone",
         "<div class='pager'><a class='next' href='/p/3'><i style='display:inline-block;"
         "width:9px;height:9px'></i></a></div>",
         "/p/3"},
        {"a load-more link that opens a page", "<a class='more' href='/p/3'>加载更多</a>", "/p/3"},
        {"a load-more button opens none", "<button>加载更多</button><a href='#'>Load more</a>", ""},
        {"a carousel's next arrow is no page", "<a class='slick-next' href='#'>→</a>", ""},
        {"the page itself under tracking parameters",
         "<a href='/page.html?utm_source=pager&amp;utm_medium=web'>下一页</a>", ""},
        {"disabled by class around it", "<span class='disabled'><a href='/p/3'>下一页</a></span>",
         ""},
        {"aria-disabled", "<a href='/p/3' aria-disabled='true'>Next</a>", ""},
        {"two signs mean the last page", "<a href='/p/9'>»»</a><a href='/p/9'>&gt;&gt;</a>", ""},
        {"first, previous, last are never next",
         "<a href='/p/1'>首页</a><a href='/p/1'>上一页</a><a href='/p/9'>末页</a>"
         "<a href='/p/9'>Last »</a>",
         ""},
        {"a script is no page", "<a href='javascript:go(3)'>下一页</a>", ""},
        {"the page itself", "<a href='/page.html'>下一页</a><a href='#more'>Next</a>", ""},
        {"numbers: the plain current number",
         "<div class='pages'><a href='/p/1'>1</a><b>2</b><a href='/p/3'>3</a>"
         "<a href='/p/4'>4</a></div>",
         "/p/3"},
        {"numbers: aria-current",
         "<nav><a href='/p/1'>1</a><a href='/p/2' aria-current='page'>2</a>"
         "<a href='/p/3'>3</a></nav>",
         "/p/3"},
        {"numbers: the link to the page itself",
         "<div><a href='/p/1'>1</a><a href='/page.html'>2</a><a href='/p/3'>3</a></div>", "/p/3"},
        {"numbers: the last one", "<div><a href='/p/1'>1</a><span>2</span></div>", ""},
        {"numbers: in brackets",
         "<div><a href='/p/1'>[1]</a><b>[2]</b><a href='/p/3'>[3]</a></div>", "/p/3"},
        {"numbers: the current one a button",
         "<nav><a href='/p/1'>1</a><button type='button'>2</button><a href='/p/3'>3</a></nav>",
         "/p/3"},
        {"numbers: a number link outside the pager is not the next page",
         "<p>评论 <a href='/comments/3'>3</a> 条</p><div class='pages'><a href='/p/1'>1</a>"
         "<span class='current'>2</span><a href='/p/3'>3</a></div>",
         "/p/3"},
        {"numbers: the pager's last page wins over an icon named next",
         "<ul><li><a href='/p/1'>1</a></li><li class='active'><span>2</span></li>"
         "<li class='next'><a href='/p/3'><i style='display:inline-block;width:9px;"
         "height:9px'></i></a></li></ul>",
         ""},
        {"no pager", "<p>nothing here</p>", ""},
    };
    WebView view;
    view.resize(1000, 700);
    view.show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        server_.Serve("/page.html", std::string("<html><head><meta charset='utf-8'></head><body>") +
                                        c.body + "</body></html>");
        ASSERT_TRUE(testing::LoadAndWait(view, server_.Url("/page.html")));
        const std::string next = view.NextPageAddress();
        EXPECT_EQ(next, *c.next ? server_.Url(c.next) : std::string());
    }
}

// Links of the gallery's own cards are no pager, even when a card's caption reads like one; the
// cards' links are handed on as the page writes them, and a sponsored card among them that leaves
// the site is none of the gallery's.
TEST_F(AutoGalleryTest, LinksOfTheCardsFoundAreNoNextPage) {
    std::string cards = "<html><head><meta charset='utf-8'></head><body><div class='grid'>";
    for (int i = 1; i <= 7; ++i) {
        const std::string link = i == 2   ? "/item/2?from=list&amp;sort=new"
                                 : i == 7 ? "http://ads.invalid/sponsor"
                                          : "/item/" + std::to_string(i);
        cards += "<div class='card'><a href='" + link +
                 "'><img src='/t.jpg' style='width:200px;height:150px'></a><a href='" + link +
                 "'>" + (i == 3 ? "Next" : "Item") + "</a></div>";
    }
    server_.Serve("/cards.html", cards + "</div><a href='/list/2'>下一页</a></body></html>");
    WebView view;
    view.resize(1000, 700);
    view.show();
    ASSERT_TRUE(testing::LoadAndWait(view, server_.Url("/cards.html")));
    const picking::FoundArea area = view.FindArea(picking::AreaKind::Cards);
    EXPECT_EQ(area.items, 6u);
    EXPECT_NE(area.html.find("href=\"" + server_.Url("/item/2?from=list&sort=new") + "\""),
              std::string::npos)
        << area.html;
    EXPECT_EQ(area.html.find("ads.invalid"), std::string::npos) << area.html;
    view.ReleaseElement(area.element);
    EXPECT_EQ(view.NextPageAddress(), server_.Url("/list/2"));
    // The area found is outlined on the page.
    EXPECT_EQ(view.Evaluate(QStringLiteral("document.querySelector('.grid').style.outlineStyle"))
                  .toString(),
              QStringLiteral("solid"));
}

// A post split over pages gives the pictures of all its pages only under "自动翻页"; without it
// a content page is the one page the list links to, as always. The next post, which the last
// page's "下一页" and every page's "下一篇" lead to, is never taken for a page of the post.
TEST_F(AutoGalleryTest, PostsSplitOverPagesAreFollowedOnlyWithTheOption) {
    for (const bool follow : {false, true}) {
        SCOPED_TRACE(follow);
        auto w = Open();
        TurnOnForRealSites(*w);
        w->OptionStore().Set(BoolKey("自动翻页"), follow);
        w->Controls().选择框3->setChecked(true);
        ASSERT_TRUE(
            testing::LoadAndWait(*w->ActiveBrowser(), server_.Url("/sites/split/list_1.html")));
        QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
        std::vector<std::string> expected;
        const int pagesOf[] = {3, 1, 4};
        for (int post = 1; post <= 3; ++post) {
            for (int page = 1; page <= (follow ? pagesOf[post - 1] : 1); ++page) {
                expected.push_back("/sites/split/photo/" + std::to_string(post) + "_" +
                                   std::to_string(page) + ".jpg");
            }
        }
        EXPECT_EQ(PicturePaths(*w), expected);
        EXPECT_TRUE(messages_.empty());
    }
}

// "下载" from a post's first page takes that post's pages, and stops where the last one leads on
// to the next post, saying so.
TEST_F(AutoGalleryTest, FromAPostsFirstPageTheCrawlTakesThatPostOnly) {
    auto w = Open();
    TurnOnForRealSites(*w);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url("/sites/split/post_3.html")));
    QTest::mouseClick(w->Controls().按钮10, Qt::LeftButton);
    std::vector<std::string> pictures, pages;
    for (int page = 1; page <= 4; ++page) {
        const std::string n = std::to_string(page);
        pictures.push_back("/sites/split/photo/3_" + n + ".jpg");
        pages.push_back(server_.Url("/sites/split/post_3" + (page == 1 ? "" : "_" + n) + ".html"));
    }
    EXPECT_EQ(PicturePaths(*w), pictures);
    EXPECT_EQ(PageRows(*w), pages);
    const QString end = w->Status()->PartText(1);
    EXPECT_TRUE(end.contains(QStringLiteral("下一页是另一组图片"))) << end.toStdString();
    EXPECT_TRUE(messages_.empty());
}

// Thumbnails that link to their pictures through a redirecting address of the site
// ("/out?url=<the picture's address, encoded>") give the pictures themselves.
TEST_F(AutoGalleryTest, ThumbnailsLinkingThroughARedirectGiveThePictures) {
    std::string page = "<html><head><meta charset='utf-8'></head><body><div class='thumbs'>";
    std::vector<std::string> wanted;
    for (int i = 1; i <= 8; ++i) {
        const std::string n = std::to_string(i);
        page += "<a href='/out?from=list&amp;url=" +
                vantrel::testing::PercentEncoded(server_.Url("/full/" + n + ".jpg")) +
                "'><img src='/thumb/" + n + ".jpg' style='width:160px;height:120px'></a>";
        wanted.push_back("/full/" + n + ".jpg");
    }
    server_.Serve("/redirects.html", page + "</div></body></html>");
    auto w = Open();
    TurnOnForRealSites(*w);
    ASSERT_TRUE(testing::LoadAndWait(*w->ActiveBrowser(), server_.Url("/redirects.html")));
    QTest::mouseClick(w->Controls().按钮8, Qt::LeftButton);
    EXPECT_EQ(PicturePaths(*w), wanted);
    EXPECT_TRUE(messages_.empty());
}

}  // namespace
}  // namespace vantrel::app
