/*
 * Builds a request's "Cookie:" header, collects cookie text from a response's raw headers, and
 * passes each Set-Cookie line to InternetSetCookie. Both header routines split the raw headers on
 * "\r\n", skip lines that lack "Set-Cookie", and use TextBetween to cut out the parts they need.
 */
#include "http/cookies.h"

#include <algorithm>

#include "text/text.h"

namespace vantrel::http {

std::string TextBetween(std::string_view text, std::string_view left, std::string_view right) {
    if (right.empty()) {
        const std::size_t at = text::Find(text, left);
        return at == text::npos ? std::string() : std::string(text.substr(at + left.size()));
    }
    if (left.empty()) {
        const std::size_t at = text::Find(text, right);
        return at == text::npos ? std::string() : std::string(text.substr(0, at));
    }
    const std::size_t at = text::Find(text, left);
    if (at == text::npos) return {};
    // The right marker is searched only after the left one. For "a=1; b" with "=" and ";", rest is
    // "1; b", so the result is "1".
    const std::string_view rest = text.substr(at + left.size());
    const std::size_t end = text::Find(rest, right);
    return end == text::npos ? std::string() : std::string(rest.substr(0, end));
}

void AddRequestCookies(InternetHandle request, std::string_view cookies) {
    if (text::IsBlank(cookies)) return;
    HttpAddRequestHeaders(request, "Cookie: " + std::string(cookies) + "\r\n");
}

std::string CollectSetCookies(std::string_view rawHeaders) {
    if (!text::Contains(rawHeaders, "Set-Cookie:")) return {};
    std::string result;
    for (const std::string& line : text::SplitFields(rawHeaders, "\r\n")) {
        if (!text::Contains(line, "Set-Cookie")) continue;
        // A cookie without a value, or without any attribute after it, is not collected.
        if (TextBetween(line, "=", ";").empty()) continue;
        if (!result.empty()) result += "; ";
        result += text::Trim(TextBetween(line, "Set-Cookie:", ";"));
    }
    return result;
}

void StoreSetCookies(std::string_view rawHeaders, std::string_view host) {
    if (!text::Contains(rawHeaders, "Set-Cookie:")) return;
    const std::string address = "http://" + std::string(host);
    for (const std::string& line : text::SplitFields(rawHeaders, "\r\n")) {
        if (!text::Contains(line, "Set-Cookie")) continue;
        // The line is taken to begin with "Set-Cookie: ".
        const std::string_view rest =
            std::string_view(line).substr(std::min<std::size_t>(12, line.size()));
        const std::size_t eq = text::Find(rest, "=");
        // Without "=", the whole rest goes in as the value, with an empty name.
        if (eq == text::npos) {
            InternetSetCookie(address, {}, rest);
        } else {
            InternetSetCookie(address, rest.substr(0, eq), rest.substr(eq + 1));
        }
    }
}

}  // namespace vantrel::http
