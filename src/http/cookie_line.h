#pragma once

// A cookie as a server states it ("name=value; path=/; max-age=60") turned into a line of the
// cookie file format that the cookie store keeps: domain, subdomains flag, path, secure flag,
// expiry, name and value, separated by tabs.

#include <optional>
#include <string>
#include <string_view>

namespace vantrel::http {

// The line for a cookie that `host` sets: `name` "=" `data`, where data holds the value and its
// attributes; an empty name takes the data as the whole cookie. The Domain, Path, Max-Age (before
// Expires), Expires and Secure attributes count; `now` is the time in seconds that Max-Age counts
// from. Nothing when the cookie may not be stored: no host, no name, a domain that is neither the
// host nor one above it, or a line break or tab that would break the file's line.
std::optional<std::string> CookieFileLine(std::string_view host, std::string_view name,
                                          std::string_view data, long long now);

}  // namespace vantrel::http
