#pragma once

// Idle transfers kept for reuse. The connection cache lives in the multi handle, so a multi
// handle and its easy handle travel together; a transfer that takes part in cookies never serves
// a request that must not, and the other way round.

#include <curl/curl.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace vantrel::http {

struct Transfer {
    CURLM* multi = nullptr;
    CURL* easy = nullptr;
    bool cookies = false;
    std::string key;  // scheme, server, port and proxy of the last use

    ~Transfer();
};

class TransferPool {
  public:
    TransferPool();
    static TransferPool& Get();

    // An idle transfer of the same cookie kind, preferably one whose cache holds a connection
    // for `key`; a new one when none is idle. nullptr when libcurl cannot make one.
    std::unique_ptr<Transfer> Borrow(bool cookies, const std::string& key);
    // Keeps the transfer for reuse; the oldest idle one goes when there are too many.
    void Return(std::unique_ptr<Transfer> transfer);
    // How many idle transfers are kept; the oldest beyond it go at once.
    void SetIdleLimit(std::size_t limit);

  private:
    std::mutex mutex_;
    std::size_t limit_;
    std::vector<std::unique_ptr<Transfer>> idle_;
};

}  // namespace vantrel::http
