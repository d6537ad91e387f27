#include "download/download_worker.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>

#include "download/local_path.h"
#include "download/picture_writer.h"
#include "download/temporary_files.h"
#include "http/body_buffers.h"
#include "http/internet.h"
#include "http/resolve.h"
#include "http/url.h"
#include "text/ascii.h"
#include "text/atomic_file.h"
#include "text/text.h"

namespace vantrel::download {

namespace {

// Longer delays are cut to this, so that adding them to the clock cannot overflow.
constexpr long long kLongestDelayMs = 7LL * 24 * 3600 * 1000;

struct ResponseHead {
    int status = 0;
    std::optional<unsigned long long> contentLength;
    bool encoded = false;  // a Content-Encoding other than identity: the body size may differ
    std::string contentType;
};

ResponseHead ParseLastResponseHead(std::string_view raw) {
    ResponseHead head;
    while (!raw.empty()) {
        const std::size_t end = raw.find('\n');
        std::string_view line = raw.substr(0, end);
        raw = end == std::string_view::npos ? std::string_view() : raw.substr(end + 1);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

        if (line.substr(0, 5) == "HTTP/") {
            head = ResponseHead{};  // a later block (after a redirect or a 100) replaces it
            const std::size_t space = line.find(' ');
            if (space == std::string_view::npos) continue;
            std::string_view code = line.substr(space + 1, 3);
            if (code.size() == 3 && std::all_of(code.begin(), code.end(),
                                                [](char c) { return c >= '0' && c <= '9'; })) {
                head.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
            }
        } else if (text::StartsWithIgnoreCase(line, "content-length:")) {
            const std::string_view value = text::TrimAscii(line.substr(15));
            unsigned long long length = 0;
            const auto [parsedEnd, error] =
                std::from_chars(value.data(), value.data() + value.size(), length);
            // A length too large to read can match no body held in memory.
            if (error == std::errc::result_out_of_range) length = ~0ULL;
            if (parsedEnd == value.data() + value.size() && parsedEnd != value.data() &&
                error != std::errc::invalid_argument) {
                head.contentLength = length;
            }
        } else if (text::StartsWithIgnoreCase(line, "content-encoding:")) {
            const std::string_view value = text::TrimAscii(line.substr(17));
            head.encoded = !value.empty() && !text::StartsWithIgnoreCase(value, "identity");
        } else if (text::StartsWithIgnoreCase(line, "content-type:")) {
            head.contentType = text::TrimAscii(line.substr(13));
        }
    }
    return head;
}

// What a fetch brought: Saved means a complete 2xx body, still to be written.
struct FetchedPicture {
    PictureOutcome outcome = PictureOutcome::FetchFailed;
    std::string body;
};

FetchedPicture FetchPicture(std::string_view url, const DownloadSettings& settings,
                            const CancelSignal& cancel) {
    std::string headers;
    FetchOptions options;
    options.timeLimit = settings.timeLimitSeconds;
    options.headersOut = &headers;
    options.cancel = cancel.Flag();
    FetchedPicture fetched;
    fetched.body = settings.fetch ? settings.fetch(url, options) : FetchWithTimeLimit(url, options);

    // headersOut is only filled by a fetch that completed; an empty body alone cannot tell a
    // failure from an empty picture.
    if (headers.empty() || cancel.Cancelled()) {
        fetched.outcome = PictureOutcome::FetchFailed;
    } else if (const ResponseHead head = ParseLastResponseHead(headers);
               head.status < 200 || head.status > 299) {
        fetched.outcome = PictureOutcome::BadStatus;
    } else if (head.contentLength && !head.encoded && *head.contentLength != fetched.body.size()) {
        fetched.outcome = PictureOutcome::Incomplete;
    } else if (fetched.body.empty()) {
        fetched.outcome = PictureOutcome::EmptyBody;
    } else if (IsWebPage(head.contentType, fetched.body)) {
        fetched.outcome = PictureOutcome::WebPage;
    } else {
        fetched.outcome = PictureOutcome::Saved;
    }
    if (fetched.outcome != PictureOutcome::Saved) fetched.body.clear();
    return fetched;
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
    std::string host;  // of the picture's address: the turns of fetches are counted by it
};

PreparedRecord PrepareRecord(std::size_t position, const pictures::PictureRecord& record,
                             const std::string& page, const DownloadSettings& settings) {
    PreparedRecord prepared;
    prepared.url = http::ResolvePictureAddress(record.address, page);
    prepared.host = http::UrlHost(prepared.url);
    prepared.item.position = position;
    prepared.item.address = record.address;
    prepared.item.outcome = PictureOutcome::FolderFailed;
    prepared.item.folder = PictureFolder(settings.root, page);
    if (prepared.item.folder.ready) {
        prepared.item.fileName = PictureFileName(position, record.caption);
    }
    return prepared;
}

// The fetch of a prepared record, judged; the body goes with the item to the writer.
void FetchRecord(PreparedRecord& prepared, const DownloadSettings& settings,
                 const CancelSignal& cancel) {
    FetchedPicture fetched = FetchPicture(prepared.url, settings, cancel);
    prepared.item.outcome = fetched.outcome;
    prepared.item.body = std::move(fetched.body);
}

// What a run has finished so far; touched only by the writer's thread until it is closed.
struct Tally {
    std::size_t finished = 0;
    std::size_t saved = 0;
    std::size_t failed = 0;
};

// The end of a record's way, once its file has its final name (or it failed): a saved picture's
// record is marked downloaded, and the progress counts the record as finished.
void ConcludeRecord(const PictureItem& item, Tally& tally, pictures::PictureList& list,
                    DownloadWindow& window, const CancelSignal& cancel) {
    if (item.outcome == PictureOutcome::Saved) {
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
    if (!cancel.Cancelled()) window.SetProgressPosition(tally.finished);
}

}  // namespace

void CancelSignal::Cancel() {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
}

bool CancelSignal::WaitFor(std::chrono::milliseconds duration) {
    std::unique_lock<std::mutex> lock(mutex_);
    return !wake_.wait_for(lock, duration, [this] { return Cancelled(); });
}

bool IsWebPage(std::string_view contentType, std::string_view body) {
    std::string_view type = contentType.substr(0, contentType.find(';'));
    while (!type.empty() && (type.back() == ' ' || type.back() == '\t')) type.remove_suffix(1);
    if (type.size() == 9 && text::StartsWithIgnoreCase(type, "text/html")) return true;

    // A document begins within its first bytes; a picture is never searched through.
    std::string_view start = body.substr(0, 4096);
    if (start.substr(0, 3) == "\xEF\xBB\xBF") start.remove_prefix(3);
    while (!start.empty() &&
           (start.front() == ' ' || start.front() == '\t' || start.front() == '\r' ||
            start.front() == '\n' || start.front() == '\f')) {
        start.remove_prefix(1);
    }
    // The tag name must end where it does in a document: "<htmlx" is no HTML.
    const auto tagStarts = [start](std::string_view tag) {
        if (!text::StartsWithIgnoreCase(start, tag)) return false;
        if (start.size() == tag.size()) return true;
        const char next = start[tag.size()];
        return next == '>' || next == ' ' || next == '\t' || next == '\r' || next == '\n' ||
               next == '\f' || next == '/';
    };
    return tagStarts("<!doctype html") || tagStarts("<html");
}

int ResponseStatus(std::string_view rawHeaders) {
    return ParseLastResponseHead(rawHeaders).status;
}

RunReport DownloadAllPictures(pictures::PictureList& list, DownloadWindow& window,
                              const DownloadSettings& settings, CancelSignal& cancel) {
    RunReport report;
    if (cancel.Cancelled()) {
        report.cancelled = true;
        return report;
    }
    // What a killed run left half-written; those of runs under way now stay.
    RemoveStaleDownloadTemporaries(settings.root);
    // Records appended from here on wait for the next run.
    report.planned = list.Size();
    window.ShowProgress();
    window.SetProgressMaximum(report.planned);

    const Parallelism parallelism = Clamped(window.FetchParallelism());
    // A connection kept open for every fetch that may be in flight to one host.
    if (parallelism.total > 1) http::KeepIdleTransfers(static_cast<std::size_t>(parallelism.total));
    Tally tally;
    PictureWriter writer(
        [&](const PictureItem& item) { ConcludeRecord(item, tally, list, window, cancel); },
        settings.syncWrites);
    FetchLanes lanes(parallelism, cancel);
    const auto finish = [&](bool cancelled) {
        lanes.Finish();
        writer.Close();
        http::ReleaseIdleBodyBuffers();
        report.saved = tally.saved;
        report.failed = tally.failed;
        report.cancelled = cancelled;
        return report;
    };

    for (std::size_t position = 1; position <= report.planned; ++position) {
        // Records deleted during the run can leave fewer than N; the run ends at the new end.
        const std::optional<pictures::PictureRecord> record = list.RecordAt(position);
        if (!record) break;

        // The page shown is read afresh for every record: switching tabs during a run sends the
        // remaining pictures to the new page's host.
        PreparedRecord prepared =
            PrepareRecord(position, *record, window.CurrentPageAddress(), settings);
        if (prepared.item.folder.ready) {
            report.lastFolder = prepared.item.folder.path;
            // Read before every fetch, so a change during a run applies from the next picture.
            const long long delay = std::min<long long>(window.DelayMs(), kLongestDelayMs);
            if (!lanes.WaitForTurn(prepared.host, delay)) return finish(true);
            const std::string host = prepared.host;
            lanes.Start(host,
                        [&writer, &settings, &cancel, prepared = std::move(prepared)]() mutable {
                            FetchRecord(prepared, settings, cancel);
                            writer.Push(std::move(prepared.item));
                        });
        } else {
            writer.Push(std::move(prepared.item));
        }
        ++report.processed;
        if (cancel.Cancelled()) return finish(true);
    }

    finish(false);
    window.HideProgress();
    if (!report.lastFolder.empty()) window.OpenFolder(report.lastFolder);
    window.RefreshPictureView();
    return report;
}

DownloadManager::DownloadManager(pictures::PictureList& list, DownloadWindow& window,
                                 DownloadSettings settings)
    : list_(list), window_(window), settings_(std::move(settings)) {}

DownloadManager::~DownloadManager() {
    CancelAll();
    WaitForRuns();
}

bool DownloadManager::StartDownload() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    if (cancel_.Cancelled()) return false;
    auto run = std::make_unique<Run>();
    Run* raw = run.get();
    try {
        raw->thread = std::thread([this, raw] {
            raw->report = DownloadAllPictures(list_, window_, settings_, cancel_);
            raw->finished.store(true, std::memory_order_release);
        });
    } catch (const std::system_error&) {
        return false;
    }
    runs_.push_back(std::move(run));
    return true;
}

void DownloadManager::CancelAll() {
    cancel_.Cancel();
}

std::vector<RunReport> DownloadManager::WaitForRuns() {
    std::list<std::unique_ptr<Run>> runs;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        runs.swap(runs_);
    }
    std::vector<RunReport> reports;
    for (auto& run : runs) {
        run->thread.join();
    }
    std::lock_guard<std::mutex> lock(mutex_);
    reports.swap(reports_);
    for (auto& run : runs) reports.push_back(std::move(run->report));
    return reports;
}

std::size_t DownloadManager::RunningCount() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return static_cast<std::size_t>(std::count_if(runs_.begin(), runs_.end(), [](const auto& run) {
        return !run->finished.load(std::memory_order_acquire);
    }));
}

void DownloadManager::ReapFinished() {
    for (auto it = runs_.begin(); it != runs_.end();) {
        if ((*it)->finished.load(std::memory_order_acquire)) {
            (*it)->thread.join();
            reports_.push_back(std::move((*it)->report));
            it = runs_.erase(it);
        } else {
            ++it;
        }
    }
}

}  // namespace vantrel::download
