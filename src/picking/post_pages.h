#pragma once

// The further pages of a post that a site splits over several pages: one big picture (or a few)
// per page, "post_7.html", "post_7_2.html", "post_7_3.html", ... linked by the post's own pager.
// The pager's "next" link on the post's last page commonly leads to the next post, and a "next"
// beside the post often names the next post too: only an address that continues the post's own
// address with the next page number counts as its next page.

#include <optional>
#include <string_view>

namespace vantrel::picking {

// The most pages of one post that are followed.
inline constexpr int kMostPostPages = 200;

// The page number that `address` gives the post first shown at `post` when it is one of the
// post's own further pages, else nullopt. Recognised (post "/d/7.html" or "/d/7/"):
//   "/d/7_2.html", "/d/7-2.html", "/d/7/2.html", "/d/7/2", "/d/7/2/", "/d/7/page/2/",
//   "/d/7/p/2", and the post's own address with one page parameter added or changed
//   ("?page=2", "&p=2", "pg", "paged", "pn", "pageno", "pagenum", "part").
// The host, the other parameters (tracking ones aside) and the extension must stay; the number
// is 2 or more. "#" parts are ignored.
std::optional<int> PostPageNumber(std::string_view post, std::string_view address);

// Whether `address`, the next page of one of the post's pages, leads out of the post: it is
// neither one of its further pages nor the post's own address with parameters added or its page
// number changed (a pager that writes its page numbers in the query may add a parameter or two);
// another path, or another value of one of the post's own parameters ("?id=8"), leads out. The
// next post, which the last page of a post commonly links to as its "next page", leads out.
bool LeadsOutOfPost(std::string_view post, std::string_view address);

}  // namespace vantrel::picking
