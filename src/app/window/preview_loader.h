#pragma once

// The small previews of the checklist: each picture is fetched (with the download's request)
// and decoded at once to at most kSide pixels on a side, on a few threads of its own, so the
// window never waits and a large picture never stays in memory at full size. The newest requests
// go first, and only the newest kMostWaiting wait: a list scrolled through quickly asks for the
// rows it passes, and those that are long out of sight are not fetched at all.

#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace vantrel::app {

class PreviewLoader {
  public:
    static constexpr int kSide = 64;
    static constexpr int kThreads = 2;
    static constexpr std::size_t kMostWaiting = 64;
    // Called on a loader thread with the address asked for and its preview (null when the bytes
    // were no picture Qt can read); it must only hand them to the GUI thread.
    using Deliver = std::function<void(const std::string& address, const QImage& preview)>;

    explicit PreviewLoader(Deliver deliver);
    // Drops what waits and waits for the fetches under way, which are cancelled.
    ~PreviewLoader();
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    // Returns the addresses of older requests that this one pushed out of the waiting list:
    // they get no answer.
    std::vector<std::string> Request(std::string address, std::string url, std::string headers,
                                     int timeLimit);

  private:
    struct Job {
        std::string address;
        std::string url;
        std::string headers;
        int timeLimit = 0;
    };
    // A loader thread: takes the newest request until none waits.
    void Run();

    Deliver deliver_;
    std::atomic<bool> cancel_{false};
    std::mutex mutex_;
    std::deque<Job> waiting_;  // newest first
    int running_ = 0;          // loader threads started and not finished
    QThreadPool pool_;
};

// The picture in `bytes` scaled to fit a square of `side` pixels (never enlarged); a picture whose
// declared size is absurd is not decoded. Null when the bytes are no picture Qt reads.
QImage DecodePreview(std::string_view bytes, int side);

}  // namespace vantrel::app
