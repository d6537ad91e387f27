#pragma once

// One field of a tab-separated line in the program's own record files (the download history,
// the saved pending list): a backslash, tab, carriage return or line feed inside the field is
// written as a backslash escape, so a field never splits its line.

#include <string>
#include <string_view>

namespace vantrel::text {

// Appends `field` to `out` with \\, \t, \r and \n escaped.
void AppendEscapedField(std::string_view field, std::string& out);

// The field before escaping, into `out`; false for a lone backslash at the end or an escape of
// any other character (the line was not written by AppendEscapedField).
bool UnescapeField(std::string_view field, std::string& out);

}  // namespace vantrel::text
