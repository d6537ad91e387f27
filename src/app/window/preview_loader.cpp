/*
 * Builds small checklist previews on a private thread pool. Request puts a job at the front of a
 * bounded deque, trims the oldest jobs and starts a loader thread only while fewer than kThreads
 * run. Each loader thread repeatedly takes the newest job, fetches it with the shared cancel_
 * flag, decodes it to at most kSide pixels and hands the result to deliver_. running_ and the
 * deque share one mutex, so a thread that finds the deque empty and quits does so atomically with
 * respect to new requests. The destructor cancels, empties the deque and joins the pool.
 */
#include "app/window/preview_loader.h"

#include <QBuffer>
#include <QByteArray>
#include <QImageReader>
#include <utility>

#include "download/fetch.h"

namespace vantrel::app {

namespace {

// Decoding never takes more than this for one picture, whatever its header claims.
constexpr int kMostDecodeMegabytes = 256;

}  // namespace

QImage DecodePreview(std::string_view bytes, int side) {
    // fromRawData does not copy, so `bytes` must outlive the buffer and reader, which all end with
    // this function.
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMostDecodeMegabytes);
    // Only the header is read here; the size is invalid when the format cannot tell it in advance.
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side)) {
        // Formats that can (JPEG) decode straight to the small size.
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    // Formats that ignore the scaled size still come out full size, so they are shrunk here with
    // smooth scaling.
    if (image.width() > side || image.height() > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

PreviewLoader::PreviewLoader(Deliver deliver) : deliver_(std::move(deliver)) {
    pool_.setMaxThreadCount(kThreads);
}

PreviewLoader::~PreviewLoader() {
    // Fetches under way were handed cancel_ and stop early, and each loader thread sees the flag
    // at its next pass and quits.
    download::CancelFetch(cancel_);
    {
        std::lock_guard lock(mutex_);
        waiting_.clear();
    }
    // Joining here ensures no loader thread calls deliver_ or touches members after they are
    // destroyed.
    pool_.waitForDone();
}

std::vector<std::string> PreviewLoader::Request(std::string address, std::string url,
                                                std::string headers, int timeLimit) {
    std::vector<std::string> dropped;
    bool start = false;
    {
        std::lock_guard lock(mutex_);
        waiting_.push_front({std::move(address), std::move(url), std::move(headers), timeLimit});
        // Example: the 65th request while 64 wait pushes out the oldest one, whose address goes
        // back to the caller.
        while (waiting_.size() > kMostWaiting) {
            dropped.push_back(std::move(waiting_.back().address));
            waiting_.pop_back();
        }
        // running_ counts threads from before they are scheduled, so at most kThreads loaders
        // exist. A request arriving after a loader quits on an empty deque starts a new one.
        if (running_ < kThreads) {
            ++running_;
            start = true;
        }
    }
    // Started outside the lock; the pool may run Run at once, and Run takes the same mutex.
    if (start) pool_.start([this] { Run(); });
    return dropped;
}

void PreviewLoader::Run() {
    for (;;) {
        Job job;
        {
            std::lock_guard lock(mutex_);
            // The decrement and the empty check happen under the lock Request uses, so no job is
            // left waiting without a loader thread.
            if (cancel_.load() || waiting_.empty()) {
                --running_;
                return;
            }
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        download::FetchOptions options;
        options.extraHeaders = job.headers;
        options.timeLimit = job.timeLimit;
        options.cancel = &cancel_;
        // The fetch runs without the lock, so Request can keep queueing meanwhile.
        const std::string bytes = download::FetchWithTimeLimit(job.url, options);
        if (cancel_.load()) continue;  // ends at the top
        // Bytes that are no readable picture give a null preview, which is still delivered for the
        // address.
        deliver_(job.address, DecodePreview(bytes, kSide));
    }
}

}  // namespace vantrel::app
