/*
 * Reads and writes single lines of the Netscape cookie file format, and builds the whole file's
 * text. ParseJarLine removes the line ending and the HttpOnly marker, splits off six tab-ended
 * fields, and takes the rest as the value. The domain is lower-cased and loses any leading dot.
 * JarLine writes the fields back in the same order, adding the dot only for a domain cookie.
 * CookieFileText passes every store line through ParseJarLine and then JarLine, so comments,
 * malformed lines and expired cookies are all dropped.
 */
#include "http/cookie_jar_file.h"

#include <charconv>

#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::http {

namespace {

constexpr std::string_view kHttpOnlyPrefix = "#HttpOnly_";
constexpr std::string_view kFileHeader =
    "# Netscape HTTP Cookie File\n"
    "# Written by Vantrel. Cookies are credentials: keep this file to yourself.\n\n";

bool IsTrue(std::string_view field) {
    // Any other text, "1" or an empty field included, reads as false.
    return text::EqualsIgnoreCase(field, "TRUE");
}

}  // namespace

JarCookieKey KeyOf(const JarCookie& cookie) {
    return {cookie.domain, cookie.includeSubdomains, cookie.path, cookie.name};
}

std::optional<JarCookie> ParseJarLine(std::string_view line) {
    // The "\n" goes before the "\r", so a line ending in "\r\n" loses both.
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    JarCookie cookie;
    // This test must come before the comment test, because the prefix itself starts with '#'.
    if (line.substr(0, kHttpOnlyPrefix.size()) == kHttpOnlyPrefix) {
        cookie.httpOnly = true;
        line.remove_prefix(kHttpOnlyPrefix.size());
    }
    if (line.empty() || line.front() == '#') return std::nullopt;

    std::string_view fields[7];
    for (int i = 0; i < 6; ++i) {
        const std::size_t tab = line.find('\t');
        if (tab == std::string_view::npos) return std::nullopt;
        fields[i] = line.substr(0, tab);
        line.remove_prefix(tab + 1);
    }
    // The value is the rest: it may not hold a tab, but an empty one is a value all the same.
    fields[6] = line;

    std::string_view domain = fields[0];
    // Only the subdomains field sets includeSubdomains; the dot is merely dropped here.
    if (!domain.empty() && domain.front() == '.') domain.remove_prefix(1);
    if (domain.empty() || fields[5].empty()) return std::nullopt;
    cookie.domain = text::AsciiLower(domain, text::CodePage::Utf8);
    cookie.includeSubdomains = IsTrue(fields[1]);
    cookie.path = fields[2].empty() ? "/" : std::string(fields[2]);
    cookie.secure = IsTrue(fields[3]);
    const std::string_view expires = fields[4];
    const auto [end, error] =
        std::from_chars(expires.data(), expires.data() + expires.size(), cookie.expires);
    // The expiry must be a whole, non-negative decimal that fits, so "12x", "-5" or an overflowing
    // value rejects the line.
    if (error != std::errc() || end != expires.data() + expires.size() || cookie.expires < 0) {
        return std::nullopt;
    }
    cookie.name = fields[5];
    cookie.value = fields[6];
    return cookie;
}

std::string JarLine(const JarCookie& cookie) {
    std::string line;
    if (cookie.httpOnly) line += kHttpOnlyPrefix;
    // For example, a domain cookie for example.com is written as ".example.com\tTRUE\t/\t...".
    if (cookie.includeSubdomains) line += '.';
    line += cookie.domain;
    line += cookie.includeSubdomains ? "\tTRUE\t" : "\tFALSE\t";
    line += cookie.path.empty() ? "/" : cookie.path;
    line += cookie.secure ? "\tTRUE\t" : "\tFALSE\t";
    line += std::to_string(cookie.expires);
    line += '\t';
    line += cookie.name;
    line += '\t';
    line += cookie.value;
    return line;
}

bool IsExpired(const JarCookie& cookie, long long now) {
    // A cookie is expired once its expiry is at or before now: expires 100 at now 100 is already
    // gone.
    return cookie.expires != 0 && cookie.expires <= now;
}

std::string CookieFileText(const std::vector<std::string>& storeLines, long long now) {
    std::string out(kFileHeader);
    for (const std::string& line : storeLines) {
        const std::optional<JarCookie> cookie = ParseJarLine(line);
        if (!cookie || IsExpired(*cookie, now)) continue;
        out += JarLine(*cookie);
        out += '\n';
    }
    return out;
}

}  // namespace vantrel::http
