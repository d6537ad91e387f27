#pragma once

// Captions as the page shows them. The engine writes attribute values and text with character
// references ("a &quot;b&quot; &amp; c"), and the scanner cuts them as they stand; a caption is
// shown in the checklist and becomes a file name, so it is turned back into the page's text.

#include <string>
#include <string_view>

#include "text/text.h"

namespace vantrel::picking {

// Replaces every HTML character reference that ends in ";" by its character: named ones (the
// HTML 4 set with "apos": quot, amp, lt, gt, nbsp, the Latin-1 letters and signs, Greek letters,
// arrows, mathematical signs and the typographic ones), decimal "&#233;" and hexadecimal
// "&#xE9;". One pass from left to right, so "&amp;lt;" gives "&lt;".
//
// Characters are written in `cp`. A reference that names no character (unknown name, zero, a
// surrogate, past U+10FFFF, a control character) or whose character the code page cannot hold
// (everything beyond ASCII in GBK) stays as it is written.
std::string DecodeCharacterReferences(std::string_view s, text::CodePage cp);

// The named references known to DecodeCharacterReferences: the code point, or 0 when `name`
// (without "&" and ";") names none. Names are case-sensitive.
char32_t NamedCharacterReference(std::string_view name);

}  // namespace vantrel::picking
