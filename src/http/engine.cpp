#include "http/engine.h"

#include <curl/curl.h>

#include <algorithm>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <system_error>
#include <thread>
#include <utility>

#include "http/cookie_store.h"
#include "http/curl_init.h"
#include "http/internet.h"
#include "http/transfer_setup.h"
#include "text/ascii.h"

namespace vantrel::http {

namespace {

using Clock = std::chrono::steady_clock;

// The longest the loop sleeps when neither curl nor a limit of ours has a timer due: a wake-up
// ends every sleep anyway, so this only bounds how stale a forgotten cancel flag may go.
constexpr int kLongestSleepMs = 1000;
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
    job->response.bodyBytes += n;
    if (job->response.bodyBytes > kMaxBodyBytes) {
        job->ending = TransferError::TooLarge;
        return 0;
    }
    if (job->request.onBody && !job->request.onBody({data, n}, job->response)) {
        job->ending = TransferError::Refused;
        return 0;
    }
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
        curl_multi_wakeup(multi_);
    }

    void Wake() {
        if (running_) curl_multi_wakeup(multi_);
    }

    std::size_t InFlight() {
        std::lock_guard lock(mutex_);
        return inFlight_;
    }

  private:
    Loop() {
        InitCurlOnce();
        multi_ = curl_multi_init();
        if (multi_ == nullptr) return;
        curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, kCachedConnections);
        try {
            std::thread([this] { Run(); }).detach();
            running_ = true;
        } catch (const std::system_error&) {
        }
    }

    void Run() {
        std::vector<Job*> active;
        for (;;) {
            std::vector<std::unique_ptr<Job>> incoming;
            {
                std::lock_guard lock(mutex_);
                incoming.swap(incoming_);
            }
            for (auto& job : incoming) Add(std::move(job), active);
            // Cancels first: a cancelled transfer must not deliver another byte.
            const auto now = Clock::now();
            for (std::size_t i = 0; i < active.size();) {
                Job& job = *active[i];
                const TransferRequest& r = job.request;
                if (r.cancel != nullptr && r.cancel->load(std::memory_order_acquire)) {
                    job.ending = TransferError::Cancelled;
                } else if (r.stallLimit.count() > 0 && now - job.lastByte >= r.stallLimit) {
                    job.ending = TransferError::TimedOut;
                }
                if (job.ending != TransferError::None) {
                    active.erase(active.begin() + static_cast<std::ptrdiff_t>(i));
                    Finish(&job, CURLE_ABORTED_BY_CALLBACK);
                } else {
                    ++i;
                }
            }
            int running = 0;
            curl_multi_perform(multi_, &running);
            int queued = 0;
            while (CURLMsg* msg = curl_multi_info_read(multi_, &queued)) {
                if (msg->msg != CURLMSG_DONE) continue;
                Job* job = nullptr;
                curl_easy_getinfo(msg->easy_handle, CURLINFO_PRIVATE, &job);
                const CURLcode code = msg->data.result;
                active.erase(std::remove(active.begin(), active.end(), job), active.end());
                Finish(job, code);
            }
            curl_multi_poll(multi_, nullptr, 0, SleepMs(active), nullptr);
        }
    }

    // Until the nearest limit on silence; curl's own timers shorten the wait further.
    static int SleepMs(const std::vector<Job*>& active) {
        auto sleep = std::chrono::milliseconds(kLongestSleepMs);
        const auto now = Clock::now();
        for (const Job* job : active) {
            if (job->request.stallLimit.count() <= 0) continue;
            const auto left = std::chrono::ceil<std::chrono::milliseconds>(
                job->lastByte + job->request.stallLimit - now);
            sleep = std::clamp(left, std::chrono::milliseconds(0), sleep);
        }
        return static_cast<int>(sleep.count());
    }

    void Add(std::unique_ptr<Job> owned, std::vector<Job*>& active) {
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
        active.push_back(job);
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

    CURLM* multi_ = nullptr;
    std::atomic<bool> running_{false};
    std::mutex mutex_;
    std::vector<std::unique_ptr<Job>> incoming_;
    std::size_t inFlight_ = 0;
    std::vector<CURL*> idle_;  // the loop's own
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

std::size_t TransfersInFlight() {
    return Loop::Get().InFlight();
}

}  // namespace vantrel::http
