#pragma once

// A small web of differently built galleries, served by the loopback server, for finding the
// pictures' area and the next page without marking anything. Each gallery is laid out the way
// real sites are: page furniture (logos, navigation icons, sidebars, ads, avatars, related strips)
// around the pictures that are wanted, and a pager of its own kind. Pictures answer as small
// images; their rendered size comes from the pages.
//
// Every gallery lives under /sites/<name>/ and starts at /sites/<name>/list_1.html.

#include <cstdint>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "support/test_server.h"

namespace vantrel::testing {

struct GallerySite {
    std::string name;
    std::string description;
    // Whether the list's links lead to content pages whose pictures are wanted ("内容页").
    bool contentPages = false;
    std::string firstPage;  // path of the first list page
    // The list pages a crawl should take, in order (paths); a crawl may take one more past the
    // end on a site that never ends.
    std::vector<std::string> pages;
    std::vector<std::string> wanted;  // paths of every wanted full-size picture
    // What the status bar names as the reason the crawl ended ("没有下一页", ...).
    std::string end;
    // The page-open time the crawl is given, in milliseconds; 0 for the test's own.
    std::int64_t openTimeMs = 0;
    // Some wanted pictures (paths) and the caption each must get.
    std::vector<std::pair<std::string, std::string>> captions;
};

// A gallery by its name, in test names and messages.
void PrintTo(const GallerySite& site, std::ostream* out);

// The galleries, as ServeGallerySites serves them.
std::vector<GallerySite> GallerySites();

// Routes every page and picture of every gallery; any other path ending in a picture extension
// answers with a small picture too (links into the void still render).
void ServeGallerySites(TestServer& server);

// `v` with every byte but letters, digits, "-", "_" and "." percent-encoded, as a link carries
// an address in its query ("/out?url=...").
std::string PercentEncoded(const std::string& v);

// One list page of `cards` picture cards in a grid, with the page furniture of a real site around
// them, for measuring how long finding the area takes.
std::string BigGalleryPage(int cards);

}  // namespace vantrel::testing
