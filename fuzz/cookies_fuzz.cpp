// The cookie steps: cutting text between markers, collecting the cookies a response sets, and
// storing "Set-Cookie" lines in the cookie store. Whatever a server sends, the store must only
// ever hold well-formed entries for the server's own host or a domain above it.
//
// Input: option byte (bit 0: GBK), then raw response headers, the host, an address, a cookie
// name and cookie data (value and attributes), separated by NULs.

#include <unistd.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <string_view>

#include "fuzz_input.h"
#include "http/cookies.h"
#include "http/internet.h"
#include "http/url.h"
#include "text/text.h"

namespace {

namespace text = vantrel::text;
using vantrel::fuzz::Check;

void CheckTextBetween(std::string_view s, std::string_view left, std::string_view right) {
    const std::string between = vantrel::http::TextBetween(s, left, right);
    if (between.empty()) return;
    // Plain byte searches: a marker that ends inside a double-byte character leaves the text
    // found starting on what the whole text reads as a trail byte.
    Check(s.find(std::string(left) + between) != std::string_view::npos,
          "the text found stands after the left marker", between);
    Check(s.find(between + std::string(right)) != std::string_view::npos,
          "the text found stands before the right marker", between);
    if (right.empty()) {
        Check(s.ends_with(between), "without a right marker the text runs to the end", between);
    }
    if (!right.empty()) {
        Check(!text::Contains(between, right), "the text ends at the first right marker", between);
    }
}

void CheckCollected(std::string_view rawHeaders) {
    const std::string cookies = vantrel::http::CollectSetCookies(rawHeaders);
    if (!text::Contains(rawHeaders, "Set-Cookie:")) {
        Check(cookies.empty(), "no Set-Cookie line, no cookies", cookies);
    }
    Check(!text::Contains(cookies, "\r\n"), "collected cookies stay on one line", cookies);
    // Attributes are cut off at the first ";", so every ";" left is a separator.
    for (std::size_t i = 0; i < cookies.size(); ++i) {
        if (cookies[i] == ';') {
            Check(i + 1 < cookies.size() && cookies[i + 1] == ' ',
                  "cookies are joined by \"; \" and hold no \";\"", cookies);
        }
    }
}

// Resets the store to an empty file of our own.
const std::string& FreshCookieFile() {
    static const std::string path = vantrel::fuzz::ScratchFolder() + "/cookies.txt";
    ::unlink(path.c_str());
    vantrel::http::SetCookieFilePath(path);
    return path;
}

// Every entry of the cookie file has the seven fields of its format and a domain that is the
// host itself or a domain above it.
void CheckStored(const std::string& file, std::string_view givenHost) {
    const std::string host = text::AsciiLower(givenHost, text::CodePage::Utf8);
    std::ifstream in(file, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        constexpr std::string_view kHttpOnly = "#HttpOnly_";
        std::string_view entry = line;
        if (entry.starts_with(kHttpOnly)) {
            entry.remove_prefix(kHttpOnly.size());
        } else if (entry.empty() || entry.front() == '#') {
            continue;
        }
        Check(std::count(entry.begin(), entry.end(), '\t') == 6, "a stored cookie has seven fields",
              line);
        // Host names compare with every ASCII letter byte folded, whatever the code page.
        std::string domain =
            text::AsciiLower(entry.substr(0, entry.find('\t')), text::CodePage::Utf8);
        if (domain.starts_with(".")) domain.erase(0, 1);
        const bool own = domain == host || (host.size() > domain.size() && host.ends_with(domain) &&
                                            host[host.size() - domain.size() - 1] == '.');
        Check(own, "a cookie is stored for its own host or a domain above it", line);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    vantrel::fuzz::Input input(data, size);
    const vantrel::fuzz::CodePageScope scope(input.CodePage());
    const std::string_view rawHeaders = input.Next();
    const std::string_view host = input.Next();
    const std::string_view address = input.Next();
    const std::string_view name = input.Next();
    const std::string_view cookieData = input.Next();

    CheckTextBetween(rawHeaders, host, name);
    CheckTextBetween(rawHeaders, "=", ";");
    CheckTextBetween(rawHeaders, {}, cookieData);
    CheckCollected(rawHeaders);

    const std::string& file = FreshCookieFile();
    vantrel::http::StoreSetCookies(rawHeaders, host);
    CheckStored(file, vantrel::http::UrlHost("http://" + std::string(host)));

    FreshCookieFile();
    vantrel::http::InternetSetCookie(address, name, cookieData);
    CheckStored(file, vantrel::http::UrlHost(address));
    return 0;
}
