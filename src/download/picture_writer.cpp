#include "download/picture_writer.h"

#include <algorithm>
#include <atomic>
#include <chrono>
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

// A sync that takes no longer than this found the file system quick.
constexpr auto kQuickSync = std::chrono::microseconds(500);

// Threads kept to sync the files of a batch together with the thread that hands them the batch.
// A file system serves syncs that wait together with one trip to the disk, where syncs one after
// another would make a trip each.
class SyncCrew {
  public:
    ~SyncCrew() {
        {
            std::lock_guard lock(mutex_);
            closing_ = true;
        }
        work_.notify_all();
        for (std::thread& helper : helpers_) helper.join();
    }

    // Syncs every file; returns once all are synced.
    void SyncAll(const std::vector<text::PendingFile*>& files) {
        // Helpers for as many files as there are beside this thread's, kept for later batches.
        while (helpers_.size() < std::min(files.size() - 1, kSyncHelpers)) {
            try {
                helpers_.emplace_back([this] { Help(); });
            } catch (const std::system_error&) {
                break;  // those already there and this thread do it
            }
        }
        {
            std::lock_guard lock(mutex_);
            files_ = &files;
            next_ = 0;
            left_ = files.size();
            ++round_;
        }
        work_.notify_all();
        SyncSome();
        std::unique_lock lock(mutex_);
        done_.wait(lock, [this] { return left_ == 0; });
        files_ = nullptr;
    }

  private:
    void Help() {
        std::uint64_t seen = 0;
        std::unique_lock lock(mutex_);
        for (;;) {
            work_.wait(lock, [&] { return closing_ || round_ != seen; });
            if (closing_) return;
            seen = round_;
            lock.unlock();
            SyncSome();
            lock.lock();
        }
    }

    // Takes files of the round in turn until none is left to take.
    void SyncSome() {
        std::unique_lock lock(mutex_);
        while (files_ != nullptr && next_ < files_->size()) {
            text::PendingFile* file = (*files_)[next_++];
            lock.unlock();
            file->Sync();
            lock.lock();
            if (--left_ == 0) done_.notify_all();
        }
    }

    std::mutex mutex_;
    std::condition_variable work_;
    std::condition_variable done_;
    const std::vector<text::PendingFile*>* files_ = nullptr;
    std::size_t next_ = 0;
    std::size_t left_ = 0;
    std::uint64_t round_ = 0;
    bool closing_ = false;
    std::vector<std::thread> helpers_;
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

void PictureWriter::Push(PictureItem item, bool wake) {
    if (!thread_.joinable()) {
        std::deque<Staged> one;
        one.push_back(Stage(std::move(item)));
        Commit(one);
        return;
    }
    const std::size_t bytes = item.body.size();
    {
        std::unique_lock lock(mutex_);
        room_.wait(lock, [&] { return queued_ == 0 || queued_ + bytes <= queueBytes_; });
        queued_ += bytes;
        peakQueued_ = std::max(peakQueued_, queued_);
        waiting_.push_back(std::move(item));
    }
    // After the lock is let go: the writer woken must not wait for it at once.
    if (wake) ready_.notify_one();
}

void PictureWriter::Wake() {
    ready_.notify_one();
}

void PictureWriter::Close() {
    {
        std::lock_guard lock(mutex_);
        closing_ = true;
    }
    ready_.notify_one();
    if (thread_.joinable()) thread_.join();
    crew_.reset();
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

void PictureWriter::SyncTogether(std::deque<Staged>& batch) {
    std::vector<text::PendingFile*> files;
    for (auto& staged : batch) {
        if (staged.file.Holds()) files.push_back(&staged.file);
    }
    if (files.size() < 2) return;  // a single file is synced by its commit
    // Where a sync comes back at once (a tmpfs, a disk whose cache takes the writes) waiting
    // together gains nothing: the files are synced here one after another until one is slow,
    // and only the rest then go to the crew.
    std::size_t synced = 0;
    while (synced < files.size()) {
        const auto start = std::chrono::steady_clock::now();
        files[synced++]->Sync();
        if (std::chrono::steady_clock::now() - start > kQuickSync) break;
    }
    if (files.size() - synced < 2) {
        for (; synced < files.size(); ++synced) files[synced]->Sync();
        return;
    }
    if (!crew_) crew_ = std::make_unique<SyncCrew>();
    crew_->SyncAll({files.begin() + static_cast<std::ptrdiff_t>(synced), files.end()});
}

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
