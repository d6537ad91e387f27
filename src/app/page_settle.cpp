/*
 * Decides from load phase and last-request time whether a page may be captured.
 */
#include "app/page_settle.h"

#include <chrono>

namespace vantrel::app {

// With quiet 300 and last request at 1000, now 1299 is not settled and 1300 is.
bool IsPageSettled(const PageActivity& activity, std::int64_t nowMs, std::int64_t quietMs) {
    return activity.phase == LoadPhase::Loaded && nowMs - activity.lastRequestMs >= quietMs;
}

std::int64_t MonotonicMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

}  // namespace vantrel::app
