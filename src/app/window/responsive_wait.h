#pragma once

#include <QtGlobal>
#include <vector>

class QEventLoop;

namespace vantrel::app {

// Waits at least `ms` milliseconds while the calling thread goes on processing its events, so the
// window stays usable and web view events arrive meanwhile. Returns at once for 0 or less.
void ResponsiveWait(int ms);

// Responsive waits that a window can end early when it closes: once EndAll() has run, every wait
// under way returns at once and every later one returns without waiting. GUI thread only.
class WaitGroup {
  public:
    // False when the group was ended before or during the wait.
    bool Wait(qint64 ms);
    // Handles the events that are pending now; false once the group is ended.
    bool ProcessPendingEvents();
    void EndAll();
    bool Ended() const { return ended_; }

  private:
    bool ended_ = false;
    // The loops of the waits under way; nested waits stack up here.
    std::vector<QEventLoop*> loops_;
};

}  // namespace vantrel::app
