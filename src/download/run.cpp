#include "download/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <utility>

#include "download/kept_part.h"
#include "download/local_path.h"
#include "download/name_template.h"
#include "download/origin_marks.h"
#include "download/picture_fetch.h"
#include "download/picture_writer.h"
#include "download/retry.h"
#include "download/sniff.h"
#include "download/temporary_files.h"
#include "download/unique_name.h"
#include "http/body_buffers.h"
#include "http/engine.h"
#include "http/resolve.h"
#include "http/url.h"

namespace vantrel::download {

namespace {

using Clock = http::EngineClock;

// Longer delays are cut to this, so that adding them to the clock cannot overflow.
constexpr long long kLongestDelayMs = 7LL * 24 * 3600 * 1000;
// The writer is woken at most this often during a walk: pictures that end closer together are
// synced, renamed and concluded as one batch, for one wake-up of its thread.
constexpr auto kWriterWakeEvery = std::chrono::milliseconds(5);

// The file saved before for the address, when the user chose to pass over such pictures and the
// file is still there.
std::optional<std::string> SavedBefore(const RunSettings& settings, std::string_view url) {
    if (!settings.choices.skipSaved || !settings.history) return std::nullopt;
    std::optional<std::string> file = settings.history->Find(url);
    struct stat st {};
    if (!file || ::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file;
}

// ---------------------------------------------------------------------------------------------
// One record's way, step by step. The walk takes every record in list order on the engine's
// thread, where its fetch also ends; the conclusion comes on the writer's thread.

// A record ready for its fetch: the address made absolute against the page shown now, the host
// folder created, the file name made.
struct PreparedRecord {
    PictureItem item;  // outcome FolderFailed until the fetch judges it
    std::string url;
    std::string host;     // of the picture's address: the turns of fetches are counted by it
    std::string headers;  // the extra request lines of the record
    int retry = 1;        // the number of the next retry, should this fetch fail
    Clock::time_point startedAt;  // of its last fetch
};

// What a run has finished so far; touched only by the writer's thread until it is closed.
struct Tally {
    std::size_t finished = 0;
    std::size_t saved = 0;
    std::size_t failed = 0;
};

// The end of a record's way, once its file has its final name (or it failed): a saved picture's
// record is marked downloaded and entered in the history, the window hears why a picture
// failed, and the progress counts the record as finished.
void ConcludeRecord(PictureItem& item, Tally& tally, pictures::PictureList& list,
                    DownloadWindow& window, const CancelSignal& cancel) {
    std::string path = item.report.path;
    if (item.outcome != PictureOutcome::AlreadySaved && item.folder.ready) {
        path = item.folder.path + "/" + item.fileName;
    }
    if (item.outcome == PictureOutcome::Saved && item.history) {
        item.history->Add(item.report.address, path);
    }
    if (item.outcome == PictureOutcome::Saved && item.origin) {
        MarkOrigin(item.folder, item.fileName, *item.origin, std::time(nullptr));
    }
    if (item.outcome == PictureOutcome::Saved || item.outcome == PictureOutcome::AlreadySaved) {
        ++tally.saved;
        // Only if the position still holds the record fetched: a removal during the run shifts
        // the positions.
        list.MarkDownloaded(item.position, item.address);
    } else {
        // Left pending, so it is still in the checklist for the next run.
        ++tally.failed;
    }
    ++tally.finished;
    // A cancelled run leaves the window alone: it may be going away.
    item.report.position = item.position;
    item.report.recordAddress = item.address;
    item.report.path = std::move(path);
    item.report.outcome = item.outcome;
    cancel.Tell([&] {
        window.ReportPicture(item.report);
        window.SetProgressPosition(tally.finished);
    });
}

// The walk through the records, on the transfer engine's thread: each record is Prepared and
// Started in its turn, its picture Handed on when its fetch Ends, and the failed ones tried again
// when they are due. Nothing here sleeps: the delay before a fetch and the wait before a retry are
// timers of the engine's loop, and a fetch's end or a cancel pumps the walk on. Shared with those
// timers and fetches, which may outlive the run: once Finished it touches nothing of the run.
class Walk : public std::enable_shared_from_this<Walk> {
  public:
    Walk(pictures::PictureList& list, DownloadWindow& window, const RunSettings& settings,
         const CancelSignal& cancel, PictureWriter& writer, FetchThreads& threads,
         std::size_t planned, bool partsFound, std::uint64_t partsKeptBefore)
        : list_(list),
          window_(window),
          settings_(settings),
          cancel_(cancel),
          writer_(writer),
          threads_(threads),
          limits_(Clamped(settings.parallelism)),
          planned_(planned),
          partsFound_(partsFound),
          partsKeptBefore_(partsKeptBefore) {}

    // Puts the walk on the engine and waits until it is over; false when it was cancelled.
    bool Go() {
        Kick();
        std::unique_lock lock(mutex_);
        over_.wait(lock, [this] { return finished_; });
        return walked_;
    }

    // Makes the walk look at where it stands, on the engine's thread. Safe from any thread.
    void Kick() {
        http::CallAt(Clock::now(), [self = shared_from_this()] { self->Pump(); });
    }

    // Read once the walk is over.
    std::size_t processed() const { return processed_; }
    const std::string& lastFolder() const { return lastFolder_; }

  private:
    // A record prepared, waiting for its turn.
    struct Waiting {
        PreparedRecord prepared;
        long long delayMs = 0;
        Clock::time_point preparedAt;
        bool retry = false;
    };

    bool Parallel() const { return limits_.total > 1; }

    // Starts whatever may start now, in list order: a retry that is due, else the next record.
    // One at a time, the next record is prepared once the fetch before it has ended and starts
    // after the delay; with more at once, each record starts once the fetches in flight leave
    // room for it and the delay has passed since the last start to its host. A record that
    // cannot start yet holds up those after it.
    void Pump() {
        if (over()) return;
        for (;;) {
            if (cancel_.Cancelled()) {
                // The fetches in flight end at once on the cancel; the last one to end closes.
                if (inFlight_ == 0) Finish(false);
                return;
            }
            const auto now = Clock::now();
            if (!waiting_ && !TakeNext(now)) break;
            if (!waiting_) continue;  // a record that needed no fetch
            if (!waiting_->retry) {
                // A retry that has come due, and may start now, goes before the record prepared
                // while it waited: a site that asked for a pause is asked first for the picture
                // it refused.
                const PreparedRecord* due = retries_.PeekDue(now);
                if (due && FreeFor(due->host) && HeldUntil(due->host, now) <= now) {
                    putBack_ = std::move(waiting_);
                    waiting_ = Waiting{std::move(*retries_.TakeDue(now)), 0, now, true};
                }
            }
            Waiting& w = *waiting_;
            const std::string& host = w.prepared.host;
            const auto delay = std::chrono::milliseconds(std::max(w.delayMs, 0LL));
            const bool free = FreeFor(host);
            Clock::time_point readyAt = w.preparedAt + delay;
            if (Parallel()) {
                const auto last = lastStart_.find(host);
                readyAt = last == lastStart_.end() ? now : last->second + delay;
            }
            readyAt = std::max(readyAt, HeldUntil(host, now));
            if (!free) break;  // the end of a fetch pumps again
            if (now < readyAt) {
                PumpAt(readyAt);
                break;
            }
            PreparedRecord prepared = std::move(w.prepared);
            waiting_.reset();
            Start(std::move(prepared));
            if (over()) return;
        }
        if (waiting_ || putBack_) return;
        if (!retries_.Empty()) {
            PumpAt(retries_.NextDue());
        } else if (position_ > planned_ && inFlight_ == 0) {
            Finish(true);
        }
    }

    // Whether the fetches in flight leave room for one to the host: one at a time, none may be in
    // flight; with more at once, the number in all and to the host. A site that asked for a pause
    // gets one fetch at a time from then on: its limit is met again at once by fetches side by
    // side.
    bool FreeFor(const std::string& host) {
        if (!Parallel()) return inFlight_ == 0;
        const int perHost = pausedAt_.count(host) != 0 ? 1 : limits_.perHost;
        return inFlight_ < limits_.total && perHost_[host] < perHost;
    }

    // Until when the host asked to be left alone; `now` or earlier when it is not.
    Clock::time_point HeldUntil(const std::string& host, Clock::time_point now) {
        const auto held = heldUntil_.find(host);
        if (held == heldUntil_.end()) return now;
        if (held->second > now) return held->second;
        heldUntil_.erase(held);
        return now;
    }

    // Takes the retry due now, or prepares the next record when its time has come; false when
    // neither is there.
    bool TakeNext(Clock::time_point now) {
        if (std::optional<PreparedRecord> due = retries_.TakeDue(now)) {
            // The wait before a retry stands in for the delay.
            waiting_ = Waiting{std::move(*due), 0, now, true};
            return true;
        }
        if (putBack_) {
            waiting_ = std::move(putBack_);
            putBack_.reset();
            return true;
        }
        if (position_ > planned_ || (!Parallel() && inFlight_ > 0)) return false;
        // Records deleted during the run can leave fewer than N; the run ends at the new end.
        const std::optional<pictures::PictureRecord> record = list_.RecordAt(position_);
        if (!record) {
            position_ = planned_ + 1;
            return false;
        }
        PreparedRecord prepared = Prepare(position_, *record);
        ++position_;
        ++processed_;
        if (!prepared.item.folder.ready) {
            ToWriter(std::move(prepared.item));
            return true;
        }
        // Read before every fetch, so a change during a run applies from the next picture.
        const long long delay = std::min<long long>(window_.DelayMs(), kLongestDelayMs);
        waiting_ = Waiting{std::move(prepared), delay, now};
        return true;
    }

    // The address made absolute against the page shown now, the host folder created, the file
    // name and the request lines made.
    PreparedRecord Prepare(std::size_t position, const pictures::PictureRecord& record) {
        // The page shown is read afresh for every record: switching tabs during a run sends the
        // remaining pictures to the new page's host.
        const std::string shown = window_.CurrentPageAddress();
        // The start page or an empty tab has no host: the record's own page stands in for it.
        const std::string_view page = PageForPicture(shown, record.page);
        PreparedRecord prepared;
        prepared.url = http::ResolvePictureAddress(record.address, page);
        prepared.host = http::UrlHost(prepared.url);
        PictureItem& item = prepared.item;
        item.position = position;
        item.address = record.address;
        item.outcome = PictureOutcome::FolderFailed;
        item.report.address = prepared.url;
        if (const std::optional<std::string> before = SavedBefore(settings_, prepared.url)) {
            item.outcome = PictureOutcome::AlreadySaved;
            item.report.path = *before;
            return prepared;
        }
        item.folder =
            PictureFolder(settings_.root, FolderAddress(shown, record.page, prepared.url));
        if (!item.folder.ready) return prepared;
        item.fileName = NamePicture(nameTemplate_, item.folder, position, record, prepared.url);
        if (!item.folder.ready) return prepared;
        lastFolder_ = item.folder.path;
        if (choices_.skipSaved) item.history = settings_.history.get();
        if (choices_.recordOrigin) {
            item.origin = PictureOrigin{prepared.url, record.page, record.caption};
        }
        prepared.headers = PictureRequestHeaders(record, settings_.identity);
        return prepared;
    }

    // The fetch in the turn taken for its host: a transfer of the engine, or the settings' fetch
    // function on a thread of its own; either way it Ends on the engine's thread.
    void Start(PreparedRecord prepared) {
        const std::string host = prepared.host;
        ++inFlight_;
        ++perHost_[host];
        prepared.startedAt = Clock::now();
        lastStart_[host] = Clock::now();
        // Most runs find no part of a cut picture and cut none: they do not look for one.
        const bool mayHavePart = partsFound_ || KeptPartsSoFar() != partsKeptBefore_;
        auto plan =
            PlanFetch(prepared.url, settings_, cancel_, prepared.headers, prepared.item.folder,
                      prepared.item.fileName, prepared.item.address, mayHavePart);
        // Held apart: what a fetch carries moves, a function of the fetch is copied.
        auto held = std::make_shared<PreparedRecord>(std::move(prepared));
        auto self = shared_from_this();
        if (!settings_.fetch) {
            FetchOnEngine(std::move(plan), cancel_, [self, held, host](FetchedPicture fetched) {
                self->Ended(host, std::move(*held), std::move(fetched));
            });
            return;
        }
        threads_.Run([self, plan = std::move(plan), held, host]() mutable {
            // The delay counts from when the fetch really starts: a thread that was slow to wake
            // must not bring the next start to the host closer.
            const auto began = Clock::now();
            http::CallAt(began, [self, host, began] {
                if (self->over()) return;
                Clock::time_point& last = self->lastStart_[host];
                last = std::max(last, began);
            });
            auto fetched =
                std::make_shared<FetchedPicture>(FetchHere(*plan, self->settings_, self->cancel_));
            plan.reset();
            http::CallAt(Clock::now(), [self, held, host, fetched] {
                self->Ended(host, std::move(*held), std::move(*fetched));
            });
        });
    }

    void Ended(const std::string& host, PreparedRecord prepared, FetchedPicture fetched) {
        --inFlight_;
        if (--perHost_[host] == 0) perHost_.erase(host);
        if (over()) return;
        Hand(std::move(prepared), std::move(fetched));
        Pump();
    }

    // Hands the picture fetched to the writer, or queues it for another try.
    void Hand(PreparedRecord prepared, FetchedPicture fetched) {
        const auto now = Clock::now();
        const auto due =
            now + RetryWait(prepared.retry, fetched.status, fetched.headers, settings_.retryUnit);
        // A site that says it is asked too often (429) or too busy (503, which is what a server's
        // limit of requests or connections answers) is asked nothing more until the wait of
        // this answer is over, and then one picture at a time: the pictures after this one would
        // only meet the same answer and use up their tries. Only where the user chose retries:
        // without them every picture is asked once, in its turn.
        bool askedBefore = false;
        if (choices_.retries > 0 && !cancel_.Cancelled() &&
            (fetched.status == 429 || fetched.status == 503)) {
            // A fetch already under way when the site first asked for the pause was refused
            // for the fetches beside it, not for its own sake: that costs it no try.
            const auto paused = pausedAt_.find(prepared.host);
            askedBefore = paused != pausedAt_.end() && paused->second >= prepared.startedAt;
            Clock::time_point& held = heldUntil_[prepared.host];
            held = std::max(held, due);
            pausedAt_[prepared.host] = now;
            // The pictures of the site that wait for their retry wait for the site as well.
            retries_.DueNoSooner(
                held, [&](const PreparedRecord& waiting) { return waiting.host == prepared.host; });
        }
        // A login or hotlink page comes again on every try.
        if (fetched.outcome != PictureOutcome::Saved &&
            fetched.outcome != PictureOutcome::WebPage &&
            (askedBefore || prepared.retry <= choices_.retries) && !cancel_.Cancelled() &&
            IsWorthRetrying(fetched.status, !fetched.headers.empty())) {
            if (!askedBefore) ++prepared.retry;
            const auto at = std::max(due, HeldUntil(prepared.host, now));
            retries_.Add(std::move(prepared), at);
            return;
        }
        PictureItem& item = prepared.item;
        item.outcome = fetched.outcome;
        if (choices_.extensionFromContent && fetched.outcome == PictureOutcome::Saved) {
            item.fileName =
                PathWithExtension(item.fileName, PictureExtension(fetched.head, fetched.headers));
        }
        item.file = std::move(fetched.file);
        item.report.status = fetched.status;
        item.report.bytes = fetched.received;
        item.report.elapsed = fetched.elapsed;
        item.report.responseHeaders = std::move(fetched.headers);
        ToWriter(std::move(item));
    }

    void ToWriter(PictureItem item) {
        writer_.Push(std::move(item), false);
        if (writerWakeDue_) return;
        writerWakeDue_ = true;
        http::CallAt(Clock::now() + kWriterWakeEvery, [self = shared_from_this()] {
            self->writerWakeDue_ = false;
            if (!self->over()) self->writer_.Wake();
        });
    }

    // One timer for the earliest time the walk waits for; a later one left standing only pumps.
    void PumpAt(Clock::time_point when) {
        if (pumpAt_ && *pumpAt_ <= when) return;
        pumpAt_ = when;
        http::CallAt(when, [self = shared_from_this(), when] {
            if (self->pumpAt_ == when) self->pumpAt_.reset();
            self->Pump();
        });
    }

    bool over() const { return ended_; }

    void Finish(bool walked) {
        ended_ = true;
        waiting_.reset();
        putBack_.reset();
        retries_ = RetryQueue<PreparedRecord>();
        std::lock_guard lock(mutex_);
        walked_ = walked;
        finished_ = true;
        over_.notify_all();
    }

    pictures::PictureList& list_;
    DownloadWindow& window_;
    const RunSettings& settings_;
    const CancelSignal& cancel_;
    const RunChoices& choices_ = settings_.choices;
    PictureWriter& writer_;
    FetchThreads& threads_;
    const Parallelism limits_;
    const std::size_t planned_;
    const bool partsFound_;
    const std::uint64_t partsKeptBefore_;
    // A malformed template names pictures the plain way.
    const NameTemplate nameTemplate_{choices_.nameTemplate};

    // The engine's thread's alone.
    bool ended_ = false;
    std::size_t position_ = 1;
    std::size_t processed_ = 0;
    std::string lastFolder_;
    std::optional<Waiting> waiting_;
    // The record a due retry went before; it is next.
    std::optional<Waiting> putBack_;
    int inFlight_ = 0;
    std::map<std::string, int> perHost_;
    std::map<std::string, Clock::time_point> lastStart_;
    // Hosts that asked to be left alone until a time (a 429 or a 503).
    std::map<std::string, Clock::time_point> heldUntil_;
    // Hosts that asked so in this run, with when they last did.
    std::map<std::string, Clock::time_point> pausedAt_;
    // Pictures that failed wait here for another try, holding no turn meanwhile.
    RetryQueue<PreparedRecord> retries_;
    std::optional<Clock::time_point> pumpAt_;
    bool writerWakeDue_ = false;

    std::mutex mutex_;
    std::condition_variable over_;
    bool finished_ = false;
    bool walked_ = false;
};

// One run: Begin on the run's thread, the Walk on the engine's, the writer's conclusions on its
// own thread, and End back on the run's thread.
class Run {
  public:
    Run(pictures::PictureList& list, DownloadWindow& window, const RunSettings& settings,
        CancelSignal& cancel)
        : list_(list),
          window_(window),
          settings_(settings),
          cancel_(cancel),
          writer_(
              [this](PictureItem& item) { ConcludeRecord(item, tally_, list_, window_, cancel_); },
              settings.syncWrites),
          threads_(Clamped(settings.parallelism).total) {}

    RunReport Go() {
        Begin();
        auto walk = std::make_shared<Walk>(list_, window_, settings_, cancel_, writer_, threads_,
                                           report_.planned, partsFound_, partsKeptBefore_);
        // A cancel makes the walk look at once: it may be waiting for a delay or a retry.
        const int waker = cancel_.AddWaker([walk] { walk->Kick(); });
        const bool walked = walk->Go();
        cancel_.RemoveWaker(waker);
        report_.processed = walk->processed();
        report_.lastFolder = walk->lastFolder();
        End();
        // Fetches still in flight when the window closed end as a cancel too.
        report_.cancelled = !walked || !cancel_.Tell([&] {
            window_.HideProgress();
            window_.RunFinished(report_);
            if (!report_.lastFolder.empty()) window_.OpenFolder(report_.lastFolder);
            window_.RefreshPictureView();
        });
        return report_;
    }

  private:
    void Begin() {
        // What a killed run left half-written; those of runs under way now stay. The parts of cut
        // pictures stay for their records, not for records deleted since.
        std::vector<std::string> addresses;
        for (const pictures::PictureRecord& record : list_.Snapshot()) {
            addresses.push_back(record.address);
        }
        const KeptPartOwners owners(addresses);
        partsKeptBefore_ = KeptPartsSoFar();
        RemoveStaleDownloadTemporaries(settings_.root, &owners);
        partsFound_ = owners.OwnedAny();
        // Records appended from here on wait for the next run.
        report_.planned = list_.Size();
        cancel_.Tell([&] {
            window_.ShowProgress();
            window_.SetProgressMaximum(report_.planned);
        });
    }

    void End() {
        // Every fetch has ended by now; the writer concludes what it still holds.
        threads_.Finish();
        writer_.Close();
        http::ReleaseIdleBodyBuffers();
        report_.saved = tally_.saved;
        report_.failed = tally_.failed;
    }

    pictures::PictureList& list_;
    DownloadWindow& window_;
    const RunSettings& settings_;
    CancelSignal& cancel_;
    RunReport report_;
    bool partsFound_ = false;
    std::uint64_t partsKeptBefore_ = 0;
    Tally tally_;  // the writer's
    PictureWriter writer_;
    FetchThreads threads_;
};

}  // namespace

RunReport DownloadAllPictures(pictures::PictureList& list, DownloadWindow& window,
                              const RunSettings& settings, CancelSignal& cancel) {
    if (cancel.Cancelled()) {
        RunReport report;
        report.cancelled = true;
        return report;
    }
    return Run(list, window, settings, cancel).Go();
}

}  // namespace vantrel::download
