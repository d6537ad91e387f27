#include "download/retry.h"

#include <algorithm>
#include <charconv>
#include <ctime>

#include "download/response_block.h"
#include "http/http_date.h"
#include "text/ascii.h"

namespace vantrel::download {

bool IsWorthRetrying(int status, bool responded) {
    if (!responded) return true;
    if (status >= 200 && status <= 299) return true;  // a body cut short
    // Asked to slow down, or a time-out on the way: worth another try. Other client errors
    // (404, 410, 403 ...) answer the same every time.
    if (status == 408 || status == 425 || status == 429) return true;
    return status >= 500;
}

std::optional<long long> RetryAfterSeconds(std::string_view raw,
                                           std::chrono::system_clock::time_point now) {
    std::optional<long long> found;
    for (const std::string_view line : LastResponseBlock(raw).headerLines) {
        if (text::StartsWithIgnoreCase(line, "retry-after:")) {
            const std::string_view value = text::TrimAscii(line.substr(12));
            long long seconds = 0;
            const auto [parsedEnd, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            if (error == std::errc::result_out_of_range) {
                found = kLongestRetryWait.count();
            } else if (error == std::errc() && parsedEnd == value.data() + value.size() &&
                       seconds >= 0) {
                found = seconds;
            } else if (const std::optional<std::time_t> date = http::ParseHttpDate(value)) {
                // The time until then, rounded up: a date has whole seconds, and a try a moment
                // before it comes too early. A date gone by asks for no wait.
                const auto left = std::chrono::system_clock::from_time_t(*date) - now;
                const auto up = std::chrono::ceil<std::chrono::seconds>(left).count();
                found = std::clamp<long long>(up, 0, kLongestRetryWait.count());
            }
        }
    }
    return found;
}

std::chrono::milliseconds RetryWait(int retry, int status, std::string_view rawHeaders,
                                    std::chrono::milliseconds unit) {
    const std::chrono::milliseconds longest = kLongestRetryWait;
    const int doublings = std::clamp(retry - 1, 0, 20);
    std::chrono::milliseconds wait =
        std::min(longest, std::chrono::milliseconds(unit.count() * (1LL << doublings)));
    if (status == 429 || status == 503) {
        if (const std::optional<long long> asked = RetryAfterSeconds(rawHeaders)) {
            const std::chrono::milliseconds requested =
                std::chrono::seconds(std::min<long long>(*asked, kLongestRetryWait.count()));
            wait = std::max(wait, requested);
        }
    }
    return wait;
}

}  // namespace vantrel::download
