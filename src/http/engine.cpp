#include "http/engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <climits>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <queue>
#include <system_error>
#include <thread>
#include <utility>

#include "http/cookie_store.h"
#include "http/curl_init.h"
#include "http/transfer_settings.h"
#include "http/transfer_setup.h"
#include "text/ascii.h"

namespace vantrel::http {

namespace {

using Clock = EngineClock;
// Easy handles kept for the next transfers once theirs ended.
constexpr std::size_t kIdleEasyHandles = 64;
// Connections kept open for reuse, over all servers.
constexpr long kCachedConnections = 64;

struct Job {
    TransferRequest request;
    std::function<void(TransferResponse)> done;
    CURL* easy = nullptr;
    curl_slist* headerList = nullptr;
    TransferResponse response;
    bool headFilled = false;
    std::string block;  // the header block coming in now
    bool blockEncoded = false;
    bool sawSetCookie = false;
    Clock::time_point start;
    Clock::time_point lastByte;
    TransferError ending = TransferError::None;  // set by a callback that ended the transfer
    bool paused = false;  // the receiver paused the body; it waits for the resume flag
};

void FillHead(Job& job) {
    if (job.headFilled) return;
    job.headFilled = true;
    TransferResponse& r = job.response;
    long status = 0;
    if (curl_easy_getinfo(job.easy, CURLINFO_RESPONSE_CODE, &status) == CURLE_OK) {
        r.status = static_cast<int>(status);
    }
    curl_off_t length = -1;
    if (curl_easy_getinfo(job.easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) == CURLE_OK) {
        r.contentLength = length;
    }
    const char* type = nullptr;
    if (curl_easy_getinfo(job.easy, CURLINFO_CONTENT_TYPE, &type) == CURLE_OK && type) {
        r.contentType = type;
    }
    curl_off_t retryAfter = 0;
    if (curl_easy_getinfo(job.easy, CURLINFO_RETRY_AFTER, &retryAfter) == CURLE_OK &&
        retryAfter > 0) {
        r.retryAfterSeconds = retryAfter;
    }
    const char* url = nullptr;
    if (curl_easy_getinfo(job.easy, CURLINFO_EFFECTIVE_URL, &url) == CURLE_OK && url) {
        r.effectiveUrl = url;
    }
    r.encoded = job.blockEncoded;
}

std::size_t OnHeaderLine(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const std::size_t n = size * count;
    job->lastByte = Clock::now();
    std::string_view line(data, n);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.remove_suffix(1);
    if (line.substr(0, 5) == "HTTP/") {
        // Each response (redirect, challenge, interim) starts a block; the last one counts.
        job->block.assign(line);
        job->block += "\r\n";
        job->blockEncoded = false;
    } else if (line.empty()) {
        job->block += "\r\n";
        job->response.rawHeaders = job->block;
    } else {
        job->block.append(line);
        job->block += "\r\n";
        if (text::StartsWithIgnoreCase(line, "set-cookie:")) job->sawSetCookie = true;
        if (text::StartsWithIgnoreCase(line, "content-encoding:")) {
            const std::string_view value = text::TrimAscii(line.substr(17));
            job->blockEncoded = !value.empty() && !text::StartsWithIgnoreCase(value, "identity");
        }
    }
    return n;
}

std::size_t OnBodyPiece(char* data, std::size_t size, std::size_t count, void* user) {
    auto* job = static_cast<Job*>(user);
    const std::size_t n = size * count;
    job->lastByte = Clock::now();
    FillHead(*job);
    if (job->response.bodyBytes + n > kMaxBodyBytes) {
        job->response.bodyBytes += n;
        job->ending = TransferError::TooLarge;
        return 0;
    }
    if (job->request.onBody) {
        switch (job->request.onBody({data, n}, job->response).kind()) {
            case BodyAnswer::Refuse:
                job->response.bodyBytes += n;
                job->ending = TransferError::Refused;
                return 0;
            case BodyAnswer::Pause:
                // The same piece comes again once the receiver resumes.
                job->paused = true;
                return CURL_WRITEFUNC_PAUSE;
            case BodyAnswer::Take:
                break;
        }
    }
    job->response.bodyBytes += n;
    return n;
}

int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* job = static_cast<Job*>(user);
    if (job->request.cancel != nullptr && job->request.cancel->load(std::memory_order_acquire)) {
        job->ending = TransferError::Cancelled;
        return 1;
    }
    return 0;
}

TransferError ErrorOf(const Job& job, CURLcode code) {
    if (job.ending != TransferError::None) return job.ending;
    switch (code) {
        case CURLE_OK:
            return TransferError::None;
        case CURLE_OPERATION_TIMEDOUT:
            return TransferError::TimedOut;
        case CURLE_FILESIZE_EXCEEDED:
            return TransferError::TooLarge;
        default:
            return TransferError::NoResponse;
    }
}

// Sets the easy handle up for the request; false when the header list could not be built.
bool Configure(Job& job) {
    CURL* easy = job.easy;
    const TransferRequest& r = job.request;
    curl_easy_setopt(easy, CURLOPT_PRIVATE, &job);
    SetTransferBasics(easy, r.url, r.http10, r.agent, r.proxy, r.user, r.password, r.cookies);
    if (r.timeLimit.count() > 0) {
        curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(r.timeLimit.count()));
    }
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &OnBodyPiece);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &job);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &OnHeaderLine);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, &job);
    if (r.cancel != nullptr) {
        curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &OnProgress);
        curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &job);
        curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    }
    for (const std::string& line : FinishedHeaderLines(r.headerLines, r.method, r.body)) {
        curl_slist* next = curl_slist_append(job.headerList, line.c_str());
        if (next == nullptr) return false;
        job.headerList = next;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, job.headerList);
    SetTransferMethod(easy, r.method, r.body);
    return true;
}

