/*
 * Walks raw line by line and restarts the block at each status line, which drops the headers of
 * earlier responses; the views point into raw.
 */
#include "download/response_block.h"

namespace vantrel::download {

ResponseBlock LastResponseBlock(std::string_view raw) {
    ResponseBlock block;
    while (!raw.empty()) {
        const std::size_t end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        if (line.substr(0, 5) == "HTTP/") {
            block.statusLine = line;
            block.headerLines.clear();
        } else {
            // Blank lines, such as the one that ends a block, are kept as empty header lines.
            block.headerLines.push_back(line);
        }
    }
    return block;
}

}  // namespace vantrel::download
