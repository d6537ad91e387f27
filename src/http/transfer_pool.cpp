/*
 * Keeps one process-wide, mutex-guarded list of idle transfers, oldest at the front. Borrow takes
 * one out or makes a new one, Return appends it and drops the oldest past the limit, and
 * KeepIdleTransfers sets that limit within bounds.
 */
#include "http/transfer_pool.h"

#include <algorithm>
#include <iterator>

#include "http/internet.h"

namespace vantrel::http {

Transfer::~Transfer() {
    curl_easy_cleanup(easy);
    curl_multi_cleanup(multi);
}

TransferPool::TransferPool() : limit_(kIdleTransferPool) {}

TransferPool& TransferPool::Get() {
    static TransferPool* pool = new TransferPool;  // never destroyed, like the cookie store
    return *pool;
}

std::unique_ptr<Transfer> TransferPool::Borrow(bool cookies, const std::string& key) {
    {
        std::lock_guard lock(mutex_);
        // Prefer a transfer whose cache holds a connection to the same server.
        for (int pass = 0; pass < 2; ++pass) {
            for (auto it = idle_.rbegin(); it != idle_.rend(); ++it) {
                if ((*it)->cookies == cookies && (pass == 1 || (*it)->key == key)) {
                    auto transfer = std::move(*it);
                    // std::next(it).base() is the forward iterator to the element it points at.
                    idle_.erase(std::next(it).base());
                    return transfer;
                }
            }
        }
    }
    auto transfer = std::make_unique<Transfer>();
    transfer->multi = curl_multi_init();
    transfer->easy = curl_easy_init();
    transfer->cookies = cookies;
    // The new unique_ptr dies here, so ~Transfer cleans up whichever handle was made.
    if (transfer->multi == nullptr || transfer->easy == nullptr) return nullptr;
    return transfer;
}

void TransferPool::Return(std::unique_ptr<Transfer> transfer) {
    std::unique_ptr<Transfer> surplus;  // closed after the lock is let go
    std::lock_guard lock(mutex_);
    idle_.push_back(std::move(transfer));
    // At most one over, since each call adds one: with limit 4 and 4 idle, a fifth pushes out the
    // front.
    if (idle_.size() > limit_) {
        surplus = std::move(idle_.front());
        idle_.erase(idle_.begin());
    }
}

void TransferPool::SetIdleLimit(std::size_t limit) {
    std::vector<std::unique_ptr<Transfer>> surplus;  // closed after the lock is let go
    std::lock_guard lock(mutex_);
    limit_ = limit;
    while (idle_.size() > limit_) {
        surplus.push_back(std::move(idle_.front()));
        idle_.erase(idle_.begin());
    }
}

void KeepIdleTransfers(std::size_t count) {
    // A count below kIdleTransferPool or above kMostIdleTransfers becomes that bound.
    TransferPool::Get().SetIdleLimit(std::clamp(count, kIdleTransferPool, kMostIdleTransfers));
}

}  // namespace vantrel::http
