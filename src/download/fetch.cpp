#include "download/fetch.h"

#include <algorithm>
#include <chrono>
#include <cstdint>

#include "download/request_runner.h"
#include "http/exchange.h"
#include "http/request.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag and, when pumping, at the caller's events.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);

bool Cancelled(const FetchOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

// Waits for the request; false when the limit passed (or the fetch was cancelled).
bool WaitForRequest(RequestRun& run, const http::HttpExchange& exchange,
                    const FetchOptions& options, Clock::duration limit) {
    const auto start = Clock::now();
    auto deadline = start + limit;
    const bool pump = options.pumpMessages && options.processEvents;
    const bool stallsOnly = options.limitOnlyStalls;
    // However the bytes flow, the fetch ends here; never before the limit itself.
    const auto cap = start + std::max<Clock::duration>(
                                 limit, std::chrono::seconds(options.longestFetch > 0
                                                                 ? options.longestFetch
                                                                 : kLongestFlowingFetchSeconds));
    std::uint64_t progress = exchange.progress();
    for (;;) {
        if (Cancelled(options)) return false;
        const auto now = Clock::now();
        if (stallsOnly) {
            // Every byte that came since the last look starts the limit afresh.
            const std::uint64_t seen = exchange.progress();
            if (seen != progress) {
                progress = seen;
                deadline = std::min(now + limit, cap);
            }
        }
        if (now >= deadline) return false;
        const auto until = (pump || stallsOnly || options.cancel != nullptr)
                               ? std::min(now + kWaitSlice, deadline)
                               : deadline;
        if (run.WaitUntil(until)) return true;
        // Every event that came starts the limit afresh.
        if (pump && options.processEvents()) deadline = Clock::now() + limit;
    }
}

// Reads the record the request thread left and closes each handle in it once, request first.
// Still the request record means the thread never wrote: there is nothing to close.
std::optional<http::HttpResponseRecord> TakeAndClose(http::HttpExchange& exchange) {
    if (exchange.kind() != http::RecordKind::Response) return std::nullopt;
    std::optional<http::HttpResponseRecord> response = exchange.TakeResponse();
    if (!response) return std::nullopt;
    for (http::InternetHandle handle :
         {response->requestHandle, response->connectHandle, response->internetHandle}) {
        if (handle != 0) http::InternetCloseHandle(handle);
    }
    return response;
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

    RequestRun run(&exchange);
    if (!run.started()) return {};

    bool ended = false;
    try {
        ended = WaitForRequest(run, exchange, options, limit);
    } catch (...) {
        // The caller's event processing threw: the request is given up like a time-out.
        exchange.Abandon();
        run.Wait();
        TakeAndClose(exchange);
        throw;
    }
    if (!ended) {
        // The request is cancelled through the internet layer, so the runner comes back from
        // whatever it is blocked in; it is waited for, never killed.
        exchange.Abandon();
    }
    run.Wait();

    std::optional<http::HttpResponseRecord> response = TakeAndClose(exchange);
    if (!response) return {};
    // A fetch that completes just as its limit passes is discarded all the same.
    if (!ended || !response->completed) return {};
    if (options.headersOut != nullptr) *options.headersOut = std::move(response->rawHeaders);
    if (options.cookiesOut != nullptr) *options.cookiesOut = std::move(response->cookies);
    return std::move(response->body);
}

}  // namespace vantrel::download
