#pragma once

// The text a browser tab shows for a page title.

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantrel::app {

// The first 20 characters of the title, each counted as one whatever its width (a control
// character as half), followed by "..." when the title is longer than 20 bytes as GBK counts
// them (1 for ASCII, 2 for any other character). Full-width letters, digits and punctuation come
// out half width, the ideographic space as a space, and the white and black stars as "*".
std::string ShortTitle(std::string_view title, text::CodePage cp = text::SystemCodePage());

}  // namespace vantrel::app
