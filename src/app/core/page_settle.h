#pragma once

// When a page that was just opened is ready to be captured, for the option "网页载入完即取": once
// it has finished loading and its network has been quiet for a short time (no new request), so
// that scripts that fill the page after the load have run. The page-open time stays the longest
// wait; a page that fails to load is captured when it is over, as without the option.

#include <cstdint>

namespace vantrel::app {

// No new request for this long counts as quiet. Scripts that fill a page after its load mostly
// start within a few frames or a timer of a tenth of a second, and their requests restart the
// quiet. Each page of a crawl also costs the capture's own 50 ms and its loading, so this is what
// keeps a crawl of 60 fast pages within 20 s.
inline constexpr std::int64_t kNetworkQuietMs = 200;
// While the page is still loading, how often the wait looks again.
inline constexpr std::int64_t kLoadCheckMs = 10;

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
    // The page's last request, when the page was asked for, or when its load ended: the latest.
    std::int64_t lastRequestMs = 0;
};

bool IsPageSettled(const PageActivity& activity, std::int64_t nowMs,
                   std::int64_t quietMs = kNetworkQuietMs);
// How long to wait before looking again at a page that is not settled yet: on a loaded page the
// rest of its quiet time (a request meanwhile only moves it on), else kLoadCheckMs. At least 1.
std::int64_t MsUntilSettleCheck(const PageActivity& activity, std::int64_t nowMs,
                                std::int64_t quietMs = kNetworkQuietMs);

// Milliseconds of the monotonic clock that PageActivity uses.
std::int64_t MonotonicMs();

}  // namespace vantrel::app
