#pragma once

// Thumbnails whose links lead straight to their full-size pictures, where the links' addresses do
// not say so (no picture file extension: "/full/12345", "/image.php?id=7"). The capture asks the
// window which of the links answer with a picture; the window asks the sites (the way a download
// would). Only the links of one found group are asked about, only when they all look alike, and
// only a few of them unless their answers differ.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "picking/page_view.h"

namespace vantrel::picking {

enum class LinkAnswer {
    Picture,     // the address answers with a picture
    NotPicture,  // it answers with a web page or anything else
    Unknown,     // no answer in time
};

// The window's side of the question.
class PictureLinkCheck {
  public:
    virtual ~PictureLinkCheck() = default;
    // One answer for each address, in order, as the site answers a download from `page`;
    // nullopt when the window is closing (the caller then returns at once). Runs the event loop.
    virtual std::optional<std::vector<LinkAnswer>> AnswersWithPicture(
        const std::vector<std::string>& addresses, const std::string& page) = 0;
};

// Links asked about first; the rest only when these answer differently.
inline constexpr std::size_t kLinkSample = 4;

// Whether the addresses look like the members of one series: the same site, the same folders
// (numbers aside), the same kind of file and the same query names. Links to web pages by their
// extension (.html, ...) never qualify.
bool LinksLookAlike(const std::vector<std::string>& addresses);

// The positions asked about first among n links: the first, the last and some between.
std::vector<std::size_t> LinkSample(std::size_t n, std::size_t most = kLinkSample);

struct LinkedChoice {
    bool windowClosing = false;
    // Which of the pictures' links are taken in place of their thumbnails; empty: none, the
    // thumbnails stay.
    std::vector<bool> take;
};

// Asks `check` about the links of the pictures found, as little as it can: the linked pictures
// replace the thumbnails when at least half of the links answer with a picture (those that do
// not are left out, as with links to picture files).
LinkedChoice ChooseLinkedPictures(const std::vector<LinkedPicture>& linked, const std::string& page,
                                  PictureLinkCheck& check);

// "<img src=... alt=...>" for each link taken, one a line, for the scanner.
std::string LinkedPicturesHtml(const std::vector<LinkedPicture>& linked,
                               const std::vector<bool>& take);

}  // namespace vantrel::picking