class Loop {
  public:
    static Loop& Get() {
        // Never destroyed: transfers may still be under way while the program ends.
        static Loop* loop = new Loop;
        return *loop;
    }

    void Start(std::unique_ptr<Job> job) {
        {
            std::lock_guard lock(mutex_);
            if (running_) {
                incoming_.push_back(std::move(job));
                ++inFlight_;
            }
        }
        if (job) {
            // No engine: the transfer fails at once.
            job->response.error = TransferError::NoResponse;
            job->done(std::move(job->response));
            return;
        }
        WakeUnlessHere();
    }

    void Wake() {
        if (running_) curl_multi_wakeup(multi_);
    }

    void Schedule(Clock::time_point when, std::function<void()> task) {
        bool taken = false;
        {
            std::lock_guard lock(mutex_);
            if (running_) {
                incomingTimers_.push_back(Timer{when, 0, std::move(task)});
                taken = true;
            }
        }
        if (!taken) {
            // Without an engine a timer cannot come: the task runs here and now.
            task();
            return;
        }
        WakeUnlessHere();
    }

    std::size_t InFlight() {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }

  private:
    // The loop looks for new work before it sleeps: work handed in from its own thread (a
    // transfer's end starting the next) needs no wake-up.
    void WakeUnlessHere() {
        if (std::this_thread::get_id() != thread_) curl_multi_wakeup(multi_);
    }

