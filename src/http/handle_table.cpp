#include "http/handle_table.h"

#include "http/cookie_store.h"

namespace vantrel::http {

namespace {

void Destroy(std::unique_ptr<HandleState> handle) {
    if (handle->transfer) {
        Transfer* transfer = handle->transfer.get();
        // Removing an unfinished transfer closes its connection; a finished one stays cached.
        if (handle->started) curl_multi_remove_handle(transfer->multi, transfer->easy);
        // Nothing of this request may stay attached to a transfer that goes back to the pool.
        // The list of cookie file names is freed first: a reset drops it without freeing it.
        curl_easy_setopt(transfer->easy, CURLOPT_COOKIEFILE, nullptr);
        curl_easy_reset(transfer->easy);
        const bool keepsCookies = transfer->cookies;
        TransferPool::Get().Return(std::move(handle->transfer));
        if (handle->sawSetCookie && keepsCookies) CookieStore::Get().Flush();
    }
    curl_slist_free_all(handle->headerList);
}

}  // namespace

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
    std::unique_ptr<HandleState> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(id);
        if (it == handles_.end()) return;
        if (--it->second->inUse == 0 && it->second->closed) {
            gone = std::move(it->second);
            handles_.erase(it);
        }
    }
    if (gone) Destroy(std::move(gone));
}

void HandleTable::SetWakeTarget(HandleState* handle, CURLM* multi) {
    std::lock_guard lock(mutex_);
    handle->wakeTarget = multi;
}

bool HandleTable::Cancel(InternetHandle id) {
    std::lock_guard lock(mutex_);
    auto it = handles_.find(id);
    if (it == handles_.end()) return false;
    CancelLocked(*it->second);
    return true;
}

bool HandleTable::Close(InternetHandle id) {
    std::unique_ptr<HandleState> gone;
    {
        std::lock_guard lock(mutex_);
        auto it = handles_.find(id);
        if (it == handles_.end() || it->second->closed) return false;
        it->second->closed = true;
        CancelLocked(*it->second);
        if (it->second->inUse == 0) {
            gone = std::move(it->second);
            handles_.erase(it);
        }
    }
    // A thread still inside a call on this handle frees it on its way out (Release).
    if (gone) Destroy(std::move(gone));
    return true;
}

std::size_t HandleTable::Count() {
    std::lock_guard lock(mutex_);
    return handles_.size();
}

// The multi handle cannot go away meanwhile: it is freed only after the handle has left the
// table, which needs this lock.
void HandleTable::CancelLocked(HandleState& handle) {
    handle.cancelled = true;
    // Only a thread inside a call can be blocked; a wake-up for nobody would only cut the next
    // request's first wait short.
    if (handle.wakeTarget != nullptr && handle.inUse > 0) curl_multi_wakeup(handle.wakeTarget);
}

}  // namespace vantrel::http
