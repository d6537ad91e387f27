/*
 * Compares and trims ASCII text byte by byte. EqualsIgnoreCase checks that the sizes match, then
 * reuses the prefix test.
 */
#include "text/ascii.h"

namespace vantrel::text {

namespace {

char FoldAscii(char c) {
    // Only bytes A-Z fold; every other byte, including those above 127, stays as it is.
    return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool StartsWithIgnoreCase(std::string_view s, std::string_view prefix) {
    if (s.size() < prefix.size()) return false;
    for (std::size_t i = 0; i < prefix.size(); ++i) {
        if (FoldAscii(s[i]) != FoldAscii(prefix[i])) return false;
    }
    return true;
}

bool EqualsIgnoreCase(std::string_view a, std::string_view b) {
    return a.size() == b.size() && StartsWithIgnoreCase(a, b);
}

std::string_view TrimAscii(std::string_view s, std::string_view blanks) {
    const std::size_t first = s.find_first_not_of(blanks);
    if (first == std::string_view::npos) return {};
    // A non-blank byte exists here, so the last one is found too: "  ab " gives first 2, last 3,
    // length 2.
    return s.substr(first, s.find_last_not_of(blanks) - first + 1);
}

}  // namespace vantrel::text
