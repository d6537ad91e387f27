#pragma once

// The cookie steps of the request routine: the "Cookie: " line of a request, the cookie text
// collected from a response's "Set-Cookie" lines, and the storing of those lines into the
// process-wide cookie store. Searches match letter case exactly and step over multi-byte
// characters of the system code page.

#include <string>
#include <string_view>

#include "http/internet.h"

namespace vantrel::http {

// The text between the first `left` and the first `right` after it. An empty right marker takes
// everything after `left`; an empty left marker everything before `right`. Empty when a marker
// that is looked for is missing.
std::string TextBetween(std::string_view text, std::string_view left, std::string_view right);

// Adds "Cookie: " + cookies + "\r\n" to the request unless the field is blank; the field goes
// out exactly as given.
void AddRequestCookies(InternetHandle request, std::string_view cookies);

// "name=value; name2=value2" of the cookies that these raw headers set, in their order. Cookies
// with an empty value and cookies without attributes are left out.
std::string CollectSetCookies(std::string_view rawHeaders);

// Stores every "Set-Cookie" line of the raw headers for http:// + host, value and attributes
// as the server sent them.
void StoreSetCookies(std::string_view rawHeaders, std::string_view host);

}  // namespace vantrel::http
