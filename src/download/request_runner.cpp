/*
 * Keeps detached pthreads that each run one HTTP request at a time. A RequestRun takes an idle
 * Runner from a shared stack or starts a new thread, hands it the exchange, and waits on the
 * Runner's condition variable until ended is set. On destruction the Runner goes back to the idle
 * stack, up to kIdleRequestRunners, or is told to quit, after which its own thread deletes it.
 */
#include "download/request_runner.h"

#include <pthread.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "http/request.h"

namespace vantrel::download {

struct RequestRun::Runner {
    std::mutex mutex;
    std::condition_variable changed;
    http::HttpExchange* exchange = nullptr;  // the request to run; null while idle
    bool ended = false;                      // the request handed over has ended
    bool quit = false;                       // told to end instead of waiting idle
};

namespace {

// Enough for the transfer and TLS; the request routine keeps its buffers on the heap.
constexpr std::size_t kStackBytes = std::size_t{1} << 20;

struct IdleRunners {
    std::mutex mutex;
    std::vector<RequestRun::Runner*> runners;
};

// Never destroyed: runners wait in it while the program ends.
IdleRunners& Idle() {
    static IdleRunners* idle = new IdleRunners;
    return *idle;
}

void* RunnerLoop(void* self) {
    auto* runner = static_cast<RequestRun::Runner*>(self);
    std::unique_lock lock(runner->mutex);
    for (;;) {
        runner->changed.wait(lock,
                             [runner] { return runner->exchange != nullptr || runner->quit; });
        if (runner->quit) break;
        http::HttpExchange* exchange = runner->exchange;
        lock.unlock();
        http::PerformHttpRequest(exchange);
        lock.lock();
        runner->exchange = nullptr;
        runner->ended = true;
        runner->changed.notify_all();
    }
    lock.unlock();
    // Once told to quit, no RequestRun refers to the Runner any more, so its thread frees it.
    delete runner;
    return nullptr;
}

RequestRun::Runner* NewRunner() {
    auto* runner = new RequestRun::Runner;
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kStackBytes);
    // Detached, since nothing joins these threads; a runner ends only by quitting.
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_t thread;
    const bool started = pthread_create(&thread, &attr, &RunnerLoop, runner) == 0;
    pthread_attr_destroy(&attr);
    if (!started) {
        delete runner;
        return nullptr;
    }
    return runner;
}

}  // namespace

RequestRun::RequestRun(http::HttpExchange* exchange) {
    {
        IdleRunners& idle = Idle();
        std::lock_guard lock(idle.mutex);
        if (!idle.runners.empty()) {
            // The runner idled most recently is reused first.
            runner_ = idle.runners.back();
            idle.runners.pop_back();
        }
    }
    if (runner_ == nullptr) runner_ = NewRunner();
    if (runner_ == nullptr) return;
    std::lock_guard lock(runner_->mutex);
    // The loop leaves ended true after each request, so the new owner clears it before handing
    // over its exchange; without this, Wait would return at once.
    runner_->ended = false;
    runner_->exchange = exchange;
    runner_->changed.notify_all();
}

RequestRun::~RequestRun() {
    if (runner_ == nullptr) return;
    Wait();
    {
        IdleRunners& idle = Idle();
        std::lock_guard lock(idle.mutex);
        if (static_cast<int>(idle.runners.size()) < kIdleRequestRunners) {
            idle.runners.push_back(runner_);
            // Once it is pushed, another RequestRun may take this runner, so nothing here touches
            // runner_ after the push.
            return;
        }
    }
    std::lock_guard lock(runner_->mutex);
    runner_->quit = true;
    runner_->changed.notify_all();
}

bool RequestRun::WaitUntil(Clock::time_point deadline) {
    if (runner_ == nullptr || ended_) return true;
    std::unique_lock lock(runner_->mutex);
    // The result is kept in ended_, so later waits and the destructor's Wait return without
    // locking.
    ended_ = runner_->changed.wait_until(lock, deadline, [this] { return runner_->ended; });
    return ended_;
}

void RequestRun::Wait() {
    if (runner_ == nullptr || ended_) return;
    std::unique_lock lock(runner_->mutex);
    runner_->changed.wait(lock, [this] { return runner_->ended; });
    ended_ = true;
}

}  // namespace vantrel::download
