#include "download/download_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <optional>
#include <system_error>
#include <utility>

#include "download/local_path.h"
#include "download/name_template.h"
#include "download/origin_marks.h"
#include "download/picture_writer.h"
#include "download/response_block.h"
#include "download/retry.h"
#include "download/sniff.h"
#include "download/temporary_files.h"
#include "download/unique_name.h"
#include "http/body_buffers.h"
#include "http/internet.h"
#include "http/resolve.h"
#include "http/url.h"
#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::download {

namespace {

// Longer delays are cut to this, so that adding them to the clock cannot overflow.
constexpr long long kLongestDelayMs = 7LL * 24 * 3600 * 1000;

struct ResponseHead {
    int status = 0;
    std::optional<unsigned long long> contentLength;
    bool encoded = false;  // a Content-Encoding other than identity: the body size may differ
    std::string_view contentType;
};

ResponseHead ParseLastResponseHead(std::string_view raw) {
    ResponseHead head;
    const ResponseBlock block = LastResponseBlock(raw);
    const std::size_t space = block.statusLine.find(' ');
    if (space != std::string_view::npos) {
        const std::string_view code = block.statusLine.substr(space + 1, 3);
        if (code.size() == 3 &&
            std::all_of(code.begin(), code.end(), [](char c) { return c >= '0' && c <= '9'; })) {
            head.status = (code[0] - '0') * 100 + (code[1] - '0') * 10 + (code[2] - '0');
        }
    }
    for (const std::string_view line : block.headerLines) {
        if (text::StartsWithIgnoreCase(line, "content-length:")) {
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
    // For the report.
    int status = 0;
    std::size_t received = 0;
    std::chrono::milliseconds elapsed{0};
    std::string headers;
};

FetchedPicture FetchPicture(std::string_view url, const DownloadSettings& settings,
                            const RunChoices& choices, const CancelSignal& cancel,
                            std::string extraHeaders) {
    std::string headers;
    FetchOptions options;
    options.extraHeaders = std::move(extraHeaders);
    options.timeLimit = settings.timeLimitSeconds;
    options.limitOnlyStalls = choices.limitOnlyStalls;
    options.headersOut = &headers;
    options.cancel = cancel.Flag();
    FetchedPicture fetched;
    const auto start = std::chrono::steady_clock::now();
    fetched.body = settings.fetch ? settings.fetch(url, options) : FetchWithTimeLimit(url, options);
    fetched.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    fetched.received = fetched.body.size();

    // headersOut is only filled by a fetch that completed; an empty body alone cannot tell a
    // failure from an empty picture.
    const ResponseHead head = ParseLastResponseHead(headers);
    fetched.status = head.status;
    if (headers.empty() || cancel.Cancelled()) {
        fetched.outcome = PictureOutcome::FetchFailed;
    } else if (head.status < 200 || head.status > 299) {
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
    if (fetched.outcome != PictureOutcome::Saved) {
        // Its buffer may serve the next large body.
        http::GiveBackBodyBuffer(std::move(fetched.body));
        fetched.body = std::string();
    }
    fetched.headers = std::move(headers);
    return fetched;
}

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
    if (!cancel.Cancelled()) {
        item.report.position = item.position;
        item.report.recordAddress = item.address;
        item.report.path = std::move(path);
        item.report.outcome = item.outcome;
        window.ReportPicture(item.report);
        window.SetProgressPosition(tally.finished);
    }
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

std::string_view OutcomeText(PictureOutcome outcome) {
    switch (outcome) {
        case PictureOutcome::Saved:
            return "saved";
        case PictureOutcome::AlreadySaved:
            return "saved before (in the download history)";
        case PictureOutcome::FolderFailed:
            return "the host folder could not be created";
        case PictureOutcome::FetchFailed:
            return "no response (time limit, connection failure or cancel)";
        case PictureOutcome::BadStatus:
            return "the response is no success (status outside 200-299)";
        case PictureOutcome::Incomplete:
            return "the body does not match its Content-Length";
        case PictureOutcome::EmptyBody:
            return "the response has no body";
        case PictureOutcome::WebPage:
            return "a web page came instead of a picture";
        case PictureOutcome::WriteFailed:
            return "the file could not be written";
    }
    return "unknown";
}

std::string FailureText(const PictureReport& report) {
    switch (report.outcome) {
        case PictureOutcome::Saved:
        case PictureOutcome::AlreadySaved:
            return {};
        case PictureOutcome::FolderFailed:
            return "无法创建文件夹";
        case PictureOutcome::FetchFailed:
            return "超时或连接失败";
        case PictureOutcome::BadStatus:
            return "HTTP " + std::to_string(report.status);
        case PictureOutcome::Incomplete:
            return "数据不完整";
        case PictureOutcome::EmptyBody:
            return "空响应";
        case PictureOutcome::WebPage:
            return "不是图片";
        case PictureOutcome::WriteFailed:
            return "写入失败";
    }
    return "失败";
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
    const RunChoices choices = window.Choices();
    // A malformed template names pictures the plain way.
    const NameTemplate nameTemplate(choices.nameTemplate);
    window.ShowProgress();
    window.SetProgressMaximum(report.planned);

    const Parallelism parallelism = Clamped(window.FetchParallelism());
    // A connection kept open for every fetch that may be in flight to one host.
    if (parallelism.total > 1) http::KeepIdleTransfers(static_cast<std::size_t>(parallelism.total));
    Tally tally;
    PictureWriter writer(
        [&](PictureItem& item) { ConcludeRecord(item, tally, list, window, cancel); },
        settings.syncWrites);
    FetchLanes lanes(parallelism, cancel);

    // Pictures that failed wait here for another try, holding no lane meanwhile. Lanes add to the
    // queue, the run's thread takes from it.
    using Clock = std::chrono::steady_clock;
    std::mutex retriesMutex;
    RetryQueue<PreparedRecord> retries;

    const auto finish = [&](bool cancelled) {
        lanes.Finish();
        writer.Close();
        http::ReleaseIdleBodyBuffers();
        report.saved = tally.saved;
        report.failed = tally.failed;
        report.cancelled = cancelled;
        return report;
    };

    // Fetches the record's picture and hands it to the writer, or queues it for another try.
    const auto fetchAndHand = [&](PreparedRecord prepared) {
        FetchedPicture fetched =
            FetchPicture(prepared.url, settings, choices, cancel, prepared.headers);
        // A login or hotlink page comes again on every try.
        if (fetched.outcome != PictureOutcome::Saved &&
            fetched.outcome != PictureOutcome::WebPage && prepared.retry <= choices.retries &&
            !cancel.Cancelled() && IsWorthRetrying(fetched.status, !fetched.headers.empty())) {
            const auto due = Clock::now() + RetryWait(prepared.retry, fetched.status,
                                                      fetched.headers, settings.retryUnit);
            ++prepared.retry;
            std::lock_guard lock(retriesMutex);
            retries.Add(std::move(prepared), due);
            return;
        }
        PictureItem& item = prepared.item;
        item.outcome = fetched.outcome;
        if (choices.extensionFromContent && fetched.outcome == PictureOutcome::Saved) {
            item.fileName =
                PathWithExtension(item.fileName, PictureExtension(fetched.body, fetched.headers));
        }
        item.body = std::move(fetched.body);
        item.report.status = fetched.status;
        item.report.bytes = fetched.received;
        item.report.elapsed = fetched.elapsed;
        item.report.responseHeaders = std::move(fetched.headers);
        writer.Push(std::move(item));
    };
    // Starts the fetch in a turn for its host: here when one at a time, else on a lane.
    const auto startFetch = [&](PreparedRecord prepared, long long delay) {
        const std::string host = prepared.host;
        if (!lanes.WaitForTurn(host, delay)) return false;
        lanes.Start(host, [&fetchAndHand, prepared = std::move(prepared)]() mutable {
            fetchAndHand(std::move(prepared));
        });
        return true;
    };
    const auto takeDue = [&]() -> std::optional<PreparedRecord> {
        std::lock_guard lock(retriesMutex);
        return retries.TakeDue(Clock::now());
    };
    // The retries due by now; false once the run is cancelled.
    const auto startDue = [&] {
        while (!cancel.Cancelled()) {
            std::optional<PreparedRecord> due = takeDue();
            if (!due) return true;
            // The wait before a retry stands in for the delay.
            if (!startFetch(std::move(*due), 0)) return false;
        }
        return false;
    };

    for (std::size_t position = 1; position <= report.planned; ++position) {
        if (!startDue()) return finish(true);
        // Records deleted during the run can leave fewer than N; the run ends at the new end.
        const std::optional<pictures::PictureRecord> record = list.RecordAt(position);
        if (!record) break;

        // The page shown is read afresh for every record: switching tabs during a run sends the
        // remaining pictures to the new page's host.
        const std::string shown = window.CurrentPageAddress();
        // The start page or an empty tab has no host: the record's own page stands in for it.
        const std::string_view page = PageForPicture(shown, record->page);
        PreparedRecord prepared;
        prepared.url = http::ResolvePictureAddress(record->address, page);
        prepared.host = http::UrlHost(prepared.url);
        PictureItem& item = prepared.item;
        item.position = position;
        item.address = record->address;
        item.outcome = PictureOutcome::FolderFailed;
        item.report.address = prepared.url;
        if (const std::optional<std::string> before =
                SavedBefore(settings, choices, prepared.url)) {
            item.outcome = PictureOutcome::AlreadySaved;
            item.report.path = *before;
        } else {
            item.folder =
                PictureFolder(settings.root, FolderAddress(shown, record->page, prepared.url));
            if (item.folder.ready) {
                item.fileName =
                    NamePicture(nameTemplate, item.folder, position, *record, prepared.url);
            }
        }
        if (item.folder.ready) {
            report.lastFolder = item.folder.path;
            if (choices.skipSaved) item.history = settings.history.get();
            if (choices.recordOrigin) {
                item.origin = PictureOrigin{prepared.url, record->page, record->caption};
            }
            const RequestIdentity identity =
                settings.identity ? settings.identity() : RequestIdentity{};
            prepared.headers = PictureRequestHeaders(*record, identity);
            // Read before every fetch, so a change during a run applies from the next picture.
            const long long delay = std::min<long long>(window.DelayMs(), kLongestDelayMs);
            if (!startFetch(std::move(prepared), delay)) return finish(true);
        } else {
            writer.Push(std::move(prepared.item));
        }
        ++report.processed;
        if (cancel.Cancelled()) return finish(true);
    }
    // The last tries, each when it is due. A fetch still in flight may yet queue one.
    for (;;) {
        lanes.WaitUntilIdle();
        std::optional<Clock::time_point> next;
        {
            std::lock_guard lock(retriesMutex);
            if (!retries.Empty()) next = retries.NextDue();
        }
        if (!next) break;
        const auto wait = std::chrono::ceil<std::chrono::milliseconds>(*next - Clock::now());
        if (wait.count() > 0 && !cancel.WaitFor(wait)) return finish(true);
        if (!startDue()) return finish(true);
    }

    finish(false);
    window.HideProgress();
    window.RunFinished(report);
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

bool DownloadManager::StartDownload(std::string root) {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    if (cancel_.Cancelled()) return false;
    auto run = std::make_unique<Run>();
    Run* raw = run.get();
    DownloadSettings settings = settings_;
    if (!root.empty()) settings.root = std::move(root);
    try {
        raw->thread = std::thread([this, raw, settings = std::move(settings)] {
            raw->report = DownloadAllPictures(list_, window_, settings, cancel_);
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
