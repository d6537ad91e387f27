#pragma once

// The threads that run the request routine for fetches. Each fetch hands its exchange to a
// runner of its own, which runs nothing else until the request has ended, and waits for it with
// its time limit. A runner that has finished waits idle for the next fetch instead of ending:
// starting a thread for every picture would cost about as much CPU as the transfer of a small
// picture from a near server.

#include <chrono>

#include "http/exchange.h"

namespace vantrel::download {

// At most this many runners wait idle; more end when their request does.
inline constexpr int kIdleRequestRunners = 40;

class RequestRun {
  public:
    using Clock = std::chrono::steady_clock;

    // Starts PerformHttpRequest(exchange) on an idle runner, or on a new thread.
    explicit RequestRun(http::HttpExchange* exchange);
    // Waits until the request has ended; the runner then goes back to the idle ones.
    ~RequestRun();
    RequestRun(const RequestRun&) = delete;
    RequestRun& operator=(const RequestRun&) = delete;

    // False when no thread could be had: nothing runs then.
    bool started() const { return runner_ != nullptr; }
    // True when the request has ended by `deadline` (at once when it never started).
    bool WaitUntil(Clock::time_point deadline);
    // Waits until the request has ended, however long that takes.
    void Wait();

    struct Runner;

  private:
    Runner* runner_ = nullptr;
    bool ended_ = false;
};

}  // namespace vantrel::download
