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
#include "download/picture_sink.h"
#include "download/picture_writer.h"
#include "download/response_block.h"
#include "download/retry.h"
#include "download/sniff.h"
#include "download/temporary_files.h"
#include "download/unique_name.h"
#include "http/body_buffers.h"
#include "http/engine.h"
#include "http/internet.h"
#include "http/request.h"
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

// Whether a header text ("Name: value\r\n" lines) holds a line that begins with `name:`.
bool HasHeaderLine(std::string_view headers, std::string_view name) {
    while (!headers.empty()) {
        const std::size_t end = headers.find('\n');
        if (text::StartsWithIgnoreCase(text::TrimAscii(headers.substr(0, end)), name)) return true;
        if (end == std::string_view::npos) break;
        headers.remove_prefix(end + 1);
    }
    return false;
}

// What a fetch brought: Saved means a complete 2xx body, in a temporary file still to be named.
struct FetchedPicture {
    PictureOutcome outcome = PictureOutcome::FetchFailed;
    text::PendingFile file;
    std::string head;  // the body's first bytes
    // For the report.
    int status = 0;
    std::size_t received = 0;
    std::chrono::milliseconds elapsed{0};
    std::string headers;
};

// What the response says of the body it came with.
struct Answer {
    bool completed = false;  // the whole response came
    ResponseHead head;
    std::uint64_t bytes = 0;
    std::chrono::milliseconds elapsed{0};
    std::string headers;  // raw, of the last response
};

// Whether the body of an answer with this status may be the picture. A part of a picture answers
// only a request for a part: one that asked for the whole and got 206 holds a cut of it.
bool PictureStatus(int status, bool askedForPart) {
    return status >= 200 && status <= 299 && (status != 206 || askedForPart);
}

PictureOutcome Judge(const Answer& answer, const PictureSink& sink, bool askedForPart) {
    if (sink.WebPage()) return PictureOutcome::WebPage;
    if (sink.WriteFailed()) return PictureOutcome::WriteFailed;
    if (!answer.completed) return PictureOutcome::FetchFailed;
    if (!PictureStatus(answer.head.status, askedForPart)) return PictureOutcome::BadStatus;
    if (answer.head.contentLength && !answer.head.encoded &&
        *answer.head.contentLength != answer.bytes) {
        return PictureOutcome::Incomplete;
    }
    if (answer.bytes == 0) return PictureOutcome::EmptyBody;
    return PictureOutcome::Saved;
}

// One fetch of a record's picture: what it asks for and where its body goes.
struct FetchPlan {
    FetchPlan(FolderResult folder, std::string fileName)
        : sink(std::move(folder), std::move(fileName)) {}
    std::string url;
    FetchOptions options;
    bool askedForPart = false;
    PictureSink sink;
};

std::shared_ptr<FetchPlan> PlanFetch(std::string_view url, const DownloadSettings& settings,
                                     const RunChoices& choices, const CancelSignal& cancel,
                                     std::string extraHeaders, const PictureItem& item) {
    auto plan = std::make_shared<FetchPlan>(item.folder, item.fileName);
    plan->url = url;
    plan->askedForPart = HasHeaderLine(extraHeaders, "range:");
    plan->options.extraHeaders = std::move(extraHeaders);
    plan->options.timeLimit = settings.timeLimitSeconds;
    plan->options.limitOnlyStalls = choices.limitOnlyStalls;
    plan->options.cancel = cancel.Flag();
    return plan;
}

// The fetch function the settings name, its body handed to the sink whole.
Answer FetchThrough(const FetchFunction& fetch, FetchPlan& plan) {
    Answer answer;
    FetchOptions options = plan.options;
    options.headersOut = &answer.headers;
    const auto start = std::chrono::steady_clock::now();
    const std::string body = fetch(plan.url, options);
    answer.elapsed = std::chrono::duration_cast<std::chrono::milliseconds>(
        std::chrono::steady_clock::now() - start);
    // headersOut is only filled by a fetch that completed; an empty body alone cannot tell a
    // failure from an empty picture.
    answer.completed = !answer.headers.empty();
    answer.head = ParseLastResponseHead(answer.headers);
    answer.bytes = body.size();
    if (answer.completed && PictureStatus(answer.head.status, plan.askedForPart) && !body.empty()) {
        plan.sink.Take(body, answer.head.contentType);
        plan.sink.End(answer.head.contentType);
    }
    return answer;
}

// The transfer for the engine, the body going to the sink piece by piece as it comes. The plan
// must outlive the transfer.
http::TransferRequest StreamingRequest(FetchPlan& plan) {
    const FetchOptions& options = plan.options;
    http::TransferRequest request = http::RoutineGet(plan.url, options.extraHeaders);
    const std::chrono::seconds limit(EffectiveTimeLimitSeconds(options.timeLimit));
    if (options.limitOnlyStalls) {
        request.stallLimit = limit;
        request.timeLimit = std::max<std::chrono::milliseconds>(
            limit, std::chrono::seconds(kLongestFlowingFetchSeconds));
    } else {
        request.timeLimit = limit;
    }
    request.cancel = options.cancel;
    request.onBody = [&plan](std::string_view piece, const http::TransferResponse& head) {
        // The body of an error page is of no use, but the response is read to its end.
        if (!PictureStatus(head.status, plan.askedForPart)) return true;
        return plan.sink.Take(piece, head.contentType);
    };
    return request;
}

