#include "download/picture_writer.h"

#include <algorithm>
#include <atomic>
#include <system_error>
#include <utility>
#include <vector>

#include "download/unique_name.h"
#include "http/body_buffers.h"
#include "text/atomic_file.h"

namespace vantrel::download {

struct PictureWriter::Staged {
    PictureItem item;
    text::PendingFile file;  // holds the written temporary until the commit
};

PictureWriter::PictureWriter(Conclude conclude, bool sync, std::size_t queueBytes)
    : conclude_(std::move(conclude)), sync_(sync), queueBytes_(queueBytes) {
    try {
        thread_ = std::thread([this] { Loop(); });
    } catch (const std::system_error&) {
        // Without a thread of its own every picture is written as it comes.
    }
}

PictureWriter::~PictureWriter() {
    Close();
}

void PictureWriter::Push(PictureItem item) {
    if (!thread_.joinable()) {
        std::deque<Staged> one;
        one.push_back(Stage(std::move(item)));
        Commit(one);
        return;
    }
    const std::size_t bytes = item.body.size();
    std::unique_lock lock(mutex_);
    room_.wait(lock, [&] { return queued_ == 0 || queued_ + bytes <= queueBytes_; });
    queued_ += bytes;
    peakQueued_ = std::max(peakQueued_, queued_);
    waiting_.push_back(std::move(item));
    ready_.notify_one();
}

void PictureWriter::Close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
}

std::size_t PictureWriter::PeakQueuedBytes() const {
    std::lock_guard lock(mutex_);
    return peakQueued_;
}

void PictureWriter::Loop() {
    std::deque<Staged> batch;
    std::size_t batchBytes = 0;
    for (;;) {
        PictureItem item;
        {
            std::unique_lock lock(mutex_);
            if (waiting_.empty() && !batch.empty()) {
                // Nothing more to write for now: the batch is synced while the next comes.
                lock.unlock();
                Commit(batch);
                batchBytes = 0;
                lock.lock();
            }
            ready_.wait(lock, [this] { return !waiting_.empty() || closing_; });
            if (waiting_.empty()) break;
            item = std::move(waiting_.front());
            waiting_.pop_front();
        }
        const std::size_t bytes = item.body.size();
        batch.push_back(Stage(std::move(item)));
        {
            std::lock_guard lock(mutex_);
            queued_ -= bytes;
        }
        room_.notify_all();
        batchBytes += bytes;
        if (batch.size() >= kBatchFiles || batchBytes >= kBatchBytes) {
            Commit(batch);
            batchBytes = 0;
        }
    }
    Commit(batch);
}

PictureWriter::Staged PictureWriter::Stage(PictureItem item) {
    Staged staged;
    if (item.file.Holds()) {
        staged.file = std::move(item.file);
    } else if (item.outcome == PictureOutcome::Saved &&
               StagePictureFile(item.folder, item.fileName, item.body, staged.file) !=
                   text::WriteStatus::Written) {
        item.outcome = PictureOutcome::WriteFailed;
    }
    if (sync_) staged.file.StartWriteback();
    // Written or not, the body is done with; its buffer may serve the next large body.
    http::GiveBackBodyBuffer(std::move(item.body));
    item.body = std::string();
    staged.item = std::move(item);
    return staged;
}

namespace {

// Syncs every file at once: the writer's thread and up to kSyncHelpers threads more take them in
// turn. A file system serves syncs that wait together with one trip to the disk, where syncs one
// after another would make a trip each.
void SyncTogether(std::deque<PictureWriter::Staged>& batch) {
    std::vector<text::PendingFile*> files;
    for (auto& staged : batch) {
        if (staged.file.Holds()) files.push_back(&staged.file);
    }
    std::atomic<std::size_t> next{0};
    const auto syncSome = [&] {
        for (std::size_t i = next++; i < files.size(); i = next++) files[i]->Sync();
    };
    std::vector<std::thread> helpers;
    for (std::size_t i = 1; i < files.size() && helpers.size() < kSyncHelpers; ++i) {
        try {
            helpers.emplace_back(syncSome);
        } catch (const std::system_error&) {
            break;  // those already there and this thread do it
        }
    }
    syncSome();
    for (std::thread& helper : helpers) helper.join();
}

}  // namespace

void PictureWriter::Commit(std::deque<Staged>& batch) {
    if (sync_ && batch.size() > 1) SyncTogether(batch);
    for (Staged& staged : batch) {
        // A file synced above is only renamed here; a failed sync is reported by its commit.
        if (staged.item.outcome == PictureOutcome::Saved) {
            // A name taken by a different picture keeps it; this one gets a numbered name.
            const SaveResult saved =
                staged.file.Holds()
                    ? CommitWithoutReplacing(staged.file, staged.item.fileName, sync_)
                    : SaveResult{};
            if (saved.status == SaveStatus::WriteFailed) {
                staged.item.outcome = PictureOutcome::WriteFailed;
            } else {
                staged.item.fileName = saved.path;
            }
        }
        staged.file = text::PendingFile();  // a temporary that took no name goes now
        conclude_(staged.item);
    }
    batch.clear();
}

}  // namespace vantrel::download
