#include "http/resolve.h"

#include "http/url.h"
#include "text/text.h"

namespace vantrel::http {

namespace {

// Relative addresses are joined to the host root of the page shown, never to its directory. A
// page served over https keeps that scheme, so its relative pictures and links are not sent to
// the plain port of the same host.
std::string HostRoot(std::string_view pageAddress) {
    std::string root = UrlIsSecure(pageAddress) ? "https://" : "http://";
    root += UrlHost(pageAddress);
    root += '/';
    return root;
}

}  // namespace

std::string ResolveLinkAddress(std::string_view link, std::string_view pageAddress) {
    // Case-sensitive on purpose: "HTTP://x" is treated as relative, as links always were.
    if (link.substr(0, 4) == "http") return std::string(link);
    return text::ReplaceAll(HostRoot(pageAddress) + std::string(link), "../", "/");
}

std::string ResolvePictureAddress(std::string_view address, std::string_view pageAddress) {
    if (text::AsciiLower(address.substr(0, 4)) == "http") return std::string(address);
    return text::ReplaceAll(HostRoot(pageAddress) + std::string(address), "..", "");
}

}  // namespace vantrel::http
