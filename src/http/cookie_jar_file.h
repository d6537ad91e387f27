#pragma once

// One cookie as the cookie store lists it and the cookie file keeps it: a line of the Netscape
// cookie file format (domain, subdomains flag, path, secure flag, expiry, name, value, separated
// by tabs; "#HttpOnly_" before the domain of a cookie that scripts may not read), and the text of
// the whole file.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::http {

struct JarCookie {
    std::string domain;              // lower case, without a leading dot
    bool includeSubdomains = false;  // a domain cookie; otherwise the host's alone
    std::string path = "/";
    bool secure = false;
    bool httpOnly = false;
    long long expires = 0;  // seconds since 1970; 0 for a session cookie
    std::string name;
    std::string value;

    bool operator==(const JarCookie&) const = default;
};

// What tells one cookie from another: a cookie with the same key replaces the older one.
struct JarCookieKey {
    std::string domain;
    bool includeSubdomains = false;
    std::string path;
    std::string name;

    auto operator<=>(const JarCookieKey&) const = default;
};
JarCookieKey KeyOf(const JarCookie& cookie);

// Nothing for a comment, an empty line or a line with fewer than seven fields.
std::optional<JarCookie> ParseJarLine(std::string_view line);
// The line without its end; a domain cookie's domain gets its leading dot.
std::string JarLine(const JarCookie& cookie);

// An expired cookie is gone; a session cookie never expires by the clock.
bool IsExpired(const JarCookie& cookie, long long now);

// The whole cookie file for these lines of the store: a header, then every line that still
// holds a cookie at `now`, each ending in "\n". Lines that are no cookie are left out.
std::string CookieFileText(const std::vector<std::string>& storeLines, long long now);

}  // namespace vantrel::http
