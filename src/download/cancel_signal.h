#pragma once

#include <atomic>
#include <functional>
#include <map>
#include <mutex>

namespace vantrel::download {

// Shared by every run of one owner. Once set it stays set: the runs' walks look at once (their
// wakers), and fetches under way end through FetchOptions::cancel, the engine woken for them. A
// run tells the window what it did through Tell, so that once Cancel has returned no call to the
// window is under way or still to come, however many fetches were in flight when it came (the
// window may be going away).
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
    const std::atomic<bool>* Flag() const { return &flag_; }

    // `wake` is called when the cancel comes, for a waiter that cannot watch the flag (it waits
    // on a condition of its own); from then until it is removed again. Returns its key.
    int AddWaker(std::function<void()> wake);
    // Once this returns, the waker is not called and no call of it is under way.
    void RemoveWaker(int key);

  private:
    std::atomic<bool> flag_{false};
    mutable std::recursive_mutex telling_;
    std::mutex wakersMutex_;
    std::map<int, std::function<void()>> wakers_;
    int nextWaker_ = 0;
};

}  // namespace vantrel::download
