#pragma once

// The raw headers a fetch hands back hold one block per response: after a redirect or a
// "100 Continue" several follow each other, and only the last one describes the body.

#include <string_view>
#include <vector>

namespace vantrel::download {

struct ResponseBlock {
    std::string_view statusLine;  // "HTTP/1.1 200 OK"; empty when the headers hold none
    std::vector<std::string_view> headerLines;  // in order, without their line endings
};

// The last block of `raw` (lines ended by CR LF or LF). Headers that hold no status line at all
// are taken as one block of header lines.
ResponseBlock LastResponseBlock(std::string_view raw);

}  // namespace vantrel::download
