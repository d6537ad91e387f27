#include "download/fetch.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <system_error>
#include <thread>

#include "http/exchange.h"
#include "http/request.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag and, when pumping, at the caller's events.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

class ThreadEnd {
  public:
    void Signal() {
        {
            std::lock_guard lock(mutex_);
            ended_ = true;
        }
        // Notified outside the lock, so the waiter does not wake only to wait for the lock.
        changed_.notify_all();
    }
    // True when the thread ended within the timeout.
    bool WaitFor(Clock::duration timeout) {
        std::unique_lock lock(mutex_);
        return changed_.wait_for(lock, timeout, [this] { return ended_; });
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    bool ended_ = false;
};

bool Cancelled(const FetchOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

// Waits for the request thread; false when the limit passed (or the fetch was cancelled).
bool WaitForThread(ThreadEnd& end, const FetchOptions& options, Clock::duration limit) {
    auto deadline = Clock::now() + limit;
    const bool pump = options.pumpMessages && options.processEvents;
    for (;;) {
        if (Cancelled(options)) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto slice = (pump || options.cancel != nullptr)
                               ? std::min<Clock::duration>(kWaitSlice, deadline - now)
                               : deadline - now;
        if (end.WaitFor(slice)) return true;
        // Every event that came starts the limit afresh.
        if (pump && options.processEvents()) deadline = Clock::now() + limit;
    }
}

}  // namespace

int EffectiveTimeLimitSeconds(int timeLimit) {
    return timeLimit > 0 ? timeLimit : kDefaultTimeLimitSeconds;
}

std::string FetchWithTimeLimit(std::string_view url, const FetchOptions& options) {
    http::HttpExchange exchange;
    http::HttpRequestRecord request;
    request.url = url;
    request.method = options.method;
    request.postData = options.postData;
    request.cookies = options.cookies;
    request.wantCookies = options.cookiesOut != nullptr;
    request.proxy = options.proxy;
    request.extraHeaders = options.extraHeaders;
    request.userName = options.userName;
    request.password = options.password;
    request.wantHeaders = options.headersOut != nullptr;
    request.useSystemCookieStore = options.useSystemCookieStore;
    exchange.WriteRequest(request);

    const auto limit = std::chrono::seconds(EffectiveTimeLimitSeconds(options.timeLimit));

    ThreadEnd end;
    std::thread worker;
    try {
        worker = std::thread([&exchange, &end] {
            http::PerformHttpRequest(&exchange);
            end.Signal();
        });
    } catch (const std::system_error&) {
        return {};
    }

    const bool ended = WaitForThread(end, options, limit);
    if (!ended) {
        // The request is cancelled through the internet layer, so the thread comes back from
        // whatever it is blocked in; it is joined, never killed.
        exchange.Abandon();
    }
    worker.join();

    // Still the request record: the thread never wrote, so there is nothing to close.
    if (exchange.kind() != http::RecordKind::Response) return {};
    std::optional<http::HttpResponseRecord> response = exchange.TakeResponse();
    if (!response) return {};
    if (response->requestHandle != 0) http::InternetCloseHandle(response->requestHandle);
    if (response->connectHandle != 0) http::InternetCloseHandle(response->connectHandle);
    if (response->internetHandle != 0) http::InternetCloseHandle(response->internetHandle);

    // A fetch that completes just as its limit passes is discarded all the same.
    if (!ended || !response->completed) return {};
    if (options.headersOut != nullptr) *options.headersOut = std::move(response->rawHeaders);
    if (options.cookiesOut != nullptr) *options.cookiesOut = std::move(response->cookies);
    return std::move(response->body);
}

}  // namespace vantrel::download
