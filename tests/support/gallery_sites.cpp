#include "support/gallery_sites.h"

#include <cctype>
#include <chrono>
#include <functional>
#include <string_view>
#include <thread>
#include <utility>

namespace vantrel::testing {
namespace {

const std::string kRoot = "/sites/";

// A 1x1 transparent GIF: every picture of the sites; the pages give it its size.
const std::string kPicture(
    "GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xff\xff\xff\x21\xf9\x04"
    "\x01\x00\x00\x00\x00\x2c\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02"
    "\x44\x01\x00\x3b",
    43);

std::string N(int n) {
    return std::to_string(n);
}

const char* const kStyle = R"(<style>
body{margin:0;font:14px sans-serif;color:#222}
.top{height:72px;display:flex;align-items:center;gap:12px;background:#f2f2f2;padding:0 12px}
.top .logo{width:180px;height:60px}
.top .icon{width:24px;height:24px}
.top .me{width:40px;height:40px;border-radius:20px}
.wrap{display:flex;gap:16px;padding:12px}
.main{width:900px}
.side{width:320px}
.ad img{width:300px;height:250px;display:block;margin-bottom:12px}
.hot img{width:90px;height:90px}
.grid{display:flex;flex-wrap:wrap;gap:12px}
.card{width:200px}
.card img{width:200px;height:150px;display:block}
.pager a,.pager span,.pages a,.pages strong{margin:0 4px}
.foot{padding:12px;border-top:1px solid #ccc}
.foot img{width:88px;height:31px}
.cols{display:flex;gap:12px}
.col{width:240px}
.pin{margin-bottom:12px}
.pin img{width:236px;display:block}
.guess img{width:120px;height:120px}
.photos{list-style:none;display:flex;flex-wrap:wrap;gap:10px;padding:0}
.photos li{width:180px}
.tiles{display:flex;flex-wrap:wrap;gap:10px}
.tile{display:block;width:220px;height:160px;background-size:cover;color:#fff}
.brand{width:200px;height:50px;background-size:contain}
.thumbs a{display:inline-block;margin:4px}
.related img{width:150px;height:100px}
.c img.av{width:48px;height:48px}
.c img.emo{width:20px;height:20px}
.post-card{display:inline-block;width:270px;vertical-align:top}
.post-card img{width:260px;height:180px;display:block}
.shot{display:block;margin:12px 0}
.figs,.more-figs{display:flex;flex-wrap:wrap;gap:10px}
.figs figure,.more-figs figure{margin:0;width:220px}
.more-figs h3{width:100%}
.card.featured{width:412px}
.card.featured img{width:412px;height:309px}
.carousel{width:880px;height:300px;overflow:hidden}
.track{display:flex;width:3520px}
.track img{width:880px;height:300px;display:block}
.lazies{display:flex;flex-wrap:wrap;gap:10px}
.lazies .item{width:200px}
.lazies img{width:200px;height:150px;display:block}
.icon{display:inline-block;width:16px;height:16px;background:#999}
.fader{position:relative;height:240px}
.fader a{position:absolute;top:0;left:0;opacity:0}
.fader a:first-child{opacity:1}
.fader img{width:860px;height:240px;display:block}
.layout{display:flex;gap:20px}
.layout main{width:660px}
.rail{width:340px}
</style>)";

// The page around a gallery: header with logo, icons and avatar, a sidebar with ads and a strip
// of popular thumbnails, a footer badge.
std::string Page(const std::string& title, const std::string& main, const std::string& head = {}) {
    std::string icons;
    for (int i = 1; i <= 5; ++i) {
        icons += "<a href=\"" + kRoot + "menu_" + N(i) + ".html\"><img class=\"icon\" src=\"" +
                 kRoot + "furniture/icon_" + N(i) + ".png\"></a>";
    }
    std::string hot;
    for (int i = 1; i <= 4; ++i) {
        hot += "<a href=\"" + kRoot + "hot_" + N(i) + ".html\"><img src=\"" + kRoot +
               "furniture/hot_" + N(i) + ".jpg\" alt=\"热门" + N(i) + "\"></a>";
    }
    return "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>" + title + "</title>" +
           kStyle + head + "</head><body><div class=\"top\"><a href=\"" + kRoot +
           "\"><img class=\"logo\" src=\"" + kRoot + "furniture/logo.png\" alt=\"logo\"></a>" +
           icons + "<img class=\"me\" src=\"" + kRoot +
           "furniture/me.png\"></div><div class=\"wrap\"><div class=\"main\">" + main +
           "</div><div class=\"side\"><div class=\"ad\"><a href=\"http://ads.invalid/1\"><img "
           "src=\"" +
           kRoot +
           "furniture/ad_1.jpg\"></a></div><div class=\"ad\"><a href=\"http://ads.invalid/2\"><img "
           "src=\"" +
           kRoot + "furniture/ad_2.jpg\"></a></div><div class=\"hot\"><h3>热门</h3>" + hot +
           "</div></div></div><div class=\"foot\">© <img src=\"" + kRoot +
           "furniture/badge.png\"></div></body></html>";
}

// Comment avatars with emoji, and a strip of related items: what a content page has besides its
// pictures.
std::string Comments() {
    std::string out = "<div class=\"comments\"><h3>评论</h3>";
    for (int i = 1; i <= 4; ++i) {
        out += "<div class=\"c\"><img class=\"av\" src=\"" + kRoot + "furniture/avatar_" + N(i) +
               ".png\"> 好看 <img class=\"emo\" src=\"" + kRoot + "furniture/smile.gif\"></div>";
    }
    return out + "</div>";
}
std::string Related(const std::string& dir, int from) {
    std::string out = "<div class=\"related\"><h3>相关</h3>";
    for (int i = 0; i < 4; ++i) {
        const std::string n = N(from + i);
        out += "<a href=\"" + dir + "item_" + n + ".html\"><img src=\"" + dir + "related/" + n +
               ".jpg\" alt=\"相关" + n + "\"></a> ";
    }
    return out + "</div>";
}

using Route = std::function<std::string()>;

GallerySite Site(std::string name, std::string description, bool contentPages) {
    GallerySite site;
    site.name = std::move(name);
    site.description = std::move(description);
    site.contentPages = contentPages;
    return site;
}

struct Builder {
    std::vector<std::pair<std::string, Route>> routes;
    // Addresses without a picture's extension that answer with a picture.
    std::vector<std::string> pictures;
    // Routes that answer late, or by what the request asks.
    std::vector<std::pair<std::string, Handler>> handlers;
    // Pictures that never come.
    std::vector<std::string> silent;
    std::vector<GallerySite> sites;
};

// A: a grid of cards that link to content pages with one big picture each; a "下一页" pager that
// is disabled (and links to the page itself) on the last page.
void GridGallery(Builder& b) {
    GallerySite site = Site("grid", "grid with header, sidebar and ads; content pages", true);
    const std::string dir = kRoot + "grid/";
    const int pages = 3, cards = 6;
    for (int p = 1; p <= pages; ++p) {
        std::string grid = "<h1>图集</h1><div class=\"grid\">";
        for (int c = 1; c <= cards; ++c) {
            const std::string id = N(p) + "_" + N(c);
            grid += "<div class=\"card\"><a href=\"item_" + id + ".html\"><img src=\"thumb/" + id +
                    ".jpg\"></a><p><a href=\"item_" + id + ".html\">美图 " + id + "</a></p></div>";
            const std::string content = "<div class=\"post\"><h1>美图 " + id +
                                        "</h1><img class=\"shot\" src=\"full/" + id +
                                        ".jpg\" style=\"width:800px;height:600px\" alt=\"美图 " +
                                        id + "\">" + Comments() + Related(dir, c) + "</div>";
            b.routes.push_back(
                {dir + "item_" + id + ".html", [content] { return Page("美图", content); }});
            site.wanted.push_back(dir + "full/" + id + ".jpg");
        }
        grid += "</div><div class=\"pager\">";
        if (p > 1) grid += "<a href=\"list_" + N(p - 1) + ".html\">上一页</a>";
        for (int q = 1; q <= pages; ++q) {
            grid += q == p ? "<span class=\"cur\">" + N(q) + "</span>"
                           : "<a href=\"list_" + N(q) + ".html\">" + N(q) + "</a>";
        }
        grid += p < pages ? "<a class=\"next\" href=\"list_" + N(p + 1) + ".html\">下一页</a>"
                          : "<a class=\"next disabled\" href=\"list_" + N(p) + ".html\">下一页</a>";
        grid += "</div>";
        b.routes.push_back({dir + "list_" + N(p) + ".html", [grid] { return Page("图集", grid); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// B: lazy masonry in three columns of differing heights, placeholders in src, a Chinese pager
// with 首页/末页; the last page has no 下一页 at all.
void MasonryGallery(Builder& b) {
    GallerySite site = Site("masonry", "lazy masonry with a Chinese pager", false);
    const std::string dir = kRoot + "masonry/";
    const int pages = 3, pins = 9;
    for (int p = 1; p <= pages; ++p) {
        std::string cols[3];
        for (int i = 1; i <= pins; ++i) {
            const std::string id = N(p) + "_" + N(i);
            const int height = 180 + (i * 53) % 170;
            cols[i % 3] +=
                "<div class=\"pin\"><img class=\"lazy\" "
                "src=\"data:image/gif;base64,R0lGODlhAQABAAAAACw=\" data-src=\"full/" +
                id + ".jpg\" style=\"height:" + N(height) + "px\" alt=\"瀑布 " + id +
                "\"><div>瀑布 " + id + "</div></div>";
            site.wanted.push_back(dir + "full/" + id + ".jpg");
        }
        std::string main = "<div class=\"cols\">";
        for (const std::string& col : cols) main += "<div class=\"col\">" + col + "</div>";
        main += "</div><div class=\"guess\"><h3>猜你喜欢</h3>";
        for (int g = 1; g <= 4; ++g) {
            main += "<a href=\"" + kRoot + "grid/list_1.html\"><img class=\"lazy\" src=\"" + kRoot +
                    "furniture/loading.gif\" data-src=\"guess/" + N(g) + ".jpg\"></a>";
        }
        main += "</div><div class=\"pager\"><a href=\"list_1.html\">首页</a>";
        if (p > 1) main += "<a href=\"list_" + N(p - 1) + ".html\">上一页</a>";
        for (int q = 1; q <= pages; ++q) {
            main += q == p ? "<span class=\"current\">" + N(q) + "</span>"
                           : "<a href=\"list_" + N(q) + ".html\">" + N(q) + "</a>";
        }
        if (p < pages) main += "<a href=\"list_" + N(p + 1) + ".html\">下一页</a>";
        main += "<a href=\"list_" + N(pages) + ".html\">末页</a></div>";
        b.routes.push_back(
            {dir + "list_" + N(p) + ".html", [main] { return Page("瀑布流", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// C: pictures that are no links, and a pager of numbers only, the current one plain text.
void NumbersGallery(Builder& b) {
    GallerySite site = Site("numbers", "numbers-only pager", false);
    const std::string dir = kRoot + "numbers/";
    const int pages = 4, photos = 8;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<ul class=\"photos\">";
        for (int i = 1; i <= photos; ++i) {
            const std::string id = N(p) + "_" + N(i);
            main += "<li><img src=\"photo/" + id +
                    ".jpg\" width=\"180\" height=\"180\" alt=\"照片 " + id + "\"><span>照片 " + id +
                    "</span></li>";
            site.wanted.push_back(dir + "photo/" + id + ".jpg");
        }
        main += "</ul><div class=\"pages\">";
        for (int q = 1; q <= pages; ++q) {
            main += q == p ? "<strong>" + N(q) + "</strong>"
                           : "<a href=\"list_" + N(q) + ".html\">" + N(q) + "</a>";
        }
        main += "</div>";
        b.routes.push_back({dir + "list_" + N(p) + ".html", [main] { return Page("照片", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// D: a site that answers every page number past the last with the last page again, its
// <link rel="next"> always pointing one further; pictures in several sizes (srcset).
void ForeverGallery(Builder& b) {
    GallerySite site = Site("forever", "last page repeats forever; srcset", false);
    const std::string dir = kRoot + "forever/";
    const int last = 3, photos = 6;
    for (int p = 1; p <= 30; ++p) {
        const int shown = p < last ? p : last;
        std::string main = "<div class=\"grid\">";
        for (int i = 1; i <= photos; ++i) {
            const std::string id = N(shown) + "_" + N(i);
            main += "<div class=\"card\"><img src=\"small/" + id + ".jpg\" srcset=\"small/" + id +
                    ".jpg 300w, big/" + id + ".jpg 1200w\" alt=\"大图 " + id + "\"></div>";
            if (p <= last) site.wanted.push_back(dir + "big/" + id + ".jpg");
        }
        main += "</div><p><a href=\"list_" + N(p + 1) + ".html\">Next &raquo;</a></p>";
        const std::string head = "<link rel=\"next\" href=\"list_" + N(p + 1) + ".html\">";
        b.routes.push_back(
            {dir + "list_" + N(p) + ".html", [main, head] { return Page("Forever", main, head); }});
        if (p <= last + 1) site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "页面没有新的图片";
    b.sites.push_back(site);
}

// E: cards whose pictures are CSS backgrounds, a header logo that is one too, and an English
// pager whose next link is a sign with a label.
void BackgroundGallery(Builder& b) {
    GallerySite site = Site("backgrounds", "cards with CSS background pictures", false);
    const std::string dir = kRoot + "backgrounds/";
    const int pages = 2, tiles = 9;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<div class=\"brand\" style=\"background-image:url(" + kRoot +
                           "furniture/brand.png)\"></div><div class=\"tiles\">";
        for (int i = 1; i <= tiles; ++i) {
            const std::string id = N(p) + "_" + N(i);
            main += "<a class=\"tile\" href=\"item_" + id +
                    ".html\" style=\"background-image:url(&quot;bg/" + id +
                    ".jpg&quot;)\"><span>Tile " + id + "</span></a>";
            site.wanted.push_back(dir + "bg/" + id + ".jpg");
        }
        main += "</div><div class=\"pager\">";
        if (p > 1)
            main += "<a href=\"list_" + N(p - 1) + ".html\" aria-label=\"Previous page\">‹</a>";
        if (p < pages) {
            main += "<a href=\"list_" + N(p + 1) + ".html\" aria-label=\"Next page\">›</a>";
        }
        main += "</div>";
        b.routes.push_back(
            {dir + "list_" + N(p) + ".html", [main] { return Page("Tiles", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// F: thumbnails that link straight to their full-size pictures, a related strip of thumbnails
// that link to pages, a pager marked with aria-current, and on the last page a next link that
// only runs a script.
void DirectGallery(Builder& b) {
    GallerySite site = Site("direct", "thumbnails linking straight to full-size pictures", false);
    const std::string dir = kRoot + "direct/";
    const int pages = 2, thumbs = 10;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<div class=\"thumbs\">";
        for (int i = 1; i <= thumbs; ++i) {
            const std::string id = N(p) + "_" + N(i);
            main += "<a href=\"full/" + id + ".jpg\" target=\"_blank\"><img src=\"thumb/" + id +
                    ".jpg\" width=\"160\" height=\"120\" alt=\"Photo " + id + "\"></a>";
            site.wanted.push_back(dir + "full/" + id + ".jpg");
        }
        main += "</div>" + Related(dir, 1) + "<div class=\"pagination\">";
        for (int q = 1; q <= pages; ++q) {
            main += "<a href=\"list_" + N(q) + ".html\"" +
                    (q == p ? std::string(" aria-current=\"page\"") : std::string()) + ">" + N(q) +
                    "</a>";
        }
        if (p == pages) main += "<a href=\"javascript:void(0)\">下一页</a>";
        main += "</div>";
        b.routes.push_back(
            {dir + "list_" + N(p) + ".html", [main] { return Page("Direct", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// G: a list of posts, each a content page with a set of big pictures (the last one lazy and not
// fetched yet), comment avatars, emoji and related thumbnails; the list's next link leads to
// another site.
void SetsGallery(Builder& b) {
    GallerySite site =
        Site("sets", "content pages with a set of pictures; next link to another site", true);
    const std::string dir = kRoot + "sets/";
    const int posts = 6;
    std::string main = "<div class=\"posts\">";
    for (int i = 1; i <= posts; ++i) {
        const std::string n = N(i);
        main += "<article class=\"post-card\"><a href=\"post_" + n + ".html\"><img src=\"cover/" +
                n + ".jpg\" alt=\"套图 " + n + "\"></a><h2><a href=\"post_" + n + ".html\">套图 " +
                n + "</a></h2></article>";
        std::string post = "<article><h1>套图 " + n + "</h1>";
        const char* sizes[] = {"width:700px;height:500px", "width:700px;height:500px",
                               "width:500px;height:700px"};
        for (int k = 1; k <= 3; ++k) {
            const std::string id = n + "_" + N(k);
            post += "<p><img class=\"shot\" src=\"photo/" + id + ".jpg\" style=\"" + sizes[k - 1] +
                    "\" alt=\"套图 " + id + "\"></p>";
            site.wanted.push_back(dir + "photo/" + id + ".jpg");
        }
        // One more far down the page, lazy: not fetched yet, it has no size of its own.
        const std::string lazy = n + "_4";
        post +=
            "<div style=\"height:4000px\"></div><p><img class=\"shot\" loading=\"lazy\" "
            "src=\"photo/" +
            lazy + ".webp\" alt=\"套图 " + lazy + "\"></p>";
        site.wanted.push_back(dir + "photo/" + lazy + ".webp");
        post += "</article>" + Comments() + Related(dir, i);
        b.routes.push_back({dir + "post_" + n + ".html", [post] { return Page("套图", post); }});
    }
    main +=
        "</div><div class=\"pager\"><a href=\"http://other.invalid/sets/list_2.html\">下一页</a>"
        "</div>";
    b.routes.push_back({dir + "list_1.html", [main] { return Page("套图", main); }});
    site.pages.push_back(dir + "list_1.html");
    site.firstPage = site.pages.front();
    site.end = "下一页不在本网站";
    b.sites.push_back(site);
}

// H: thumbnails whose links name no picture file ("full/2_7") and yet answer with the full-size
// picture, beside a related strip of thumbnails that link to pages.
void LinkedGallery(Builder& b) {
    GallerySite site =
        Site("linked", "thumbnails linking to extension-less full-size pictures", false);
    const std::string dir = kRoot + "linked/";
    const int pages = 2, thumbs = 8;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<div class=\"thumbs\">";
        for (int i = 1; i <= thumbs; ++i) {
            const std::string id = N(p) + "_" + N(i);
            main += "<a href=\"full/" + id + "\"><img src=\"thumb/" + id +
                    ".jpg\" width=\"160\" height=\"120\" alt=\"Shot " + id + "\"></a>";
            site.wanted.push_back(dir + "full/" + id);
            b.pictures.push_back(dir + "full/" + id);
        }
        main += "</div>" + Related(dir, 1) + "<div class=\"pager\">";
        if (p < pages) main += "<a href=\"list_" + N(p + 1) + ".html\">下一页</a>";
        main += "</div>";
        b.routes.push_back(
            {dir + "list_" + N(p) + ".html", [main] { return Page("Linked", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// K: content pages whose big previews are links to the full-size files, as photo sites and forums
// show them ("点击查看原图"): by extension, by an address without one that answers with the
// picture, two in one post; beside them a post whose picture links to the site's own viewer page
// (an address without extension that answers with a web page) and one whose picture links to the
// next photo's page: there the preview is the picture wanted.
void FullSizeGallery(Builder& b) {
    GallerySite site =
        Site("fullsize", "content pages whose previews link to full-size files; viewer", true);
    const std::string dir = kRoot + "fullsize/";
    struct Post {
        std::string id;
        std::vector<std::pair<std::string, std::string>> shots;  // link, preview
        std::string wanted;                                      // ...of each shot: link or preview
    };
    auto preview = [](const std::string& id) { return "preview/" + id + "_800.jpg"; };
    const std::vector<Post> posts = {
        {"1", {{"full/1.jpg", preview("1")}}, "link"},
        {"2", {{"full/2", preview("2")}}, "link"},
        {"3", {{"viewer/3", preview("3")}}, "preview"},
        {"4", {{"item_5.html", preview("4")}}, "preview"},
        {"5", {{"full/5a.png", preview("5a")}, {"full/5b.png", preview("5b")}}, "link"},
    };
    b.pictures.push_back(dir + "full/2");
    b.routes.push_back({dir + "viewer/3", [dir] {
                            return Page("查看", "<img src=\"" + dir + "preview/3_800.jpg\" " +
                                                    "style=\"width:800px;height:600px\">");
                        }});
    std::string grid = "<h1>原图</h1><div class=\"grid\">";
    for (const Post& post : posts) {
        grid += "<div class=\"card\"><a href=\"item_" + post.id + ".html\"><img src=\"thumb/" +
                post.id + ".jpg\"></a><p><a href=\"item_" + post.id + ".html\">原图 " + post.id +
                "</a></p></div>";
        std::string content = "<div class=\"post\"><h1>原图 " + post.id + "</h1>";
        for (const auto& [link, shown] : post.shots) {
            const std::string name = shown.substr(8, shown.size() - 16);
            content += "<a href=\"" + link + "\"><img class=\"shot\" src=\"" + shown +
                       "\" style=\"width:800px;height:600px\" alt=\"原图 " + name +
                       "\"></a><p><a href=\"" + link + "\">点击查看原图</a></p>";
            site.wanted.push_back(dir + (post.wanted == "link" ? link : shown));
        }
        content += Comments() + Related(dir, 1) + "</div>";
        b.routes.push_back(
            {dir + "item_" + post.id + ".html", [content] { return Page("原图", content); }});
    }
    grid += "</div>";
    b.routes.push_back({dir + "list_1.html", [grid] { return Page("原图", grid); }});
    site.pages.push_back(dir + "list_1.html");
    site.captions = {{dir + "full/2", "原图 2"}, {dir + "full/5b.png", "原图 5b"}};
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// An arrow drawn in SVG, as icon-only pager links show it.
const char* const kArrowRight =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><path d=\"M6 3l5 5-5 5\" "
    "stroke=\"#333\" fill=\"none\"/></svg>";
const char* const kArrowLeft =
    "<svg width=\"16\" height=\"16\" viewBox=\"0 0 16 16\"><path d=\"M10 3l-5 5 5 5\" "
    "stroke=\"#333\" fill=\"none\"/></svg>";

// I: list pages addressed by a query (?sort=new&page=N) whose links write the parameters in either
// order; the current page is a button, the next link only an arrow with an aria-label, and on the
// last page that link leads back to the page itself (parameters reordered, with a #fragment).
// Photos in figures whose captions are figcaptions; a photo twice on a page and the last one of a
// page again on the next; a strip of "more" figures built like the gallery's, but fewer.
void QueryGallery(Builder& b) {
    GallerySite site =
        Site("query", "?page=N pager, arrow next, button current; repeats; figcaption", false);
    const std::string dir = kRoot + "query/";
    const int pages = 3, photos = 6;
    auto address = [](int p) {
        return p == 1 ? std::string("list.html") : "list.html?sort=new&amp;page=" + N(p);
    };
    for (int p = 1; p <= pages; ++p) {
        std::vector<std::string> ids;
        if (p > 1) ids.push_back(N(p - 1) + "_" + N(photos));
        for (int i = 1; i <= photos; ++i) {
            ids.push_back(N(p) + "_" + N(i));
            site.wanted.push_back(dir + "photo/" + N(p) + "_" + N(i) + ".jpg");
        }
        ids.push_back(N(p) + "_1");
        std::string main = "<div class=\"figs\">";
        for (const std::string& id : ids) {
            main += "<figure><img src=\"photo/" + id +
                    ".jpg\" width=\"220\" height=\"165\"><figcaption>照片 " + id +
                    "</figcaption></figure>";
        }
        main += "</div><div class=\"more-figs\"><h3>更多</h3>";
        for (int m = 1; m <= 3; ++m) {
            main += "<figure><img src=\"more/" + N(m) +
                    ".jpg\" width=\"220\" height=\"165\"><figcaption>更多 " + N(m) +
                    "</figcaption></figure>";
        }
        main += "</div><nav class=\"pagination\">";
        if (p > 1) {
            main +=
                "<a href=\"" + address(p - 1) + "\" aria-label=\"上一页\">" + kArrowLeft + "</a>";
        }
        for (int q = 1; q <= pages; ++q) {
            main += q == p
                        ? "<button type=\"button\" class=\"page is-current\">" + N(q) + "</button>"
                        : "<a href=\"list.html?page=" + N(q) + "&amp;sort=new\">" + N(q) + "</a>";
        }
        const std::string next =
            p < pages ? address(p + 1) : "list.html?page=" + N(p) + "&amp;sort=new#top";
        main += "<a href=\"" + next + "\" aria-label=\"下一页\">" + kArrowRight + "</a></nav>";
        const std::string path =
            dir + (p == 1 ? std::string("list.html") : "list.html?sort=new&page=" + N(p));
        b.routes.push_back({path, [main] { return Page("照片", main); }});
        site.pages.push_back(path);
    }
    site.captions = {{dir + "photo/1_2.jpg", "照片 1_2"}, {dir + "photo/3_6.jpg", "照片 3_6"}};
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// The value of one query parameter of a request, with %XX decoded.
std::string QueryValue(const std::string& target, const std::string& name) {
    const std::size_t q = target.find('?');
    if (q == std::string::npos) return {};
    std::size_t at = q + 1;
    while (at < target.size()) {
        std::size_t end = target.find('&', at);
        if (end == std::string::npos) end = target.size();
        const std::string pair = target.substr(at, end - at);
        if (pair.rfind(name + "=", 0) == 0) {
            std::string value;
            for (std::size_t i = name.size() + 1; i < pair.size(); ++i) {
                if (pair[i] == '%' && i + 2 < pair.size()) {
                    value += static_cast<char>(std::stoi(pair.substr(i + 1, 2), nullptr, 16));
                    i += 2;
                } else {
                    value += pair[i];
                }
            }
            return value;
        }
        at = end + 1;
    }
    return {};
}

// J: addresses as blogs write them (/, /page/2/), the next page named only by <link rel="next">
// in the head; a featured card twice the size of the others in the same grid; cards whose links
// go through the site's redirect (/out?url=) or carry tracking parameters; one item on both
// pages. Each content page shows its picture in several sizes (<picture> with a source set), a
// caption under it, the sidebar's ads and related thumbnails.
void PathsGallery(Builder& b) {
    GallerySite site =
        Site("paths", "/page/N/ paths, rel=next in head only; featured card; redirects", true);
    const std::string dir = kRoot + "paths/";
    const int pages = 2, cards = 4;
    b.handlers.push_back({dir + "out", [](const Request& request) {
                              Reply reply;
                              reply.status = 302;
                              reply.extraHeaders =
                                  "Location: " + QueryValue(request.target, "url") + "\r\n";
                              return reply;
                          }});
    for (int p = 1; p <= pages; ++p) {
        std::vector<std::string> ids;
        for (int c = 1; c <= cards; ++c) ids.push_back(N(p) + "_" + N(c));
        if (p == 2) ids.push_back("1_2");
        std::string main = "<h1>博客</h1><div class=\"grid\">";
        for (std::size_t c = 0; c < ids.size(); ++c) {
            const std::string& id = ids[c];
            const std::string post = dir + "post/" + id + "/";
            std::string link = post;
            if (c % 3 == 1) link = dir + "out?url=" + PercentEncoded(post);
            if (c % 3 == 2) link = post + "?utm_source=list&amp;utm_medium=grid";
            const bool featured = p == 1 && c == 0;
            main += std::string("<article class=\"card") + (featured ? " featured" : "") +
                    "\"><a href=\"" + link + "\"><img src=\"" + dir + "thumb/" + id +
                    ".jpg\"></a><h2><a href=\"" + link + "\">文章 " + id + "</a></h2></article>";
        }
        main += "</div><div class=\"pager\">";
        if (p > 1) main += "<a href=\"" + dir + "\">« 返回首页</a>";
        main += "</div>";
        const std::string head =
            p < pages ? "<link rel=\"next\" href=\"" + dir + "page/" + N(p + 1) + "/\">" : "";
        const std::string path = p == 1 ? dir : dir + "page/" + N(p) + "/";
        b.routes.push_back({path, [main, head] { return Page("博客", main, head); }});
        site.pages.push_back(path);
        for (int c = 1; c <= cards; ++c) {
            const std::string id = N(p) + "_" + N(c);
            const std::string content =
                "<article class=\"post\"><h1>文章 " + id +
                "</h1><figure><picture><source type=\"image/webp\" srcset=\"" + dir + "mid/" + id +
                ".webp 800w, " + dir + "big/" + id + ".webp 1600w\"><img src=\"" + dir + "mid/" +
                id + ".jpg\" style=\"width:800px;height:533px\"></picture><figcaption>文章 " + id +
                " 的图</figcaption></figure>" + Comments() + Related(dir, c) + "</article>";
            b.routes.push_back(
                {dir + "post/" + id + "/", [content] { return Page("文章", content); }});
            site.wanted.push_back(dir + "big/" + id + ".webp");
        }
    }
    site.captions = {{dir + "big/1_3.webp", "文章 1_3 的图"}};
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// K: pictures as lazy loaders write them: a grey placeholder in src, the picture in data-src,
// data-original or data-lazy-src, a <noscript> copy for browsers without scripts; above them a
// carousel of big linked slides of which only one is in sight. The next link is an icon with
// only a title.
void LazyGallery(Builder& b) {
    GallerySite site =
        Site("lazy", "data-src/data-original + noscript; carousel; titled icon next", false);
    const std::string dir = kRoot + "lazy/";
    const int pages = 2, photos = 8;
    const char* const attributes[] = {"data-src", "data-original", "data-lazy-src"};
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<div class=\"carousel\"><div class=\"track\">";
        for (int s = 1; s <= 4; ++s) {
            main += "<a href=\"" + kRoot + "promo_" + N(s) + ".html\"><img src=\"slide/" + N(s) +
                    ".jpg\"></a>";
        }
        main += "</div></div><div class=\"lazies\">";
        for (int i = 1; i <= photos; ++i) {
            const std::string id = N(p) + "_" + N(i);
            main += std::string("<div class=\"item\"><img class=\"lazyload\" src=\"") + kRoot +
                    "furniture/grey.gif\" " + attributes[i % 3] + "=\"photo/" + id +
                    ".jpg\" alt=\"懒图 " + id + "\"><noscript><img src=\"photo/" + id +
                    ".jpg\"></noscript></div>";
            site.wanted.push_back(dir + "photo/" + id + ".jpg");
        }
        main += "</div><div class=\"pager\">";
        if (p < pages) {
            main += "<a href=\"list_" + N(p + 1) +
                    ".html\" title=\"Next\"><i class=\"icon icon-next\"></i></a>";
        }
        main += "</div>";
        b.routes.push_back({dir + "list_" + N(p) + ".html", [main] { return Page("Lazy", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// L: one page whose further pictures come only by a "加载更多" button that runs a script, beside
// a "查看更多" link that runs one too: no page to follow.
void LoadMoreGallery(Builder& b) {
    GallerySite site = Site("loadmore", "a load-more button and no pager", false);
    const std::string dir = kRoot + "loadmore/";
    std::string main = "<ul class=\"photos\">";
    for (int i = 1; i <= 8; ++i) {
        const std::string id = N(i);
        main += "<li><img src=\"photo/" + id + ".jpg\" width=\"180\" height=\"180\" alt=\"照片 " +
                id + "\"></li>";
        site.wanted.push_back(dir + "photo/" + id + ".jpg");
    }
    main +=
        "</ul><button class=\"load-more\" data-page=\"2\" onclick=\"return "
        "false\">加载更多</button>"
        "<a class=\"more\" href=\"javascript:;\">查看更多</a>";
    b.routes.push_back({dir + "list.html", [main] { return Page("更多", main); }});
    site.pages.push_back(dir + "list.html");
    site.firstPage = site.pages.front();
    site.end = "没有下一页，只有“加载更多”按钮";
    b.sites.push_back(site);
}

// An answer that comes after `ms` milliseconds.
Handler Late(int ms, std::string body, std::string contentType) {
    return [ms, body = std::move(body), contentType = std::move(contentType)](const Request&) {
        std::this_thread::sleep_for(std::chrono::milliseconds(ms));
        Reply reply;
        reply.body = body;
        reply.contentType = contentType;
        return reply;
    };
}

// M: a slow server: the second page comes late, some thumbnails later still, and on the third page
// one picture never comes at all, so that page never finishes loading.
void SlowGallery(Builder& b) {
    GallerySite site = Site("slow", "slow pages and pictures; one picture never comes", false);
    const std::string dir = kRoot + "slow/";
    const int pages = 3, photos = 6;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<ul class=\"photos\">";
        for (int i = 1; i <= photos; ++i) {
            const std::string id = N(p) + "_" + N(i);
            const std::string kind = i == 2 ? "late" : p == 3 && i == 4 ? "never" : "photo";
            main += "<li><img src=\"" + kind + "/" + id +
                    ".jpg\" width=\"180\" height=\"180\" alt=\"慢图 " + id + "\"></li>";
            site.wanted.push_back(dir + kind + "/" + id + ".jpg");
            if (kind == "late") {
                b.handlers.push_back(
                    {dir + kind + "/" + id + ".jpg", Late(300, kPicture, "image/gif")});
            }
            if (kind == "never") b.silent.push_back(dir + kind + "/" + id + ".jpg");
        }
        main += "</ul><div class=\"pager\">";
        // The last page links on to a page that is not there.
        main += "<a href=\"list_" + N(p + 1) + ".html\">下一页 &gt;</a>";
        main += "</div>";
        const std::string path = dir + "list_" + N(p) + ".html";
        if (p == 2) {
            b.handlers.push_back({path, Late(600, Page("慢", main), "text/html; charset=utf-8")});
        } else {
            b.routes.push_back({path, [main] { return Page("慢", main); }});
        }
        site.pages.push_back(path);
    }
    site.pages.push_back(dir + "list_" + N(pages + 1) + ".html");
    site.firstPage = site.pages.front();
    site.end = "页面没有新的图片";
    // The page that never finishes loading is taken when this time is up.
    site.openTimeMs = 1000;
    b.sites.push_back(site);
}

// N: a magazine: on the list pages a slider of big banners that link to promotions, stacked in
// one place and faded in turn, a strip of "hot" posts built like the posts, and a pager of numbers
// whose next link is only an icon, on the last page too. Each post has several big pictures with
// captions beside a rail of the same width as a sidebar, holding an ad and a recommended picture
// of nearly the size of the post's.
void ArticleGallery(Builder& b) {
    GallerySite site =
        Site("article", "posts of several pictures beside a rail of big ads; fading slider", true);
    const std::string dir = kRoot + "article/";
    const int pages = 2, posts = 4;
    for (int p = 1; p <= pages; ++p) {
        std::string main = "<div class=\"fader\">";
        for (int f = 1; f <= 3; ++f) {
            main += "<a href=\"" + kRoot + "promo_" + N(f) + ".html\"><img src=\"" + kRoot +
                    "furniture/banner_" + N(f) + ".jpg\"></a>";
        }
        main += "</div><div class=\"posts\">";
        for (int c = 1; c <= posts; ++c) {
            const std::string id = N(p) + "_" + N(c);
            main += "<div class=\"post-card\"><a href=\"post_" + id + ".html\"><img src=\"cover/" +
                    id + ".jpg\"></a><h2><a href=\"post_" + id + ".html\">帖子 " + id +
                    "</a></h2></div>";
            std::string post = "<div class=\"layout\"><main><article><h1>帖子 " + id +
                               "</h1><div class=\"entry\"><p>正文。</p>";
            for (int k = 1; k <= 3; ++k) {
                const std::string pic = id + "_" + N(k);
                post += "<figure><img src=\"pic/" + pic + ".jpg\" style=\"" +
                        (k == 2 ? "width:427px;height:640px" : "width:640px;height:427px") +
                        "\"><figcaption>图 " + pic + "</figcaption></figure>";
                site.wanted.push_back(dir + "pic/" + pic + ".jpg");
            }
            post += "</div></article>" + Comments() +
                    "</main><div class=\"rail\"><div class=\"box\"><a "
                    "href=\"http://ads.invalid/buy\"><img src=\"" +
                    kRoot +
                    "furniture/ad_big.jpg\" style=\"width:336px;height:280px\"></a></div><div "
                    "class=\"box\"><h3>推荐</h3><a href=\"post_1_1.html\"><img src=\"pick/" +
                    id + ".jpg\" style=\"width:320px;height:320px\"></a></div></div></div>";
            b.routes.push_back(
                {dir + "post_" + id + ".html", [post] { return Page("帖子", post); }});
        }
        main += "</div><h3>热门帖子</h3><div class=\"hot-posts\">";
        for (int h = 1; h <= 2; ++h) {
            main += "<div class=\"post-card\"><a href=\"post_1_" + N(h) +
                    ".html\"><img src=\"hot/" + N(h) + ".jpg\"></a><h2><a href=\"post_1_" + N(h) +
                    ".html\">热门 " + N(h) + "</a></h2></div>";
        }
        main += "</div><ul class=\"pagination\">";
        for (int q = 1; q <= pages; ++q) {
            main += q == p ? "<li class=\"active\"><span>" + N(q) + "</span></li>"
                           : "<li><a href=\"list_" + N(q) + ".html\">" + N(q) + "</a></li>";
        }
        main += "<li class=\"next\"><a href=\"list_" + N(p + 1) +
                ".html\"><i class=\"icon icon-next\"></i></a></li></ul>";
        b.routes.push_back({dir + "list_" + N(p) + ".html", [main] { return Page("杂志", main); }});
        site.pages.push_back(dir + "list_" + N(p) + ".html");
    }
    site.captions = {{dir + "pic/2_3_2.jpg", "图 2_3_2"}};
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    b.sites.push_back(site);
}

// P: posts split over pages, one big picture a page ("post_3.html", "post_3_2.html", ...), as many
// picture sites build them. The picture links on to the post's next page; the post's pager has
// "上一页", numbers and "下一页", and on its last page "下一页" leads to the next post; a
// "下一篇" beside it always does. One post has a single page. Two list pages.
void SplitGallery(Builder& b) {
    GallerySite site =
        Site("split", "posts split over pages; the last page's next is the next post", true);
    const std::string dir = kRoot + "split/";
    const int pagesOf[] = {3, 1, 4, 2, 5, 2};
    const int posts = 6, perList = 3;
    auto pagePath = [](int post, int page) {
        return "post_" + N(post) + (page == 1 ? std::string() : "_" + N(page)) + ".html";
    };
    for (int l = 1; l <= posts / perList; ++l) {
        std::string main = "<div class=\"posts\">";
        for (int i = (l - 1) * perList + 1; i <= l * perList; ++i) {
            const std::string n = N(i);
            main += "<article class=\"post-card\"><a href=\"post_" + n +
                    ".html\"><img src=\"cover/" + n + ".jpg\" alt=\"图集 " + n +
                    "\"></a><h2><a href=\"post_" + n + ".html\">图集 " + n + "</a></h2></article>";
        }
        main += "</div><div class=\"pager\">";
        if (l > 1) main += "<a href=\"list_" + N(l - 1) + ".html\">上一页</a>";
        if (l < posts / perList) main += "<a href=\"list_" + N(l + 1) + ".html\">下一页</a>";
        main += "</div>";
        b.routes.push_back({dir + "list_" + N(l) + ".html", [main] { return Page("图集", main); }});
        site.pages.push_back(dir + "list_" + N(l) + ".html");
    }
    for (int i = 1; i <= posts; ++i) {
        const int count = pagesOf[i - 1];
        const std::string nextPost = "post_" + N(i % posts + 1) + ".html";
        for (int k = 1; k <= count; ++k) {
            const std::string id = N(i) + "_" + N(k);
            const std::string onward = k < count ? pagePath(i, k + 1) : nextPost;
            std::string post = "<article><h1>图集 " + N(i) + "（" + N(k) + "/" + N(count) +
                               "）</h1><p><a href=\"" + onward +
                               "\"><img class=\"shot\" src=\"photo/" + id +
                               ".jpg\" style=\"width:700px;height:900px\" alt=\"图集 " + id +
                               "\"></a></p><div class=\"pages\">";
            if (k > 1) post += "<a href=\"" + pagePath(i, k - 1) + "\">上一页</a>";
            for (int q = 1; q <= count; ++q) {
                post += q == k ? "<span>" + N(q) + "</span>"
                               : "<a href=\"" + pagePath(i, q) + "\">" + N(q) + "</a>";
            }
            post += "<a href=\"" + onward + "\">下一页</a></div><p><a href=\"" + nextPost +
                    "\">下一篇</a></p></article>" + Comments() + Related(dir, i);
            b.routes.push_back({dir + pagePath(i, k), [post] { return Page("图集", post); }});
            site.wanted.push_back(dir + "photo/" + id + ".jpg");
        }
    }
    site.firstPage = site.pages.front();
    site.end = "没有下一页";
    site.captions = {{dir + "photo/3_4.jpg", "图集 3_4"}};
    b.sites.push_back(site);
}

Builder Build() {
    Builder b;
    GridGallery(b);
    MasonryGallery(b);
    NumbersGallery(b);
    ForeverGallery(b);
    BackgroundGallery(b);
    DirectGallery(b);
    SetsGallery(b);
    LinkedGallery(b);
    QueryGallery(b);
    PathsGallery(b);
    LazyGallery(b);
    LoadMoreGallery(b);
    SlowGallery(b);
    ArticleGallery(b);
    FullSizeGallery(b);
    SplitGallery(b);
    return b;
}

bool IsPicturePath(std::string_view path) {
    for (std::string_view ext : {".jpg", ".png", ".gif", ".webp"}) {
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return true;
    }
    return false;
}

}  // namespace

std::string PercentEncoded(const std::string& v) {
    static const char* const kHex = "0123456789ABCDEF";
    std::string out;
    for (const unsigned char c : v) {
        if (std::isalnum(c) || c == '-' || c == '_' || c == '.') {
            out += static_cast<char>(c);
        } else {
            out += '%';
            out += kHex[c >> 4];
            out += kHex[c & 15];
        }
    }
    return out;
}

void PrintTo(const GallerySite& site, std::ostream* out) {
    *out << site.name;
}

std::vector<GallerySite> GallerySites() {
    return Build().sites;
}

void ServeGallerySites(TestServer& server) {
    Builder b = Build();
    for (auto& [path, route] : b.routes) {
        std::string body = route();
        server.Serve(path, std::move(body), "text/html; charset=utf-8");
    }
    for (const std::string& path : b.pictures) server.Serve(path, kPicture, "image/gif");
    for (auto& [path, handler] : b.handlers) server.Handle(path, std::move(handler));
    for (const std::string& path : b.silent) server.Silent(path);
    server.SetFallback([](const Request& request) {
        Reply reply;
        if (IsPicturePath(request.path)) {
            reply.body = kPicture;
            reply.contentType = "image/gif";
        } else {
            reply.status = 404;
            reply.body = "<html><body>not here</body></html>";
        }
        return reply;
    });
}

std::string BigGalleryPage(int cards) {
    std::string grid = "<div class=\"grid\">";
    grid.reserve(static_cast<std::size_t>(cards) * 160);
    for (int c = 1; c <= cards; ++c) {
        const std::string id = N(c);
        grid += "<div class=\"card\"><a href=\"item_" + id + ".html\"><img src=\"t/" + id +
                ".jpg\"></a><p>Card " + id + "</p></div>";
    }
    grid += "</div>";
    return Page("Big", grid);
}

}  // namespace vantrel::testing
