#pragma once

// The small previews of the checklist: each picture is fetched (with the download's request)
// and decoded at once to at most kSide pixels on a side, on a few threads of its own, so the
// window never waits and a large picture never stays in memory at full size.

#include <QImage>
#include <QThreadPool>
#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

namespace vantrel::app {

class PreviewLoader {
  public:
    static constexpr int kSide = 64;
    static constexpr int kThreads = 2;
    // Called on a loader thread with the address asked for and its preview (null when the bytes
    // were no picture Qt can read); it must only hand them to the GUI thread.
    using Deliver = std::function<void(const std::string& address, const QImage& preview)>;

    explicit PreviewLoader(Deliver deliver);
    // Drops what waits and waits for the fetches under way, which are cancelled.
    ~PreviewLoader();
    PreviewLoader(const PreviewLoader&) = delete;
    PreviewLoader& operator=(const PreviewLoader&) = delete;

    void Request(std::string address, std::string url, std::string headers, int timeLimit);

  private:
    Deliver deliver_;
    std::shared_ptr<std::atomic<bool>> cancel_;
    QThreadPool pool_;
};

// The picture in `bytes` scaled to fit a square of `side` pixels (never enlarged); a picture whose
// declared size is absurd is not decoded. Null when the bytes are no picture Qt reads.
QImage DecodePreview(std::string_view bytes, int side);

}  // namespace vantrel::app
