#pragma once

// Making stored addresses absolute against the host of the page shown (never its directory).

#include <string>
#include <string_view>

namespace vantrel::http {

// For links to content pages. `pageAddress` is the address of the page the current tab shows.
std::string ResolveLinkAddress(std::string_view link, std::string_view pageAddress);
// For picture addresses, just before the download.
std::string ResolvePictureAddress(std::string_view address, std::string_view pageAddress);

}  // namespace vantrel::http
