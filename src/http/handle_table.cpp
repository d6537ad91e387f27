#include "http/handle_table.h"

namespace vantrel::http {

bool RequestFlow::Cancel() {
    std::lock_guard lock(mutex);
    if (cancel.load() || done) return false;
    cancel.store(true, std::memory_order_release);
    changed.notify_all();
    return true;
}

HandleTable& HandleTable::Get() {
    static HandleTable* table = new HandleTable;
    return *table;
}

InternetHandle HandleTable::Add(std::unique_ptr<HandleState> handle) {
    std::lock_guard lock(mutex_);
    do {
        ++next_;
    } while (next_ == 0 || handles_.count(next_) != 0);
    handles_.emplace(next_, std::move(handle));
    return next_;
}

HandleState* HandleTable::Acquire(InternetHandle id, HandleKind kind) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(id);
    if (it == handles_.end() || it->second->closed || it->second->kind != kind) return nullptr;
    ++it->second->inUse;
    return it->second.get();
}

void HandleTable::Release(InternetHandle id) {
    std::unique_ptr<HandleState> gone;  // freed after the lock is let go
    std::lock_guard lock(mutex_);
    auto it = handles_.find(id);
    if (it == handles_.end()) return;
    if (--it->second->inUse == 0 && it->second->closed) {
        gone = std::move(it->second);
        handles_.erase(it);
    }
}

bool HandleTable::Attach(HandleState& handle, std::shared_ptr<RequestFlow> flow) {
    std::lock_guard lock(mutex_);
    if (handle.cancelled) return false;
    handle.flow = std::move(flow);
    return true;
}

bool HandleTable::Cancel(InternetHandle id) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(id);
    if (it == handles_.end()) return false;
    CancelLocked(*it->second);
    return true;
}

bool HandleTable::Close(InternetHandle id) {
    std::unique_ptr<HandleState> gone;  // freed after the lock is let go
    std::lock_guard lock(mutex_);
    auto it = handles_.find(id);
    if (it == handles_.end() || it->second->closed) return false;
    it->second->closed = true;
    // A transfer still under way ends; a finished one left its connection for the next.
    CancelLocked(*it->second);
    // A thread still inside a call on this handle frees it on its way out (Release).
    if (it->second->inUse == 0) {
        gone = std::move(it->second);
        handles_.erase(it);
    }
    return true;
}

std::size_t HandleTable::Count() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

void HandleTable::CancelLocked(HandleState& handle) {
    handle.cancelled = true;
    if (handle.flow && handle.flow->Cancel()) WakeEngine();
}

}  // namespace vantrel::http
