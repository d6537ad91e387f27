#pragma once

// The handles of the internet layer: what each one holds, and the table that hands out their
// numbers. A handle that a thread is inside a call on stays alive until that call returns, also
// when another thread closes it meanwhile.

#include <curl/curl.h>

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "http/internet.h"
#include "http/transfer_pool.h"

namespace vantrel::http {

enum class HandleKind { Internet, Connect, Request };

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

    // Transfer state, touched only by the thread that uses the request.
    std::unique_ptr<Transfer> transfer;
    curl_slist* headerList = nullptr;
    bool started = false;
    bool done = false;
    CURLcode result = CURLE_OK;
    std::string buffer;
    std::size_t readPos = 0;
    // While a read waits with nothing buffered, the body goes straight into the reader's memory.
    char* direct = nullptr;
    std::size_t directRoom = 0;
    std::size_t directGot = 0;
    bool paused = false;
    std::size_t received = 0;
    std::string block;    // header block of the response now coming in
    std::string headers;  // the last complete header block
    bool headersDone = false;
    long status = 0;
    bool hasLocation = false;
    bool sawSetCookie = false;

    // Shared with cancelling and closing threads; all but `cancelled` under the table's lock.
    std::atomic<bool> cancelled{false};
    bool closed = false;
    int inUse = 0;
    CURLM* wakeTarget = nullptr;

    std::size_t Unread() const { return buffer.size() - readPos; }
    bool AwaitsCredentials() const {
        return (status == 401 && (!user.empty() || !password.empty())) || status == 407;
    }
    // The headers now complete belong to the response that the body will come with.
    bool FinalHeaders() const {
        return headersDone && status >= 200 && !(status >= 300 && status < 400 && hasLocation) &&
               !AwaitsCredentials();
    }
};

class HandleTable {
  public:
    static HandleTable& Get();

    InternetHandle Add(std::unique_ptr<HandleState> handle);

    // Marks the handle as in use by the calling thread; nullptr when it is gone or closed.
    HandleState* Acquire(InternetHandle id, HandleKind kind);
    // Ends a use; frees a handle that was closed during it.
    void Release(InternetHandle id);

    // The multi handle whose wait a cancel must wake.
    void SetWakeTarget(HandleState* handle, CURLM* multi);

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
