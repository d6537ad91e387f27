/*
 * Tells whether a loaded page's network has been quiet long enough to capture, and how long to
 * wait before looking again.
 */
#include "app/core/page_settle.h"

#include <algorithm>
#include <chrono>

namespace vantrel::app {

bool IsPageSettled(const PageActivity& activity, std::int64_t nowMs, std::int64_t quietMs) {
    return activity.phase == LoadPhase::Loaded && nowMs - activity.lastRequestMs >= quietMs;
}

std::int64_t MsUntilSettleCheck(const PageActivity& activity, std::int64_t nowMs,
                                std::int64_t quietMs) {
    if (activity.phase != LoadPhase::Loaded) return kLoadCheckMs;
    // Example: last request at 1000, quiet 200, now 1150 gives 50 ms left; from 1200 on the floor
    // gives 1.
    return std::max<std::int64_t>(1, activity.lastRequestMs + quietMs - nowMs);
}

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vantrel::app
