#pragma once

// When a page that was just opened is ready to be captured, for the option "网页载入完即取": once
// it has finished loading and its network has been quiet for a short time (no new request), so
// that scripts that fill the page after the load have run. The page-open time stays the longest
// wait; a page that fails to load is captured when it is over, as without the option.

#include <cstdint>

namespace vantrel::app {

// No new request for this long counts as quiet.
inline constexpr std::int64_t kNetworkQuietMs = 300;

enum class LoadPhase {
    None,       // nothing asked for yet
    Requested,  // a page was asked for; its load has not started
    Loading,
    Loaded,  // the last load finished with a page
    Failed,  // the last load failed or was stopped
};

// What a browser knows of its page's loading. Times are milliseconds of a monotonic clock.
struct PageActivity {
    LoadPhase phase = LoadPhase::None;
    std::int64_t lastRequestMs = 0;  // the page's last request, or when the page was asked for
};

bool IsPageSettled(const PageActivity& activity, std::int64_t nowMs,
                   std::int64_t quietMs = kNetworkQuietMs);

// Milliseconds of the monotonic clock that PageActivity uses.
std::int64_t MonotonicMs();

}  // namespace vantrel::app
