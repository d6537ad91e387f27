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
    // The date asked for and the server's own time, as parsed; -1 when not given.
    std::time_t until = -1;
    std::time_t serverNow = -1;
    for (const std::string_view line : LastResponseBlock(raw).headerLines) {
        if (text::StartsWithIgnoreCase(line, "retry-after:")) {
            const std::string_view value = text::TrimAscii(line.substr(12));
            long long seconds = 0;
            const auto [parsedEnd, error] =
                std::from_chars(value.data(), value.data() + value.size(), seconds);
            until = -1;
            found.reset();
            if (error == std::errc::result_out_of_range) {
                found = kLongestRetryWait.count();
            } else if (error == std::errc() && parsedEnd == value.data() + value.size() &&
                       seconds >= 0) {
                found = seconds;
            } else {
                until = http::ParseHttpDate(value).value_or(-1);
            }
        } else if (text::StartsWithIgnoreCase(line, "date:")) {
            serverNow = http::ParseHttpDate(text::TrimAscii(line.substr(5))).value_or(-1);
        }
    }
    if (until != -1) {
        // The time until then, by the server's own clock when it tells it (the two clocks may
        // differ by minutes), rounded up: a date has whole seconds, and a try a moment before it
        // comes too early. A date gone by asks for no wait.
        const auto left = serverNow != -1 ? std::chrono::seconds(until - serverNow)
                                          : std::chrono::system_clock::from_time_t(until) - now;
        const auto up = std::chrono::ceil<std::chrono::seconds>(left).count();
        found = std::clamp<long long>(up, 0, kLongestRetryWait.count());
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
