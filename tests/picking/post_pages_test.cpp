// Which addresses continue a post split over pages, and which only look alike (the next post,
// another gallery, a comment page).

#include "picking/post_pages.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>

namespace vantrel::picking {
namespace {

// Each case pairs a post's first address with a candidate address and the page number
// PostPageNumber should give for it. std::nullopt means the candidate is not read as a further
// page of that post.
struct Case {
    const char* post;
    const char* address;
    std::optional<int> number;
};

TEST(PostPages, AddressesThatContinueThePostAndThoseThatDoNot) {
    const Case cases[] = {
        // The usual shapes of a post's further pages.
        {"http://s.test/d/7.html", "http://s.test/d/7_2.html", 2},
        {"http://s.test/d/7.html", "http://s.test/d/7-3.html", 3},
        {"http://s.test/d/7.html", "http://s.test/d/7/2.html", 2},
        {"http://s.test/d/7/", "http://s.test/d/7/2/", 2},
        {"http://s.test/d/7/", "http://s.test/d/7/2", 2},
        {"http://s.test/d/7", "http://s.test/d/7/page/4/", 4},
        {"http://s.test/d/7", "http://s.test/d/7/p/2", 2},
        {"http://s.test/d/7.html", "http://s.test/d/7.html?page=2", 2},
        {"http://s.test/v.php?id=7", "http://s.test/v.php?id=7&p=2", 2},
        {"http://s.test/v.php?p=1&id=7", "http://s.test/v.php?id=7&p=3", 3},
        {"http://s.test/d/7.html?utm_source=x", "http://s.test/d/7_2.html", 2},
        {"http://s.test/d/7.html#top", "https://www.s.test/d/7_2.html#img", 2},
        // The next post, and its look-alikes.
        {"http://s.test/d/7.html", "http://s.test/d/8.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/70.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/7_2.htm", std::nullopt},
        {"http://s.test/v.php?id=7", "http://s.test/v.php?id=8", std::nullopt},
        {"http://s.test/v.php?id=7", "http://s.test/v.php?id=8&p=2", std::nullopt},
        {"http://s.test/d/7/", "http://s.test/d/7/comments/2", std::nullopt},
        // Page 1, page 0, no number, numbers too long to be a page.
        {"http://s.test/d/7.html", "http://s.test/d/7_1.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/7_02.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/7_.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/7_123456.html", std::nullopt},
        {"http://s.test/d/7.html", "http://s.test/d/7.html?page=x", std::nullopt},
        {"http://s.test/v.php?id=7&p=3", "http://s.test/v.php?p=3&id=7", std::nullopt},
        // Another site, no web address, the site's root, nothing.
        {"http://s.test/d/7.html", "http://t.test/d/7_2.html", std::nullopt},
        {"http://s.test/d/7.html", "javascript:next(2)", std::nullopt},
        {"http://s.test/", "http://s.test/2", std::nullopt},
        {"http://s.test/d/7.html", "", std::nullopt},
    };
    // All cases run in one test, so streaming both addresses into the failure message is what
    // names the pair that failed.
    for (const Case& c : cases) {
        EXPECT_EQ(PostPageNumber(c.post, c.address), c.number) << c.post << " -> " << c.address;
    }
}

// LeadsOutOfPost is broader than PostPageNumber. Both a further page and the same page with an
// added query ("?from=list") stay inside the post. Another id, a comment page, another site, or
// losing a query parameter the post had ("cat=2") leads out.
TEST(PostPages, WhatLeadsOutOfAPost) {
    struct Out {
        const char* post;
        const char* address;
        bool out;
    };
    // "v?id=7&p=2" to "v?p=3&id=7" stays inside: the order of the query parameters does not
    // matter, and the page number may move from one page to another.
    const Out cases[] = {
        {"http://s.test/d/7.html", "http://s.test/d/7_4.html", false},
        {"http://s.test/d/7.html", "http://s.test/d/7.html?from=list", false},
        {"http://s.test/v?id=7", "http://s.test/v?id=7&p=5&s=1", false},
        {"http://s.test/v?id=7&p=2", "http://s.test/v?p=3&id=7", false},
        {"http://s.test/d/7.html", "http://s.test/d/8.html", true},
        {"http://s.test/d/7/", "http://s.test/d/7/comments/2", true},
        {"http://s.test/v?id=7", "http://s.test/v?id=8&p=2", true},
        {"http://s.test/v?id=7&cat=2", "http://s.test/v?id=7", true},
        {"http://s.test/d/7.html", "http://t.test/d/7_2.html", true},
    };
    for (const Out& c : cases) {
        EXPECT_EQ(LeadsOutOfPost(c.post, c.address), c.out) << c.post << " -> " << c.address;
    }
}

}  // namespace
}  // namespace vantrel::picking
