#include "http/url.h"

#include "text/text.h"

namespace vantrel::http {

namespace {

struct HostStart {
    std::size_t pos = 0;
    bool secure = false;
};

// The host part starts after the first scheme marker; without one, at the first byte.
HostStart FindHostStart(std::string_view url) {
    const std::size_t plain = text::Find(url, "http://");
    const std::size_t secure = text::Find(url, "https://");
    if (secure != text::npos && (plain == text::npos || secure < plain)) {
        return {secure + 8, true};
    }
    if (plain != text::npos) return {plain + 7, false};
    return {};
}

std::string_view HostPart(std::string_view url, std::size_t start) {
    const std::size_t slash = text::Find(url, "/", start);
    return slash == text::npos ? url.substr(start) : url.substr(start, slash - start);
}

// Where the port suffix of a host part begins (its ":"), or npos. An IPv6 literal ("[::1]:8080")
// is written in brackets because its own colons are no port: the port comes after the "]". A "["
// that is never closed leaves the first ":" as the port's, as for any other host.
std::size_t PortColon(std::string_view host) {
    std::size_t from = 0;
    if (!host.empty() && host.front() == '[') {
        const std::size_t close = text::Find(host, "]");
        if (close != text::npos) from = close + 1;
    }
    return text::Find(host, ":", from);
}

}  // namespace

std::string UrlHost(std::string_view url, bool keepPort) {
    std::string_view host = HostPart(url, FindHostStart(url).pos);
    if (!keepPort) {
        const std::size_t colon = PortColon(host);
        if (colon != text::npos) host = host.substr(0, colon);
    }
    return text::AsciiLower(host);
}

std::string UrlPath(std::string_view url) {
    const std::size_t slash = text::Find(url, "/", FindHostStart(url).pos);
    return slash == text::npos ? std::string("/") : std::string(url.substr(slash));
}

long long UrlPort(std::string_view url) {
    const HostStart start = FindHostStart(url);
    const std::string_view host = HostPart(url, start.pos);
    const std::size_t colon = PortColon(host);
    if (colon == text::npos) return start.secure ? 443 : 80;
    return text::LeadingInteger(host.substr(colon + 1));
}

bool UrlIsSecure(std::string_view url) {
    return FindHostStart(url).secure;
}

}  // namespace vantrel::http
