#include "support/gallery_sites.h"

#include <functional>
#include <string_view>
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

struct Builder {
    std::vector<std::pair<std::string, Route>> routes;
    // Addresses without a picture's extension that answer with a picture.
    std::vector<std::string> pictures;
    std::vector<GallerySite> sites;
};

// A: a grid of cards that link to content pages with one big picture each; a "下一页" pager that
// is disabled (and links to the page itself) on the last page.
void GridGallery(Builder& b) {
    GallerySite site{"grid", "grid with header, sidebar and ads; content pages", true, {}, {}, {}};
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
    b.sites.push_back(site);
}

// B: lazy masonry in three columns of differing heights, placeholders in src, a Chinese pager
// with 首页/末页; the last page has no 下一页 at all.
void MasonryGallery(Builder& b) {
    GallerySite site{"masonry", "lazy masonry with a Chinese pager", false, {}, {}, {}};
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
    b.sites.push_back(site);
}

// C: pictures that are no links, and a pager of numbers only, the current one plain text.
void NumbersGallery(Builder& b) {
    GallerySite site{"numbers", "numbers-only pager", false, {}, {}, {}};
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
    b.sites.push_back(site);
}

// D: a site that answers every page number past the last with the last page again, its
// <link rel="next"> always pointing one further; pictures in several sizes (srcset).
void ForeverGallery(Builder& b) {
    GallerySite site{"forever", "last page repeats forever; srcset", false, {}, {}, {}};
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
    b.sites.push_back(site);
}

// E: cards whose pictures are CSS backgrounds, a header logo that is one too, and an English
// pager whose next link is a sign with a label.
void BackgroundGallery(Builder& b) {
    GallerySite site{"backgrounds", "cards with CSS background pictures", false, {}, {}, {}};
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
    b.sites.push_back(site);
}

// F: thumbnails that link straight to their full-size pictures, a related strip of thumbnails
// that link to pages, a pager marked with aria-current, and on the last page a next link that
// only runs a script.
void DirectGallery(Builder& b) {
    GallerySite site{"direct", "thumbnails linking straight to full-size pictures", false, {}, {},
                     {}};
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
    b.sites.push_back(site);
}

// G: a list of posts, each a content page with a set of big pictures (the last one lazy and not
// fetched yet), comment avatars, emoji and related thumbnails; the list's next link leads to
// another site.
void SetsGallery(Builder& b) {
    GallerySite site{"sets", "content pages with a set of pictures; next link to another site",
                     true,   {},
                     {},     {}};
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
    b.sites.push_back(site);
}

// H: thumbnails whose links name no picture file ("full/2_7") and yet answer with the full-size
// picture, beside a related strip of thumbnails that link to pages.
void LinkedGallery(Builder& b) {
    GallerySite site{
        "linked", "thumbnails linking to extension-less full-size pictures", false, {}, {}, {}};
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
    return b;
}

bool IsPicturePath(std::string_view path) {
    for (std::string_view ext : {".jpg", ".png", ".gif"}) {
        if (path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext) return true;
    }
    return false;
}

}  // namespace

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
