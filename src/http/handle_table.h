#pragma once

// The handles of the internet layer: what each one holds, and the table that hands out their
// numbers. A handle that a thread is inside a call on stays alive until that call returns, also
// when another thread closes it meanwhile. A request that has been sent is a transfer of the
// engine (engine.h); what its body brings waits in the request's flow until it is read.

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/engine.h"
#include "http/internet_handle.h"

namespace vantrel::http {

enum class HandleKind { Internet, Connect, Request };

// While this much of a body waits unread, the transfer is paused, so that a fast server and a
// slow reader never pile the body up in memory.
inline constexpr std::size_t kPauseAtBytes = std::size_t{1} << 20;

// What a sent request shares with the engine's thread: the body that came and was not read yet,
// and how the transfer stands. Everything but the two flags under `mutex`.
struct RequestFlow {
    std::mutex mutex;
    std::condition_variable changed;  // body came, the transfer ended, or it was cancelled
    std::atomic<bool> cancel{false};
    std::atomic<bool> resume{false};

    std::string buffer;
    std::size_t readPos = 0;
    // While a read waits with nothing buffered, the body goes straight into the reader's memory.
    char* direct = nullptr;
    std::size_t directRoom = 0;
    std::size_t directGot = 0;
    bool paused = false;  // the engine holds the body back until the reader makes room
    bool began = false;   // the final response's body has begun
    bool done = false;
    TransferResponse response;  // its head once began, all of it once done

    std::size_t Unread() const { return buffer.size() - readPos; }
    // Ends a send or read that waits, and the transfer; true when the transfer was still under
    // way (the caller then wakes the engine).
    bool Cancel();
};

struct HandleState {
    HandleKind kind = HandleKind::Internet;

    // Settings, copied down from the parent when a child is opened.
    std::string agent;
    bool useProxy = false;
    std::string proxyList;
    std::string server;
    long long port = 0;
    std::string user;
    std::string password;
    std::string verb;
    std::string object;
    bool http10 = false;
    std::uint32_t flags = 0;
    bool secure = false;
    std::vector<std::string> addedHeaders;

    // Set once when the request is sent.
    std::shared_ptr<RequestFlow> flow;

    // Shared with cancelling and closing threads; all but `cancelled` under the table's lock.
    std::atomic<bool> cancelled{false};
    bool closed = false;
    int inUse = 0;
};

class HandleTable {
  public:
    static HandleTable& Get();

    InternetHandle Add(std::unique_ptr<HandleState> handle);

    // Marks the handle as in use by the calling thread; nullptr when it is gone or closed.
    HandleState* Acquire(InternetHandle id, HandleKind kind);
    // Ends a use; frees a handle that was closed during it.
    void Release(InternetHandle id);

    // Gives a request the flow of its transfer; false (and nothing given) when the request was
    // cancelled meanwhile.
    bool Attach(HandleState& handle, std::shared_ptr<RequestFlow> flow);

    bool Cancel(InternetHandle id);
    bool Close(InternetHandle id);

    std::size_t Count();

  private:
    static void CancelLocked(HandleState& handle);

    std::mutex mutex_;
    std::unordered_map<InternetHandle, std::unique_ptr<HandleState>> handles_;
    InternetHandle next_ = 0;
};

// Keeps a handle marked as in use for the length of a call.
class HandleUse {
  public:
    HandleUse(InternetHandle id, HandleKind kind)
        : id_(id), handle_(HandleTable::Get().Acquire(id, kind)) {}
    ~HandleUse() {
        if (handle_ != nullptr) HandleTable::Get().Release(id_);
    }
    HandleUse(const HandleUse&) = delete;
    HandleUse& operator=(const HandleUse&) = delete;
    HandleState* operator->() const { return handle_; }
    HandleState& operator*() const { return *handle_; }
    explicit operator bool() const { return handle_ != nullptr; }

  private:
    InternetHandle id_;
    HandleState* handle_;
};

}  // namespace vantrel::http
