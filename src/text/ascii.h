#pragma once

// Byte-wise helpers for protocol and file-format texts (header names, methods, cookie
// attributes, INI keys), whose meaningful parts are ASCII. Every byte stands for itself here: no
// code page is consulted, and only the ASCII letters A-Z and a-z are matched without regard to
// case.

#include <string_view>

namespace vantrel::text {

// True when `s` begins with `prefix`, ASCII letter case ignored.
bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix);

// True when both texts are the same apart from ASCII letter case.
bool EqualsIgnoreCase(std::string_view a, std::string_view b);

// `s` without the bytes of `blanks` at either end; space and tab unless told otherwise.
std::string_view TrimAscii(std::string_view s, std::string_view blanks = " \t");

}  // namespace vantrel::text
