#include "picking/post_pages.h"

#include <algorithm>
#include <string>
#include <vector>

#include "picking/page_address.h"
#include "text/text.h"

namespace vantrel::picking {

namespace {

bool IsDigit(char c) {
    return c >= '0' && c <= '9';
}

// A run of 1 to 5 digits, without a leading 0, as a number of 2 or more; nullopt otherwise.
std::optional<int> PageNumberText(std::string_view digits) {
    if (digits.empty() || digits.size() > 5 || digits[0] == '0') return std::nullopt;
    int n = 0;
    for (const char c : digits) {
        if (!IsDigit(c)) return std::nullopt;
        n = n * 10 + (c - '0');
    }
    return n >= 2 ? std::optional<int>(n) : std::nullopt;
}

struct Parts {
    std::string path;   // from the first "/" after the host; "/" when there is none
    std::string query;  // the parameters as PageKey orders them, without "?"
};

Parts Split(std::string_view address) {
    const std::string key = PageKey(address);
    Parts parts;
    const std::size_t scheme = key.find("://");
    const std::size_t hostStart = scheme == std::string::npos ? 0 : scheme + 3;
    const std::size_t mark = key.find('?');
    const std::string beforeQuery = key.substr(0, mark);
    const std::size_t slash = beforeQuery.find('/', hostStart);
    parts.path = slash == std::string::npos ? "/" : beforeQuery.substr(slash);
    if (mark != std::string::npos) parts.query = key.substr(mark + 1);
    return parts;
}

std::vector<std::string> Parameters(const std::string& query) {
    std::vector<std::string> out;
    std::size_t from = 0;
    while (from <= query.size() && !query.empty()) {
        const std::size_t amp = query.find('&', from);
        out.push_back(
            query.substr(from, amp == std::string::npos ? std::string::npos : amp - from));
        if (amp == std::string::npos) break;
        from = amp + 1;
    }
    return out;
}

bool IsPageParameter(std::string_view name) {
    const std::string lower = text::AsciiLower(name, text::CodePage::Utf8);
    for (const char* n : {"page", "p", "pg", "paged", "pn", "pageno", "pagenum", "part"}) {
        if (lower == n) return true;
    }
    return false;
}

// The page parameter that `address` adds to, or changes in, `post`; its number.
std::optional<int> ByParameter(const Parts& post, const Parts& address) {
    if (post.path != address.path) return std::nullopt;
    std::vector<std::string> before = Parameters(post.query);
    std::vector<std::string> after = Parameters(address.query);
    std::optional<int> number;
    std::string name;
    for (auto it = after.begin(); it != after.end(); ++it) {
        const std::size_t eq = it->find('=');
        if (eq == std::string::npos || !IsPageParameter(std::string_view(*it).substr(0, eq))) {
            continue;
        }
        number = PageNumberText(std::string_view(*it).substr(eq + 1));
        if (!number) return std::nullopt;
        name = it->substr(0, eq);
        after.erase(it);
        break;
    }
    if (!number) return std::nullopt;
    // The post's own first page may name its page 1; it never names the same page.
    for (auto it = before.begin(); it != before.end(); ++it) {
        if (it->rfind(name + "=", 0) == 0) {
            if (it->substr(name.size() + 1) == std::to_string(*number)) return std::nullopt;
            before.erase(it);
            break;
        }
    }
    return before == after ? number : std::nullopt;
}

// A path's last segment's extension (".html"), if the segment has one.
std::string_view Extension(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) {
        return {};
    }
    const std::string_view ext = path.substr(dot);
    return ext.size() <= 7 ? ext : std::string_view();
}

// The page number of a path that continues the post's path: stem, separator, number, then the
// post's extension or nothing (or "/").
std::optional<int> ByPath(const Parts& post, const Parts& address) {
    if (post.query != address.query) return std::nullopt;
    std::string_view stem = post.path;
    const std::string_view ext = Extension(stem);
    stem.remove_suffix(ext.size());
    while (stem.size() > 1 && stem.back() == '/') stem.remove_suffix(1);
    if (stem.size() <= 1) return std::nullopt;  // the site's root is no post
    std::string_view rest = address.path;
    if (rest.substr(0, stem.size()) != stem) return std::nullopt;
    rest.remove_prefix(stem.size());
    // The tail after the number: the post's own extension, or none.
    if (!ext.empty() && rest.size() > ext.size() && rest.substr(rest.size() - ext.size()) == ext) {
        rest.remove_suffix(ext.size());
    } else if (!rest.empty() && rest.back() == '/') {
        rest.remove_suffix(1);
    }
    for (const std::string_view separator : {"/page/", "/p/", "_", "-", "/"}) {
        if (rest.substr(0, separator.size()) == separator) {
            return PageNumberText(rest.substr(separator.size()));
        }
    }
    return std::nullopt;
}

}  // namespace

std::optional<int> PostPageNumber(std::string_view post, std::string_view address) {
    if (!SameSite(post, address)) return std::nullopt;
    const Parts a = Split(post);
    const Parts b = Split(address);
    if (const std::optional<int> n = ByParameter(a, b)) return n;
    return ByPath(a, b);
}

bool LeadsOutOfPost(std::string_view post, std::string_view address) {
    if (!SameSite(post, address)) return true;
    const Parts a = Split(post);
    const Parts b = Split(address);
    if (ByParameter(a, b) || ByPath(a, b)) return false;  // one of the post's further pages
    if (a.path != b.path) return true;
    // The same path: parameters may be added, but one of the post's own (its id) that changes
    // or goes names another post. Its page number may change.
    const std::vector<std::string> after = Parameters(b.query);
    for (const std::string& parameter : Parameters(a.query)) {
        const std::string name = parameter.substr(0, parameter.find('='));
        if (IsPageParameter(name)) continue;
        if (std::find(after.begin(), after.end(), parameter) == after.end()) return true;
    }
    return false;
}

}  // namespace vantrel::picking