Answer AnswerOf(const http::TransferResponse& response, FetchPlan& plan) {
    Answer answer;
    answer.completed = response.Completed();
    answer.head.status = response.status;
    if (response.contentLength >= 0) {
        answer.head.contentLength = static_cast<unsigned long long>(response.contentLength);
    }
    answer.head.encoded = response.encoded;
    answer.bytes = response.bodyBytes;
    answer.elapsed = response.elapsed;
    if (answer.completed) {
        answer.headers = response.rawHeaders;
        if (PictureStatus(response.status, plan.askedForPart)) plan.sink.End(response.contentType);
    }
    return answer;
}

FetchedPicture Verdict(const Answer& answer, FetchPlan& plan, const CancelSignal& cancel) {
    FetchedPicture fetched;
    fetched.outcome = cancel.Cancelled() ? PictureOutcome::FetchFailed
                                         : Judge(answer, plan.sink, plan.askedForPart);
    fetched.status = answer.completed ? answer.head.status : 0;
    fetched.received = static_cast<std::size_t>(answer.bytes);
    fetched.elapsed = answer.elapsed;
    fetched.headers = answer.headers;
    if (fetched.outcome == PictureOutcome::Saved) {
        fetched.file = plan.sink.TakeFile();
        fetched.head = plan.sink.Head();
    }
    return fetched;
}

// The fetch on the calling thread.
FetchedPicture FetchHere(FetchPlan& plan, const DownloadSettings& settings,
                         const CancelSignal& cancel) {
    const Answer answer = settings.fetch
                              ? FetchThrough(settings.fetch, plan)
                              : AnswerOf(http::PerformTransfer(StreamingRequest(plan)), plan);
    return Verdict(answer, plan, cancel);
}

// The fetch on the engine, `then` called on the engine's thread when it ends.
void FetchOnEngine(std::shared_ptr<FetchPlan> plan, const CancelSignal& cancel,
                   std::function<void(FetchedPicture)> then) {
    http::TransferRequest request = StreamingRequest(*plan);
    http::StartTransfer(std::move(request),
                        [plan, &cancel, then = std::move(then)](http::TransferResponse response) {
                            then(Verdict(AnswerOf(response, *plan), *plan, cancel));
                        });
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
    item.report.position = item.position;
    item.report.recordAddress = item.address;
    item.report.path = std::move(path);
    item.report.outcome = item.outcome;
    cancel.Tell([&] {
        window.ReportPicture(item.report);
        window.SetProgressPosition(tally.finished);
    });
}

}  // namespace

void CancelSignal::Cancel() {
    {
        std::lock_guard<std::recursive_mutex> telling(telling_);
        std::lock_guard<std::mutex> lock(mutex_);
        flag_.store(true, std::memory_order_release);
    }
    wake_.notify_all();
    // Transfers under way end now, not when curl next looks at them.
    http::WakeEngine();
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
    cancel.Tell([&] {
        window.ShowProgress();
        window.SetProgressMaximum(report.planned);
    });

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
        // Transfers on the engine end at once on a cancel, and report to the writer.
        lanes.WaitUntilIdle();
        lanes.Finish();
        writer.Close();
        http::ReleaseIdleBodyBuffers();
        report.saved = tally.saved;
        report.failed = tally.failed;
        report.cancelled = cancelled;
        return report;
    };

    // Hands the picture fetched to the writer, or queues it for another try.
    const auto hand = [&](PreparedRecord prepared, FetchedPicture fetched) {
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
                PathWithExtension(item.fileName, PictureExtension(fetched.head, fetched.headers));
        }
        item.file = std::move(fetched.file);
        item.report.status = fetched.status;
        item.report.bytes = fetched.received;
        item.report.elapsed = fetched.elapsed;
        item.report.responseHeaders = std::move(fetched.headers);
        writer.Push(std::move(item));
    };
    // Starts the fetch in a turn for its host: here when one at a time; else on the engine, or
    // on a lane for a fetch function of the settings'.
    const auto startFetch = [&](PreparedRecord prepared, long long delay) {
        const std::string host = prepared.host;
        if (!lanes.WaitForTurn(host, delay)) return false;
        auto plan =
            PlanFetch(prepared.url, settings, choices, cancel, prepared.headers, prepared.item);
        // Held apart: what a fetch carries moves, a function of the fetch is copied.
        auto held = std::make_shared<PreparedRecord>(std::move(prepared));
        if (lanes.Parallel() && !settings.fetch) {
            FetchOnEngine(std::move(plan), cancel,
                          [&hand, &lanes, host, held](FetchedPicture fetched) {
                              hand(std::move(*held), std::move(fetched));
                              lanes.GiveBackTurn(host);
                          });
            return true;
        }
        lanes.Start(host, [&hand, &settings, &cancel, plan = std::move(plan), held] {
            FetchedPicture fetched = FetchHere(*plan, settings, cancel);
            hand(std::move(*held), std::move(fetched));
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

    // Fetches still in flight when the window closed end as a cancel too.
    finish(false);
    report.cancelled = !cancel.Tell([&] {
        window.HideProgress();
        window.RunFinished(report);
        if (!report.lastFolder.empty()) window.OpenFolder(report.lastFolder);
        window.RefreshPictureView();
    });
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
