#include "http/cookie_line.h"

#include <curl/curl.h>

#include <algorithm>
#include <limits>

#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::http {

namespace {

// The part of `rest` before its first ";", which is taken off `rest` with the ";".
std::string_view TakeUpToSemicolon(std::string_view& rest) {
    const std::string_view part = rest.substr(0, rest.find(';'));
    rest = part.size() < rest.size() ? rest.substr(part.size() + 1) : std::string_view{};
    return part;
}

// A site may only set cookies for itself or a domain above it.
bool IsHostOrAbove(std::string_view host, std::string_view domain) {
    return domain == host ||
           (host.size() > domain.size() &&
            host.compare(host.size() - domain.size(), domain.size(), domain) == 0 &&
            host[host.size() - domain.size() - 1] == '.');
}

}  // namespace

std::optional<std::string> CookieFileLine(std::string_view givenHost, std::string_view name,
                                          std::string_view data, long long now) {
    // The cookie file drops a domain's leading dot and blanks and cannot hold an empty domain
    // (reading it back shifts every field); no host name has a blank or control character.
    const auto unfit = [](char c) { return static_cast<unsigned char>(c) <= ' ' || c == 0x7F; };
    if (givenHost.empty() || givenHost.front() == '.' ||
        std::any_of(givenHost.begin(), givenHost.end(), unfit)) {
        return std::nullopt;
    }
    // Host names compare as the name system and the cookie store compare them: every ASCII
    // letter byte folded, also one that the code page reads as the second byte of a character.
    // Folded only as the code page reads it, a host such as "\xD5F" (GBK) would keep its "F",
    // and its own Domain attribute, folded byte by byte, would be refused.
    const std::string host = text::AsciiLower(givenHost, text::CodePage::Utf8);
    std::string cookieName(name);
    std::string_view rest = data;
    std::string_view value = TakeUpToSemicolon(rest);
    if (cookieName.empty()) {
        std::size_t eq = value.find('=');
        if (eq != std::string_view::npos) {
            cookieName = text::TrimAscii(value.substr(0, eq));
            value.remove_prefix(eq + 1);
        }
    }
    std::string domain(host);
    bool includeSubdomains = false;
    std::string path = "/";
    bool secure = false;
    long long expires = 0;  // a session cookie
    bool hasMaxAge = false;
    while (!rest.empty()) {
        const std::string_view attribute = text::TrimAscii(TakeUpToSemicolon(rest));
        std::size_t eq = attribute.find('=');
        std::string_view key = text::TrimAscii(attribute.substr(0, eq));
        std::string_view val = eq == std::string_view::npos
                                   ? std::string_view{}
                                   : text::TrimAscii(attribute.substr(eq + 1));
        if (text::EqualsIgnoreCase(key, "domain") && !val.empty()) {
            std::string wanted = text::AsciiLower(val, text::CodePage::Utf8);
            if (wanted.front() == '.') wanted.erase(0, 1);
            if (wanted.empty() || wanted.front() == '.') return std::nullopt;
            if (!IsHostOrAbove(host, wanted)) return std::nullopt;
            domain = "." + wanted;
            includeSubdomains = true;
        } else if (text::EqualsIgnoreCase(key, "path") && !val.empty() && val.front() == '/') {
            path = val;
        } else if (text::EqualsIgnoreCase(key, "max-age")) {
            const long long seconds = text::LeadingInteger(val, text::CodePage::Utf8);
            // The server's number may be as large as it likes: the expiry saturates.
            constexpr long long kLatest = std::numeric_limits<long long>::max();
            expires = seconds <= 0 ? 1 : seconds > kLatest - now ? kLatest : now + seconds;
            hasMaxAge = true;
        } else if (text::EqualsIgnoreCase(key, "expires") && !hasMaxAge) {
            time_t when = curl_getdate(std::string(val).c_str(), nullptr);
            if (when > 0) expires = when;
        } else if (text::EqualsIgnoreCase(key, "secure")) {
            secure = true;
        }
    }
    std::string line = domain + "\t" + (includeSubdomains ? "TRUE" : "FALSE") + "\t" + path + "\t" +
                       (secure ? "TRUE" : "FALSE") + "\t" + std::to_string(expires) + "\t" +
                       cookieName + "\t" + std::string(value);
    if (cookieName.empty() || line.find_first_of("\r\n") != std::string::npos ||
        std::count(line.begin(), line.end(), '\t') != 6) {
        return std::nullopt;
    }
    return line;
}

}  // namespace vantrel::http
