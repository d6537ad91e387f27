#pragma once

namespace vantrel::app {

// Waits at least `ms` milliseconds while the calling thread goes on processing its events, so the
// window stays usable and web view events arrive meanwhile. Returns at once for 0 or less.
void ResponsiveWait(int ms);

}  // namespace vantrel::app
