#include "download/fetch.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <optional>

#include "http/cookies.h"
#include "http/engine.h"
#include "http/request.h"
#include "http/url.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;

// How often a pumped wait processes the caller's events: they cannot wake the wait, since the
// caller gives only a way to process those pending, not one to wait for them.
constexpr auto kPumpSlice = std::chrono::milliseconds(20);

bool Cancelled(const FetchOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

// What the engine's thread and the waiting caller share.
struct Shared {
    std::mutex mutex;
    std::condition_variable ended;
    std::optional<http::TransferResponse> response;
    std::string body;  // only the engine's thread writes it, until the response is set
    std::atomic<bool> abandoned{false};
};

// Gives the transfer up and waits until the engine is done with it.
void Abandon(Shared& shared) {
    shared.abandoned.store(true, std::memory_order_release);
    http::WakeEngine();
    std::unique_lock lock(shared.mutex);
    shared.ended.wait(lock, [&] { return shared.response.has_value(); });
}

// Waits for the transfer; false when it was given up (the limit passed, the caller cancelled).
bool WaitForTransfer(Shared& shared, const FetchOptions& options, Clock::duration limit) {
    std::unique_lock lock(shared.mutex);
    if (!options.pumpMessages || !options.processEvents) {
        // The engine keeps the limit and watches the caller's flag itself, woken by whoever sets
        // it.
        shared.ended.wait(lock, [&] { return shared.response.has_value(); });
        return shared.response->error != http::TransferError::Cancelled && !Cancelled(options);
    }
    auto deadline = Clock::now() + limit;
    for (;;) {
        if (shared.response) return true;
        if (Cancelled(options) || Clock::now() >= deadline) {
            lock.unlock();
            Abandon(shared);
            return false;
        }
        shared.ended.wait_for(lock, kPumpSlice);
        if (shared.response) return true;
        lock.unlock();
        bool events = false;
        try {
            events = options.processEvents();
        } catch (...) {
            // The caller's event processing threw: the request is given up like a time-out.
            Abandon(shared);
            throw;
        }
        // Every event that came starts the limit afresh.
        if (events) deadline = Clock::now() + limit;
        lock.lock();
    }
}

}  // namespace

void CancelFetch(std::atomic<bool>& flag) {
    flag.store(true, std::memory_order_release);
    http::WakeEngine();
}

int EffectiveTimeLimitSeconds(int timeLimit) {
    return timeLimit > 0 ? timeLimit : kDefaultTimeLimitSeconds;
}

std::string FetchWithTimeLimit(std::string_view url, const FetchOptions& options) {
    http::HttpRequestRecord record;
    record.url = url;
    record.method = options.method;
    record.postData = options.postData;
    record.cookies = options.cookies;
    record.wantCookies = options.cookiesOut != nullptr;
    record.proxy = options.proxy;
    record.extraHeaders = options.extraHeaders;
    record.userName = options.userName;
    record.password = options.password;
    record.wantHeaders = options.headersOut != nullptr;
    record.useSystemCookieStore = options.useSystemCookieStore;
    std::optional<http::TransferRequest> request = http::RoutineTransfer(record);
    if (!request || Cancelled(options)) return {};

    const std::chrono::seconds limit(EffectiveTimeLimitSeconds(options.timeLimit));
    const bool pump = options.pumpMessages && options.processEvents;
    if (options.limitOnlyStalls) {
        // However the bytes flow, the fetch ends here; never before the limit itself.
        request->stallLimit = limit;
        request->timeLimit = std::max<std::chrono::milliseconds>(
            limit, std::chrono::seconds(options.longestFetch > 0 ? options.longestFetch
                                                                 : kLongestFlowingFetchSeconds));
    } else if (!pump) {
        request->timeLimit = limit;
    }
    auto shared = std::make_shared<Shared>();
    // A pumped wait gives the transfer up itself; a plain one leaves the caller's flag to the
    // engine.
    request->cancel = pump ? &shared->abandoned : options.cancel;
    request->onBody = [body = &shared->body](std::string_view piece,
                                             const http::TransferResponse&) {
        body->append(piece);
        return true;
    };
    http::StartTransfer(std::move(*request), [shared](http::TransferResponse response) {
        std::lock_guard lock(shared->mutex);
        shared->response = std::move(response);
        shared->ended.notify_all();
    });

    const bool ended = WaitForTransfer(*shared, options, limit);
    // A fetch that completes just as its limit passes is discarded all the same.
    std::lock_guard lock(shared->mutex);
    http::TransferResponse& response = *shared->response;
    // A request that never got as far as a response (refused, no such host, a redirect that
    // leads nowhere) is not judged: it completes empty. One whose body broke off is a failure.
    const bool neverAnswered =
        response.error == http::TransferError::NoResponse && !response.Answered();
    if (!ended || !(response.Completed() || neverAnswered)) return {};
    if (options.cookiesOut != nullptr)
        *options.cookiesOut = http::CollectSetCookies(response.rawHeaders);
    if (options.useSystemCookieStore)
        http::StoreSetCookies(response.rawHeaders, http::UrlHost(url));
    if (options.headersOut != nullptr) *options.headersOut = std::move(response.rawHeaders);
    return std::move(shared->body);
}

}  // namespace vantrel::download
