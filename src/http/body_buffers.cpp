/*
 * Keeps one process-wide pool of large string buffers behind a single mutex, so that a response
 * body can reuse memory whose pages are already in place. TakeBodyBuffer hands out the smallest
 * idle buffer that fits. GiveBackBodyBuffer clears a buffer and keeps it, first evicting the
 * smallest idle ones until the total fits kIdleBodyBytes. ReleaseIdleBodyBuffers empties the pool,
 * and `bytes` always equals the summed capacity of `buffers`.
 */
#include "http/body_buffers.h"

#include <mutex>
#include <utility>
#include <vector>

namespace vantrel::http {

namespace {

struct Idle {
    std::mutex mutex;
    std::vector<std::string> buffers;
    std::size_t bytes = 0;
};

Idle& IdleBuffers() {
    static Idle* idle = new Idle;  // never destroyed: request threads may outlive main
    return *idle;
}

}  // namespace

std::string TakeBodyBuffer(std::size_t bytes) {
    std::string taken;
    if (bytes >= kPooledBodyBytes) {
        Idle& idle = IdleBuffers();
        std::lock_guard lock(idle.mutex);
        // A value of size() means no fit has been found yet. For example, with idle capacities of
        // 2, 8 and 4 MiB and a request for 3 MiB, the 4 MiB buffer is taken.
        std::size_t best = idle.buffers.size();
        for (std::size_t i = 0; i < idle.buffers.size(); ++i) {
            const std::size_t capacity = idle.buffers[i].capacity();
            if (capacity >= bytes &&
                (best == idle.buffers.size() || capacity < idle.buffers[best].capacity())) {
                best = i;
            }
        }
        if (best != idle.buffers.size()) {
            taken = std::move(idle.buffers[best]);
            idle.buffers.erase(idle.buffers.begin() + static_cast<std::ptrdiff_t>(best));
            // The moved string keeps its allocation, so this subtracts exactly the capacity that
            // was added when the buffer was given back.
            idle.bytes -= taken.capacity();
        }
    }
    // After a miss this allocates a new buffer; after a hit the capacity already suffices and
    // nothing changes.
    taken.reserve(bytes);
    return taken;
}

void GiveBackBodyBuffer(std::string buffer) {
    const std::size_t capacity = buffer.capacity();
    if (capacity < kPooledBodyBytes || capacity > kIdleBodyBytes) return;
    buffer.clear();                  // keeps the capacity
    std::vector<std::string> freed;  // freed after the lock is let go
    Idle& idle = IdleBuffers();
    std::lock_guard lock(idle.mutex);
    // The smallest idle buffers make room first: the newest large one is the likeliest fit for
    // the next body.
    while (idle.bytes + capacity > kIdleBodyBytes && !idle.buffers.empty()) {
        // Each pass removes the smallest idle buffer, so larger buffers survive longest.
        std::size_t smallest = 0;
        for (std::size_t i = 1; i < idle.buffers.size(); ++i) {
            if (idle.buffers[i].capacity() < idle.buffers[smallest].capacity()) smallest = i;
        }
        idle.bytes -= idle.buffers[smallest].capacity();
        freed.push_back(std::move(idle.buffers[smallest]));
        idle.buffers.erase(idle.buffers.begin() + static_cast<std::ptrdiff_t>(smallest));
    }
    // The eviction loop above has left room, unless the pool was already empty.
    idle.bytes += capacity;
    idle.buffers.push_back(std::move(buffer));
}

void ReleaseIdleBodyBuffers() {
    std::vector<std::string> freed;
    {
        Idle& idle = IdleBuffers();
        std::lock_guard lock(idle.mutex);
        // The buffers move into `freed`, whose destructor runs after the lock is released.
        freed.swap(idle.buffers);
        idle.bytes = 0;
    }
}

std::size_t IdleBodyBytes() {
    Idle& idle = IdleBuffers();
    std::lock_guard lock(idle.mutex);
    return idle.bytes;
}

}  // namespace vantrel::http
