#pragma once

// Writes the pictures of a run on a thread of its own, so that fetching goes on while the disk
// works. The bodies that wait for it are bounded by bytes: a fetch that hands one over waits while
// more than kWriterQueueBytes wait already (one body always may, however large).
//
// Each picture is written under a temporary name first. The temporaries of a batch are then
// synced, all at once (by the writer's thread and up to kSyncHelpers threads that the writer
// keeps for its whole life, started when a batch first needs them), and renamed, so that after a
// power cut a picture's name holds the whole picture or what stood there before, never a part,
// while the syncs of a batch wait for the disk together rather than one after another. A batch ends
// when nothing more waits to be written, or at kBatchFiles files or kBatchBytes bytes. Only then is
// each record of the batch concluded, in the order the records came. A picture never replaces a
// different one already under its name: it takes the next free numbered name instead
// (unique_name.h).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "download/history.h"
#include "download/local_path.h"
#include "download/origin_marks.h"
#include "download/outcome.h"
#include "text/atomic_file.h"

namespace vantrel::download {

inline constexpr std::size_t kWriterQueueBytes = std::size_t{64} << 20;
inline constexpr std::size_t kBatchFiles = 64;
inline constexpr std::size_t kBatchBytes = std::size_t{64} << 20;
// Threads that sync the files of a batch beside the writer's own.
inline constexpr std::size_t kSyncHelpers = 7;

// The helpers that sync the files of a batch beside the writer's thread (picture_writer.cpp).
class SyncCrew;

// One record's picture on its way to its file.
struct PictureItem {
    std::size_t position = 0;
    std::string address;  // as the record holds it
    FolderResult folder;
    // The name asked for; after the write, the name taken (a numbered one when a different
    // picture held it) or found holding the same bytes.
    std::string fileName;
    PictureOutcome outcome{};  // the fetch's verdict; a failed write turns Saved into WriteFailed
    // The picture, already in its temporary beside its final name; or, without one, the body
    // handed over whole (written only when the outcome is Saved).
    text::PendingFile file;
    std::string body;
    DownloadHistory* history = nullptr;   // given: a saved picture is entered there
    std::optional<PictureOrigin> origin;  // given: a saved picture is marked with it
    PictureReport report;                 // what the fetch found; completed when it is concluded
};

class PictureWriter {
  public:
    // Called on the writer's thread for every item, in the order they were pushed, once its file
    // has its final name or it failed; the body is gone by then.
    using Conclude = std::function<void(PictureItem& item)>;

    // `sync` false leaves out the sync before each rename (only to measure what it costs).
    explicit PictureWriter(Conclude conclude, bool sync = true,
                           std::size_t queueBytes = kWriterQueueBytes);
    ~PictureWriter();
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    // Safe from any thread; waits while the bodies waiting are over the bound. Without `wake`
    // the item waits until the writer is woken (Wake, Close) or wakes for another item: a caller
    // that hands over many items in a short time wakes it once for all of them.
    void Push(PictureItem item, bool wake = true);
    // Makes the writer take what waits. Safe from any thread.
    void Wake();
    // Returns once every item pushed has been concluded.
    void Close();

    // The most body bytes that ever waited at once (tests).
    std::size_t PeakQueuedBytes() const;

    // A written picture waiting for its commit (picture_writer.cpp).
    struct Staged;

  private:
    void Loop();
    Staged Stage(PictureItem item);
    void Commit(std::deque<Staged>& batch);
    void SyncTogether(std::deque<Staged>& batch);

    const Conclude conclude_;
    const bool sync_;
    const std::size_t queueBytes_;
    mutable std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<PictureItem> waiting_;
    std::size_t queued_ = 0;  // body bytes pushed and not yet written
    std::size_t peakQueued_ = 0;
    bool closing_ = false;
    std::unique_ptr<SyncCrew> crew_;  // the writer's thread's
    std::thread thread_;
};

}  // namespace vantrel::download