    Loop() {
        InitCurlOnce();
        multi_ = curl_multi_init();
        if (multi_ == nullptr) return;
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kCachedConnections);
        try {
            std::lock_guard lock(mutex_);
            std::thread loop([this] { Run(); });
            thread_ = loop.get_id();
            loop.detach();
            running_ = true;
        } catch (const std::system_error&) {
        }
    }

    void Run() {
        {
            // thread_ is set by now.
            std::lock_guard lock(mutex_);
        }
        std::vector<std::unique_ptr<Job>> incoming;
        std::vector<Timer> incomingTimers;
        for (;;) {
            {
                std::lock_guard lock(mutex_);
                incomingTimers.swap(incomingTimers_);
            }
            for (Timer& timer : incomingTimers) {
                timer.order = ++timerOrder_;
                timers_.push(std::move(timer));
            }
            incomingTimers.clear();
            // Before the new transfers are taken: a timer may start one.
            RunDueTimers();
            {
                std::lock_guard lock(mutex_);
                incoming.swap(incoming_);
            }
            for (auto& job : incoming) Add(std::move(job));
            incoming.clear();
            LookAtFlags();
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Job* job = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
                const CURLcode code = msg->data.result;
                active_.erase(std::remove(active_.begin(), active_.end(), job), active_.end());
                Finish(job, code);
            }
            {
                // What the ends of transfers handed in is taken before the loop sleeps.
                std::lock_guard lock(mutex_);
                if (!incoming_.empty() || !incomingTimers_.empty()) continue;
            }
            curl_multi_poll(multi_, nullptr, 0, SleepMs(), nullptr);
        }
    }

    void RunDueTimers() {
        const auto now = Clock::now();
        while (!timers_.empty() && timers_.top().when <= now) {
            // Moved out before it runs: a task may hand in timers of its own.
            std::function<void()> task = std::move(const_cast<Timer&>(timers_.top()).task);
            timers_.pop();
            task();
        }
    }

    // Cancels first: a cancelled transfer must not deliver another byte. Then the limits on
    // silence, and the receivers that are ready for more.
    void LookAtFlags() {
        const auto now = Clock::now();
        for (std::size_t i = 0; i < active_.size();) {
            Job& job = *active_[i];
            TransferRequest& r = job.request;
            if (r.cancel != nullptr && r.cancel->load(std::memory_order_acquire)) {
                job.ending = TransferError::Cancelled;
            } else if (r.stallLimit.count() > 0 && !job.paused &&
                       now - job.lastByte >= r.stallLimit) {
                job.ending = TransferError::TimedOut;
            }
            if (job.ending != TransferError::None) {
                active_.erase(active_.begin() + static_cast<std::ptrdiff_t>(i));
                Finish(&job, CURLE_ABORTED_BY_CALLBACK);
                continue;
            }
            if (job.paused && r.resume != nullptr && r.resume->exchange(false)) {
                job.paused = false;
                job.lastByte = now;
                // May hand the piece held back to the receiver at once, and pause again.
                curl_easy_pause(job.easy, CURLPAUSE_CONT);
            }
            ++i;
        }
    }

    // Until the nearest timer or limit on silence; curl's own timers shorten the wait further,
    // and without any the loop sleeps until a socket or a wake-up needs it.
    int SleepMs() const {
        auto sleep = std::chrono::milliseconds(INT_MAX);
        const auto now = Clock::now();
        const auto until = [&](Clock::time_point when) {
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(when - now);
            sleep = std::clamp(left, std::chrono::milliseconds(0), sleep);
        };
        if (!timers_.empty()) until(timers_.top().when);
        for (const Job* job : active_) {
            if (job->request.stallLimit.count() <= 0 || job->paused) continue;
            until(job->lastByte + job->request.stallLimit);
        }
        return static_cast<int>(sleep.count());
    }

    void Add(std::unique_ptr<Job> owned) {
        Job* job = owned.release();
        if (!idle_.empty()) {
            job->easy = idle_.back();
            idle_.pop_back();
        } else {
            job->easy = curl_easy_init();
        }
        job->start = job->lastByte = Clock::now();
        if (job->easy == nullptr || !Configure(*job) ||
            curl_multi_add_handle(multi_, job->easy) != CURLM_OK) {
            Finish(job, CURLE_FAILED_INIT, false);
            return;
        }
        active_.push_back(job);
    }

    void Finish(Job* job, CURLcode code, bool added = true) {
        if (job->easy != nullptr) {
            FillHead(*job);
            // Removing an unfinished transfer closes its connection; a finished one stays cached.
            if (added) curl_multi_remove_handle(multi_, job->easy);
            curl_easy_setopt(job->easy, CURLOPT_COOKIEFILE, nullptr);
            curl_easy_reset(job->easy);
            if (idle_.size() < kIdleEasyHandles) {
                idle_.push_back(job->easy);
            } else {
                curl_easy_cleanup(job->easy);
            }
        }
        curl_slist_free_all(job->headerList);
        if (job->sawSetCookie && job->request.cookies) CookieStore::Get().Flush();
        job->response.error = ErrorOf(*job, code);
        job->response.elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - job->start);
        std::unique_ptr<Job> owned(job);
        {
            std::lock_guard lock(mutex_);
            --inFlight_;
        }
        owned->done(std::move(owned->response));
    }

    struct Timer {
        Clock::time_point when;
        std::uint64_t order = 0;
        std::function<void()> task;
        // The earliest first; of the same time, the one handed in first.
        bool operator<(const Timer& other) const {
            return when != other.when ? when > other.when : order > other.order;
        }
    };

    CURLM* multi_ = nullptr;
    std::thread::id thread_;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    std::vector<Timer> incomingTimers_;
    std::size_t inFlight_ = 0;
    // The loop's own.
    std::vector<CURL*> idle_;
    std::vector<Job*> active_;
    std::priority_queue<Timer> timers_;
    std::uint64_t timerOrder_ = 0;
};

}  // namespace

void StartTransfer(TransferRequest request, std::function<void(TransferResponse)> done) {
    auto job = std::make_unique<Job>();
    job->request = std::move(request);
    job->done = std::move(done);
    Loop::Get().Start(std::move(job));
}

TransferResponse PerformTransfer(TransferRequest request) {
    struct Waiting {
        std::mutex mutex;
        std::condition_variable ended;
        std::optional<TransferResponse> response;
    };
    auto waiting = std::make_shared<Waiting>();
    StartTransfer(std::move(request), [waiting](TransferResponse response) {
        std::lock_guard lock(waiting->mutex);
        waiting->response = std::move(response);
        waiting->ended.notify_all();
    });
    std::unique_lock lock(waiting->mutex);
    waiting->ended.wait(lock, [&] { return waiting->response.has_value(); });
    return std::move(*waiting->response);
}

void WakeEngine() {
    Loop::Get().Wake();
}

void CallAt(EngineClock::time_point when, std::function<void()> task) {
    Loop::Get().Schedule(when, std::move(task));
}

bool TransferResponse::Answered() const {
    if (status < 200) return false;
    // A redirect is followed: a transfer that ended on one, with no body, got nowhere.
    return !(error != TransferError::None && bodyBytes == 0 && status >= 300 && status < 400);
}

std::size_t TransfersInFlight() {
    return Loop::Get().InFlight();
}

}  // namespace vantrel::http
