#pragma once

// Pages and sites as their addresses name them: for telling visited pages apart and for keeping
// a crawl on its site.

#include <string>
#include <string_view>

namespace vantrel::picking {

// The page an address names, for telling visited pages apart: without its "#" part and its
// tracking parameters (utm_..., gclid, ...), the other query parameters in the order of their
// names.
std::string PageKey(std::string_view address);
// Whether `next` may be followed from a crawl that started at `start`: a web address (http or
// https) on the same host, "www." aside.
bool SameSite(std::string_view start, std::string_view next);

}  // namespace vantrel::picking
