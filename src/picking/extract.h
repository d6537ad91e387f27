#pragma once

// The scanner: cuts picture addresses (with captions) and, on request, link addresses out of the
// HTML of a marked page element. A plain text scanner over the fragment, not an HTML parser.

#include <string>
#include <string_view>
#include <vector>

#include "picking/picture_rules.h"
#include "pictures/picture_list.h"
#include "text/text.h"

namespace vantrel::picking {

struct ExtractResult {
    std::vector<std::string> links;  // in order of first appearance, no duplicates
    bool linkPassRan = false;        // the caller walks the links only when this is set
};

// Appends every picture found to `list` (calling list.UpdatePictureCount() after each address
// taken) and, when followLinks is set, collects every link. Each caption is read as the page's
// text (character references decoded) and then cleaned by `rules`, which also chooses the
// pictures that are appended; links are never filtered. `page` is the address of the page the
// fragment comes from, and `pageTitle` its title, kept with every picture appended.
ExtractResult ExtractFromHtml(std::string_view html, bool followLinks, pictures::PictureList& list,
                              text::CodePage cp = text::SystemCodePage(),
                              const PictureRules& rules = PictureRules(),
                              std::string_view page = {}, std::string_view pageTitle = {});

}  // namespace vantrel::picking
