#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <map>
#include <mutex>

namespace vantrel::download {

// Shared by every run of one owner. Once set it stays set: delays end at once and fetches under
// way are abandoned through FetchOptions::cancel. A run tells the window what it did through
// Tell, so that once Cancel has returned no call to the window is under way or still to come,
// however many fetches were in flight when it came (the window may be going away).
class CancelSignal {
  public:
    void Cancel();
    bool Cancelled() const { return flag_.load(std::memory_order_acquire); }
    // Runs `call` unless cancelled; Cancel waits for a call under way. The calls must not wait
    // for the thread that cancels.
    template <class Call>
    bool Tell(Call&& call) const {
        std::lock_guard<std::recursive_mutex> lock(telling_);
        if (Cancelled()) return false;
        call();
        return true;
    }
    // Waits up to `duration`; false when cancelled before or during the wait.
    bool WaitFor(std::chrono::milliseconds duration);
    const std::atomic<bool>* Flag() const { return &flag_; }

    // `wake` is called when the cancel comes, for a waiter that cannot watch the flag (it waits
    // on a condition of its own); from then until it is removed again. Returns its key.
    int AddWaker(std::function<void()> wake);
    // Once this returns, the waker is not called and no call of it is under way.
    void RemoveWaker(int key);

  private:
    std::atomic<bool> flag_{false};
    mutable std::recursive_mutex telling_;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::mutex wakersMutex_;
    std::map<int, std::function<void()>> wakers_;
    int nextWaker_ = 0;
};

}  // namespace vantrel::download
