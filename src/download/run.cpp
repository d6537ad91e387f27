#include "download/run.h"

#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <ctime>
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
#include "http/resolve.h"
#include "http/url.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;

// Longer delays are cut to this, so that adding them to the clock cannot overflow.
constexpr long long kLongestDelayMs = 7LL * 24 * 3600 * 1000;

// The file saved before for the address, when the user chose to pass over such pictures and the
// file is still there.
std::optional<std::string> SavedBefore(const DownloadSettings& settings, const RunChoices& choices,
                                       std::string_view url) {
    if (!choices.skipSaved || !settings.history) return std::nullopt;
    std::optional<std::string> file = settings.history->Find(url);
    struct stat st {};
    if (!file || ::stat(file->c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return file;
}

// ---------------------------------------------------------------------------------------------
// One record's way, step by step. The run calls these for every record in list order; with
// fetches in parallel, the fetch and what follows it run on a lane, and the conclusion on the
// writer's thread.

// A record ready for its fetch: the address made absolute against the page shown now, the host
// folder created, the file name made.
struct PreparedRecord {
    PictureItem item;  // outcome FolderFailed until the fetch judges it
    std::string url;
    std::string host;     // of the picture's address: the turns of fetches are counted by it
    std::string headers;  // the extra request lines of the record
    int retry = 1;        // the number of the next retry, should this fetch fail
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

// One run, step by step: Begin, then Walk through the records (each Prepared and Started in its
// turn, its picture Handed on when its fetch ends), the last Retries, and End.
class Run {
  public:
    Run(pictures::PictureList& list, DownloadWindow& window, const DownloadSettings& settings,
        CancelSignal& cancel)
        : list_(list),
          window_(window),
          settings_(settings),
          cancel_(cancel),
          choices_(window.Choices()),
          writer_(
              [this](PictureItem& item) { ConcludeRecord(item, tally_, list_, window_, cancel_); },
              settings.syncWrites),
          lanes_(Clamped(window.FetchParallelism()), cancel) {}

    RunReport Go() {
        Begin();
        const bool walked = Walk() && Retries();
        // Fetches still in flight when the window closed end as a cancel too.
        End();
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
        RemoveStaleDownloadTemporaries(settings_.root, &owners);
        // Records appended from here on wait for the next run.
        report_.planned = list_.Size();
        cancel_.Tell([&] {
            window_.ShowProgress();
            window_.SetProgressMaximum(report_.planned);
        });
    }

    // Every record in list order; false once the run is cancelled.
    bool Walk() {
        for (std::size_t position = 1; position <= report_.planned; ++position) {
            if (!StartDueRetries()) return false;
            // Records deleted during the run can leave fewer than N; the run ends at the new end.
            const std::optional<pictures::PictureRecord> record = list_.RecordAt(position);
            if (!record) break;
            PreparedRecord prepared = Prepare(position, *record);
            if (prepared.item.folder.ready) {
                // Read before every fetch, so a change during a run applies from the next picture.
                const long long delay = std::min<long long>(window_.DelayMs(), kLongestDelayMs);
                if (!Start(std::move(prepared), delay)) return false;
            } else {
                writer_.Push(std::move(prepared.item));
            }
            ++report_.processed;
            if (cancel_.Cancelled()) return false;
        }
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
        if (const std::optional<std::string> before =
                SavedBefore(settings_, choices_, prepared.url)) {
            item.outcome = PictureOutcome::AlreadySaved;
            item.report.path = *before;
            return prepared;
        }
        item.folder =
            PictureFolder(settings_.root, FolderAddress(shown, record.page, prepared.url));
        if (!item.folder.ready) return prepared;
        item.fileName = NamePicture(nameTemplate_, item.folder, position, record, prepared.url);
        if (!item.folder.ready) return prepared;
        report_.lastFolder = item.folder.path;
        if (choices_.skipSaved) item.history = settings_.history.get();
        if (choices_.recordOrigin) {
            item.origin = PictureOrigin{prepared.url, record.page, record.caption};
        }
        const RequestIdentity identity =
            settings_.identity ? settings_.identity() : RequestIdentity{};
        prepared.headers = PictureRequestHeaders(record, identity);
        return prepared;
    }

    // Starts the fetch in a turn for its host: here when one at a time; else on the engine, or on
    // a lane for a fetch function of the settings'. False once the run is cancelled.
    bool Start(PreparedRecord prepared, long long delay) {
        const std::string host = prepared.host;
        if (!lanes_.WaitForTurn(host, delay)) return false;
        auto plan = PlanFetch(prepared.url, settings_, choices_, cancel_, prepared.headers,
                              prepared.item.folder, prepared.item.fileName, prepared.item.address);
        // Held apart: what a fetch carries moves, a function of the fetch is copied.
        auto held = std::make_shared<PreparedRecord>(std::move(prepared));
        if (lanes_.Parallel() && !settings_.fetch) {
            FetchOnEngine(std::move(plan), cancel_, [this, host, held](FetchedPicture fetched) {
                Hand(std::move(*held), std::move(fetched));
                lanes_.GiveBackTurn(host);
            });
            return true;
        }
        lanes_.Start(host, [this, plan = std::move(plan), held] {
            Hand(std::move(*held), FetchHere(*plan, settings_, cancel_));
        });
        return true;
    }

    // Hands the picture fetched to the writer, or queues it for another try. On the thread the
    // fetch ended on.
    void Hand(PreparedRecord prepared, FetchedPicture fetched) {
        // A login or hotlink page comes again on every try.
        if (fetched.outcome != PictureOutcome::Saved &&
            fetched.outcome != PictureOutcome::WebPage && prepared.retry <= choices_.retries &&
            !cancel_.Cancelled() && IsWorthRetrying(fetched.status, !fetched.headers.empty())) {
            const auto due = Clock::now() + RetryWait(prepared.retry, fetched.status,
                                                      fetched.headers, settings_.retryUnit);
            ++prepared.retry;
            std::lock_guard lock(retriesMutex_);
            retries_.Add(std::move(prepared), due);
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
        writer_.Push(std::move(item));
    }

    // The retries due by now; false once the run is cancelled.
    bool StartDueRetries() {
        while (!cancel_.Cancelled()) {
            std::optional<PreparedRecord> due;
            {
                std::lock_guard lock(retriesMutex_);
                due = retries_.TakeDue(Clock::now());
            }
            if (!due) return true;
            // The wait before a retry stands in for the delay.
            if (!Start(std::move(*due), 0)) return false;
        }
        return false;
    }

    // The last tries, each when it is due. A fetch still in flight may yet queue one. False once
    // the run is cancelled.
    bool Retries() {
        for (;;) {
            lanes_.WaitUntilIdle();
            std::optional<Clock::time_point> next;
            {
                std::lock_guard lock(retriesMutex_);
                if (!retries_.Empty()) next = retries_.NextDue();
            }
            if (!next) return true;
            const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
            if (wait.count() > 0 && !cancel_.WaitFor(wait)) return false;
            if (!StartDueRetries()) return false;
        }
    }

    void End() {
        // Transfers on the engine end at once on a cancel, and report to the writer.
        lanes_.WaitUntilIdle();
        lanes_.Finish();
        writer_.Close();
        http::ReleaseIdleBodyBuffers();
        report_.saved = tally_.saved;
        report_.failed = tally_.failed;
    }

    pictures::PictureList& list_;
    DownloadWindow& window_;
    const DownloadSettings& settings_;
    CancelSignal& cancel_;
    const RunChoices choices_;
    // A malformed template names pictures the plain way.
    const NameTemplate nameTemplate_{choices_.nameTemplate};
    RunReport report_;
    Tally tally_;  // the writer's
    PictureWriter writer_;
    FetchLanes lanes_;
    // Pictures that failed wait here for another try, holding no turn meanwhile.
    std::mutex retriesMutex_;
    RetryQueue<PreparedRecord> retries_;
};

}  // namespace

RunReport DownloadAllPictures(pictures::PictureList& list, DownloadWindow& window,
                              const DownloadSettings& settings, CancelSignal& cancel) {
    if (cancel.Cancelled()) {
        RunReport report;
        report.cancelled = true;
        return report;
    }
    return Run(list, window, settings, cancel).Go();
}

}  // namespace vantrel::download
