#pragma once

// What a picture's request says about where it comes from, beyond the plain defaults: the
// plain request sends the picture's own address as its Referer and a fixed agent text. Sites
// that guard their pictures against hotlinking want the page that shows the picture, and some
// bind their clearance cookies to the browser's identity.

#include <string>

#include "pictures/picture_list.h"

namespace vantrel::download {

struct RequestIdentity {
    bool refererFromPage = false;  // the page the picture was found on goes as the Referer
    std::string userAgent;         // sent instead of the fixed agent text; empty: not
};

// The extra header lines ("Name: value\r\n") of the request for this record. Empty with the
// defaults, and for a part that has nothing to send (no page known). A value that holds a line
// break is never sent: it would add header lines of its own.
std::string PictureRequestHeaders(const pictures::PictureRecord& record,
                                  const RequestIdentity& identity);

}  // namespace vantrel::download
