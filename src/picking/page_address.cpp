/*
 * Turns addresses into keys for comparing them. PageKey gives the key under which a visited page
 * is remembered, and SameSite compares the hosts of two addresses through SiteOf. Both work on the
 * text alone, splitting only at the scheme prefix, "#", "?", "&" and "=", and neither keeps any
 * state between calls.
 */
#include "picking/page_address.h"

#include <algorithm>
#include <vector>

#include "text/text.h"

namespace vantrel::picking {

namespace {

// "scheme://host" in lower case, port included, "www." cut; empty for no web address.
std::string SiteOf(std::string_view address) {
    const std::string lower = text::AsciiLower(address, text::CodePage::Utf8);
    std::size_t start = 0;
    if (lower.rfind("http://", 0) == 0) {
        start = 7;
    } else if (lower.rfind("https://", 0) == 0) {
        start = 8;
    } else {
        return {};
    }
    std::size_t end = lower.find_first_of("/?#", start);
    if (end == std::string::npos) end = lower.size();
    std::string host = lower.substr(start, end - start);
    if (const std::size_t at = host.rfind('@'); at != std::string::npos) host.erase(0, at + 1);
    if (host.rfind("www.", 0) == 0) host.erase(0, 4);
    return host.empty() ? std::string() : host;
}

// Query parameters that only tell where a visitor came from.
bool IsTrackingParameter(std::string_view name) {
    const std::string lower = text::AsciiLower(name, text::CodePage::Utf8);
    if (lower.rfind("utm_", 0) == 0) return true;
    static constexpr std::string_view kNames[] = {"spm",    "fbclid", "gclid",  "yclid", "msclkid",
                                                  "mc_cid", "mc_eid", "_hsenc", "_hsmi", "igshid"};
    return std::find(std::begin(kNames), std::end(kNames), lower) != std::end(kNames);
}

std::string_view ParameterName(std::string_view parameter) {
    return parameter.substr(0, parameter.find('='));
}

}  // namespace

std::string PageKey(std::string_view address) {
    address = address.substr(0, address.find('#'));
    const std::size_t mark = address.find('?');
    if (mark == std::string_view::npos) return std::string(address);
    std::vector<std::string_view> parameters;
    std::string_view query = address.substr(mark + 1);
    for (;;) {
        const std::size_t amp = query.find('&');
        const std::string_view parameter = query.substr(0, amp);
        // Empty pieces from "&&" or a trailing "&" are dropped, and tracking names are matched
        // without regard to case.
        if (!parameter.empty() && !IsTrackingParameter(ParameterName(parameter))) {
            parameters.push_back(parameter);
        }
        if (amp == std::string_view::npos) break;
        query.remove_prefix(amp + 1);
    }
    // Links of one site write the same parameters in differing orders.
    std::stable_sort(
        parameters.begin(), parameters.end(),
        [](std::string_view x, std::string_view y) { return ParameterName(x) < ParameterName(y); });
    // The sort compares names only and is stable, so repeated names keep their order. Example:
    // "p?utm_source=x&b=2&a=1#top" becomes "p?a=1&b=2"; when every parameter is dropped the key
    // has no "?".
    std::string key(address.substr(0, mark));
    for (std::size_t i = 0; i < parameters.size(); ++i) {
        key += i == 0 ? '?' : '&';
        key += parameters[i];
    }
    return key;
}

bool SameSite(std::string_view start, std::string_view next) {
    const std::string site = SiteOf(next);
    // An address that is not http or https gives an empty site, so it is never followed, and
    // nothing is followed from a start that is not one.
    return !site.empty() && site == SiteOf(start);
}

}  // namespace vantrel::picking
