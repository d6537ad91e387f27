#pragma once

// Splitting an address into host, path and port. The scheme marker is whichever of "http://" or
// "https://" occurs first (case-sensitive); an address with neither starts its host at byte 0.
// An IPv6 literal host keeps its brackets ("[::1]"); its port follows the "]".

#include <string>
#include <string_view>

namespace vantrel::http {

// Host part in lower case (ASCII only), without its port suffix unless keepPort is set.
std::string UrlHost(std::string_view url, bool keepPort = false);
// From the first "/" after the start of the host part to the end, or "/".
std::string UrlPath(std::string_view url);
// The port; 80 (443 after "https://") when the host part holds no ":".
long long UrlPort(std::string_view url);
// True when the scheme marker found is "https://".
bool UrlIsSecure(std::string_view url);

}  // namespace vantrel::http
