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
    QByteArray data = QByteArray::fromRawData(bytes.data(), static_cast<qsizetype>(bytes.size()));
    QBuffer buffer(&data);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer);
    reader.setAllocationLimit(kMostDecodeMegabytes);
    const QSize size = reader.size();
    if (size.isValid() && (size.width() > side || size.height() > side)) {
        // Formats that can (JPEG) decode straight to the small size.
        reader.setScaledSize(size.scaled(side, side, Qt::KeepAspectRatio).expandedTo({1, 1}));
    }
    QImage image = reader.read();
    if (image.isNull()) return {};
    if (image.width() > side || image.height() > side) {
        image = image.scaled(side, side, Qt::KeepAspectRatio, Qt::SmoothTransformation);
    }
    return image;
}

PreviewLoader::PreviewLoader(Deliver deliver)
    : deliver_(std::move(deliver)), cancel_(std::make_shared<std::atomic<bool>>(false)) {
    pool_.setMaxThreadCount(kThreads);
}

PreviewLoader::~PreviewLoader() {
    download::CancelFetch(*cancel_);
    pool_.clear();
    pool_.waitForDone();
}

void PreviewLoader::Request(std::string address, std::string url, std::string headers,
                            int timeLimit) {
    pool_.start([this, cancel = cancel_, address = std::move(address), url = std::move(url),
                 headers = std::move(headers), timeLimit] {
        if (cancel->load()) return;
        download::FetchOptions options;
        options.extraHeaders = headers;
        options.timeLimit = timeLimit;
        options.cancel = cancel.get();
        const std::string bytes = download::FetchWithTimeLimit(url, options);
        if (cancel->load()) return;
        deliver_(address, DecodePreview(bytes, kSide));
    });
}

}  // namespace vantrel::app
