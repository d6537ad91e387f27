#include "download/fetch.h"

#include <pthread.h>
#include <sched.h>

#include <cerrno>
#include <chrono>
#include <ctime>

#include "http/exchange.h"
#include "http/request.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;

// How often a wait looks at the cancel flag and, when pumping, at the caller's events.
constexpr auto kWaitSlice = std::chrono::milliseconds(20);
// The longest single timed join (see JoinBy).
constexpr auto kJoinStep = std::chrono::milliseconds(200);
// How long the caller stays awake, looking for the end of the thread, before it sleeps in the
// join (see JoinWhileAwake). A small picture from a near server comes within it.
constexpr auto kAwakeWait = std::chrono::microseconds(500);
// Looks between two readings of the clock in that time; each look gives the CPU away once.
constexpr int kLooksPerClockReading = 16;

// The request thread. A plain POSIX thread, so that the wait can be a join with a time limit:
// the caller then wakes once, when the thread is gone, not once for a signal and again for the
// join.
class RequestThread {
  public:
    explicit RequestThread(http::HttpExchange* exchange) : exchange_(exchange) {
        pthread_attr_t attr;
        pthread_attr_init(&attr);
        pthread_attr_setstacksize(&attr, kStackBytes);
        // The caller only waits while the thread runs, so the thread starts on the caller's
        // CPU, where the caches are warm, rather than on whichever CPU looks idlest (often the
        // one the server side runs on). It frees itself of that at once (Entry).
        // A new thread is placed with the CPU set it inherits, so the caller narrows its own set
        // for the moment of the creation. A set given in the thread attributes is applied only
        // after the thread was placed and woken, wherever that was: it then waits on a lock
        // while it is moved, which costs two more wake-ups per fetch.
        const int cpu = sched_getcpu();
        if (cpu >= 0 && sched_getaffinity(0, sizeof callerCpus_, &callerCpus_) == 0) {
            cpu_set_t here;
            CPU_ZERO(&here);
            CPU_SET(cpu, &here);
            if (pthread_setaffinity_np(pthread_self(), sizeof here, &here) == 0) pinned_ = true;
        }
        started_ = pthread_create(&thread_, &attr, &RequestThread::Entry, this) == 0;
        if (pinned_) pthread_setaffinity_np(pthread_self(), sizeof callerCpus_, &callerCpus_);
        pthread_attr_destroy(&attr);
    }
    // Should the caller's event processing throw, the request is abandoned before the join.
    ~RequestThread() {
        if (started_ && !joined_) exchange_->Abandon();
        Join();
    }
    RequestThread(const RequestThread&) = delete;
    RequestThread& operator=(const RequestThread&) = delete;

    bool started() const { return started_; }

    // True when the thread has ended (and is joined) by `until`, found without sleeping. Waking
    // a sleeping caller once the thread is gone, and a CPU that went idle meanwhile, can take
    // tens of microseconds (measured on a virtual machine with two CPUs): as long as the whole
    // transfer of a small picture from a near server. Between looks the caller gives its CPU
    // away, so the request thread, which starts on that CPU, and whatever else is ready to run
    // go first.
    bool JoinWhileAwake(Clock::time_point until) {
        if (!started_ || joined_) return true;
        do {
            for (int look = 0; look < kLooksPerClockReading; ++look) {
                // Only looks at whether the thread is gone; it never blocks.
                if (pthread_tryjoin_np(thread_, nullptr) == 0) {
                    joined_ = true;
                    return true;
                }
                sched_yield();
            }
        } while (Clock::now() < until);
        return false;
    }

    // True when the thread has ended (and is joined) by the deadline.
    bool JoinBy(Clock::time_point deadline) {
        if (!started_ || joined_) return true;
        for (;;) {
            const auto now = Clock::now();
            if (now >= deadline) return false;
            // The timed join counts on the wall clock, which can be set meanwhile; short steps
            // measured on the steady clock keep a change of it from stretching the wait.
            const auto step = std::min<Clock::duration>(deadline - now, kJoinStep);
            timespec until{};
            clock_gettime(CLOCK_REALTIME, &until);
            const auto nanos =
                std::chrono::duration_cast<std::chrono::nanoseconds>(step).count() + until.tv_nsec;
            until.tv_sec += static_cast<time_t>(nanos / 1000000000);
            until.tv_nsec = static_cast<long>(nanos % 1000000000);
            const int result = pthread_timedjoin_np(thread_, nullptr, &until);
            if (result == ETIMEDOUT) continue;
            // Any other failure ends the waiting as if the thread had ended; Join() then waits.
            joined_ = result == 0;
            return true;
        }
    }

    void Join() {
        if (started_ && !joined_) pthread_join(thread_, nullptr);
        joined_ = true;
    }

  private:
    // Enough for the transfer and TLS; the request routine keeps its buffers on the heap.
    static constexpr std::size_t kStackBytes = std::size_t{1} << 20;

    static void* Entry(void* self) {
        auto* thread = static_cast<RequestThread*>(self);
        // Back to the CPUs the caller may use: the thread moves when it must.
        if (thread->pinned_) {
            pthread_setaffinity_np(pthread_self(), sizeof thread->callerCpus_,
                                   &thread->callerCpus_);
        }
        http::PerformHttpRequest(thread->exchange_);
        return nullptr;
    }

    http::HttpExchange* exchange_;
    cpu_set_t callerCpus_{};
    bool pinned_ = false;
    pthread_t thread_{};
    bool started_ = false;
    bool joined_ = false;
};

bool Cancelled(const FetchOptions& options) {
    return options.cancel != nullptr && options.cancel->load();
}

// Waits for the request thread; false when the limit passed (or the fetch was cancelled).
bool WaitForThread(RequestThread& thread, const FetchOptions& options, Clock::duration limit) {
    auto deadline = Clock::now() + limit;
    const bool pump = options.pumpMessages && options.processEvents;
    // A short fetch ends before the caller would first sleep; the limit and the caller's events
    // can wait that long.
    if (Cancelled(options)) return false;
    if (thread.JoinWhileAwake(std::min(Clock::now() + kAwakeWait, deadline))) return true;
    for (;;) {
        if (Cancelled(options)) return false;
        const auto now = Clock::now();
        if (now >= deadline) return false;
        const auto until =
            (pump || options.cancel != nullptr) ? std::min(now + kWaitSlice, deadline) : deadline;
        if (thread.JoinBy(until)) return true;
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

    RequestThread worker(&exchange);
    if (!worker.started()) return {};

    bool ended = false;
    try {
        ended = WaitForThread(worker, options, limit);
    } catch (...) {
        // The caller's event processing threw: the request is given up like a time-out.
        exchange.Abandon();
        worker.Join();
        TakeAndClose(exchange);
        throw;
    }
    if (!ended) {
        // The request is cancelled through the internet layer, so the thread comes back from
        // whatever it is blocked in; it is joined, never killed.
        exchange.Abandon();
    }
    worker.Join();

    std::optional<http::HttpResponseRecord> response = TakeAndClose(exchange);
    if (!response) return {};
    // A fetch that completes just as its limit passes is discarded all the same.
    if (!ended || !response->completed) return {};
    if (options.headersOut != nullptr) *options.headersOut = std::move(response->rawHeaders);
    if (options.cookiesOut != nullptr) *options.cookiesOut = std::move(response->cookies);
    return std::move(response->body);
}

}  // namespace vantrel::download
