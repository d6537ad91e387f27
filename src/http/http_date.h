#pragma once

// Dates as HTTP writes them (Retry-After, Expires, Last-Modified).

#include <ctime>
#include <optional>
#include <string_view>

namespace vantrel::http {

// The moment a date of HTTP names: the preferred form ("Sun, 06 Nov 1994 08:49:37 GMT") and the two
// obsolete ones that a recipient must still read ("Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6
// 08:49:37 1994"). Empty for text that is no date.
std::optional<std::time_t> ParseHttpDate(std::string_view date);

}  // namespace vantrel::http
