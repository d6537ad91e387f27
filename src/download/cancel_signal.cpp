#include "download/cancel_signal.h"

#include "http/engine.h"

namespace vantrel::download {

void CancelSignal::Cancel() {
    {
        std::lock_guard<std::recursive_mutex> telling(telling_);
        flag_.store(true, std::memory_order_release);
    }
    {
        std::lock_guard lock(wakersMutex_);
        for (auto& [key, wake] : wakers_) wake();
    }
    // Transfers under way end now, not when curl next looks at them.
    http::WakeEngine();
}

int CancelSignal::AddWaker(std::function<void()> wake) {
    std::lock_guard lock(wakersMutex_);
    wakers_.emplace(++nextWaker_, std::move(wake));
    return nextWaker_;
}

void CancelSignal::RemoveWaker(int key) {
    std::lock_guard lock(wakersMutex_);
    wakers_.erase(key);
}

}  // namespace vantrel::download
