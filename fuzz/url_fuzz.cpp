// Splitting an address into host, path and port, making stored addresses absolute, and telling
// pages apart (page keys, the further pages of a post).
//
// Input: option byte (bit 0: GBK), then the page address, a NUL, and a stored address (a link
// or a picture address as cut from a page).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http/resolve.h"
#include "http/url.h"
#include "picking/page_address.h"
#include "picking/post_pages.h"
#include "text/text.h"

namespace {

namespace text = vantrel::text;
using vantrel::fuzz::Check;

bool StartsWith(std::string_view s, std::string_view prefix) {
    return s.substr(0, prefix.size()) == prefix;
}

bool EndsWith(std::string_view s, std::string_view suffix) {
    return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

void CheckSplitting(std::string_view url) {
    using namespace vantrel::http;
    const std::string host = UrlHost(url);
    const std::string hostWithPort = UrlHost(url, true);
    const std::string path = UrlPath(url);

    Check(!text::Contains(hostWithPort, "/"), "a host part holds no slash", hostWithPort);
    Check(text::AsciiLower(hostWithPort) == hostWithPort, "a host part is in small letters",
          hostWithPort);
    Check(StartsWith(hostWithPort, host), "the host is the host part without its port", host);
    // An IPv6 literal's own colons are no port's: in "[::1]:8080" the port follows the "]". A
    // "[" never closed is no literal.
    std::size_t portFrom = 0;
    if (!hostWithPort.empty() && hostWithPort.front() == '[') {
        const std::size_t close = text::Find(hostWithPort, "]");
        if (close != text::npos) portFrom = close + 1;
    }
    const std::size_t colon = text::Find(hostWithPort, ":", portFrom);
    Check(host.size() == (colon == text::npos ? hostWithPort.size() : colon),
          "the port is cut at the first colon after an IPv6 literal", host);
    if (portFrom > 0) {
        Check(host.size() >= portFrom, "an IPv6 literal stays whole in the host", host);
    }

    Check(StartsWith(path, "/"), "a path begins with a slash", path);
    // The path is the address's own tail; "/" also stands for a missing path.
    Check(path == "/" || EndsWith(url, path), "the path is the end of the address", path);
    if (text::Find(url, "/", url.size() - path.size()) != text::npos && EndsWith(url, path)) {
        // Address = anything up to the host part, the host part, the path.
        const std::string before = text::AsciiLower(url.substr(0, url.size() - path.size()));
        Check(EndsWith(before, hostWithPort), "the host part stands right before the path", before);
    }

    const long long port = UrlPort(url);
    if (colon == text::npos) {
        Check(port == (UrlIsSecure(url) ? 443 : 80), "the scheme's port without a colon");
    } else {
        Check(port == text::LeadingInteger(std::string_view(hostWithPort).substr(colon + 1)),
              "the number after the colon", hostWithPort);
    }
}

void CheckResolution(std::string_view stored, std::string_view page) {
    using namespace vantrel::http;
    const std::string root = vantrel::http::UrlIsSecure(page) ? "https://" : "http://";

    const std::string link = ResolveLinkAddress(stored, page);
    if (StartsWith(stored, "http")) {
        Check(link == stored, "an absolute link is kept", link);
    } else {
        Check(StartsWith(link, root), "a relative link is joined to the page's scheme", link);
    }
    Check(ResolveLinkAddress(link, page) == link, "a resolved link stays as it is", link);

    const std::string picture = ResolvePictureAddress(stored, page);
    if (text::AsciiLower(stored.substr(0, 4)) == "http") {
        Check(picture == stored, "an absolute picture address is kept", picture);
    } else {
        Check(StartsWith(picture, root), "a relative picture is joined to the page's scheme",
              picture);
        Check(!text::Contains(picture, ".."), "a joined picture address holds no \"..\"", picture);
    }
    Check(ResolvePictureAddress(picture, page) == picture, "a resolved picture stays as it is",
          picture);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

// Page keys and the pages of a post, over addresses as pages write them.
void CheckPages(std::string_view page, std::string_view next) {
    using namespace vantrel::picking;
    const std::string key = PageKey(next);
    Check(PageKey(key) == key, "a page key is its own key", key);
    Check(SameSite(page, next) == SameSite(next, page), "one site either way round", next);
    const std::optional<int> number = PostPageNumber(page, next);
    if (number) {
        Check(*number >= 2 && *number <= 99999, "a further page's number is 2 or more", next);
        Check(SameSite(page, next), "a post's pages stay on its site", next);
    }
    Check(!PostPageNumber(page, page), "no page is its own further page", page);
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const vantrel::fuzz::CodePageScope scope(input.CodePage());
    const std::string_view page = input.Next();
    const std::string_view stored = input.Next();
    CheckSplitting(page);
    CheckSplitting(stored);
    CheckResolution(stored, page);
    CheckPages(page, stored);
    return 0;
}
