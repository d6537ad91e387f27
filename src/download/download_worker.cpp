#include "download/download_worker.h"

#include <sys/stat.h>

#include <algorithm>
#include <charconv>
#include <deque>
#include <optional>
#include <system_error>
#include <utility>

#include "download/local_path.h"
#include "download/response_block.h"
#include "download/retry.h"
#include "download/sniff.h"
#include "download/unique_name.h"
#include "http/resolve.h"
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
                            const CancelSignal& cancel, std::string extraHeaders) {
    std::string headers;
    FetchOptions options;
    options.extraHeaders = std::move(extraHeaders);
    options.timeLimit = settings.timeLimitSeconds;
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
    } else {
        fetched.outcome = PictureOutcome::Saved;
    }
    if (fetched.outcome != PictureOutcome::Saved) fetched.body.clear();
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

// Writes the pictures of a run in order on a thread of its own, so that the next fetch does not
// wait for the disk. A record is marked, and the progress moves, once its turn here is done.
class PictureWriter {
  public:
    struct Item {
        std::size_t position = 0;
        std::string address;
        std::string path;
        PictureOutcome outcome = PictureOutcome::FolderFailed;
        std::string body;
        DownloadHistory* history = nullptr;  // given: a saved picture is entered there
        PictureReport report;                // its outcome is settled in Handle
    };

    PictureWriter(pictures::PictureList& list, DownloadWindow& window, const CancelSignal& cancel)
        : list_(list), window_(window), cancel_(cancel) {
        try {
            thread_ = std::thread([this] { Loop(); });
        } catch (const std::system_error&) {
            // Without a thread of its own every picture is written as it comes.
        }
    }
    ~PictureWriter() { Close(); }
    PictureWriter(const PictureWriter&) = delete;
    PictureWriter& operator=(const PictureWriter&) = delete;

    void Push(Item item) {
        if (!thread_.joinable()) {
            Handle(item);
            return;
        }
        std::unique_lock<std::mutex> lock(mutex_);
        // A few bodies may wait; more would only hold memory while the disk is slow.
        room_.wait(lock, [this] { return waiting_.size() < kMaxWaiting; });
        waiting_.push_back(std::move(item));
        ready_.notify_one();
    }

    // Returns once every picture handed over has had its turn.
    void Close() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            closing_ = true;
        }
        ready_.notify_one();
        if (thread_.joinable()) thread_.join();
    }

    // Read after Close.
    std::size_t Saved() const { return saved_; }
    std::size_t Failed() const { return failed_; }

  private:
    static constexpr std::size_t kMaxWaiting = 4;

    void Loop() {
        for (;;) {
            Item item;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                ready_.wait(lock, [this] { return !waiting_.empty() || closing_; });
                if (waiting_.empty()) return;
                item = std::move(waiting_.front());
                waiting_.pop_front();
            }
            room_.notify_one();
            Handle(item);
        }
    }

    void Handle(Item& item) {
        if (item.outcome == PictureOutcome::Saved) {
            // A name taken by a different picture keeps it; this one gets a numbered name.
            const SaveResult saved = SaveWithoutReplacing(item.path, item.body);
            if (saved.status == SaveStatus::WriteFailed) {
                item.outcome = PictureOutcome::WriteFailed;
            } else {
                item.path = saved.path;
                if (item.history) item.history->Add(item.report.address, item.path);
            }
        }
        if (item.outcome == PictureOutcome::Saved || item.outcome == PictureOutcome::AlreadySaved) {
            ++saved_;
            // Only if the position still holds the record fetched: a removal during the run
            // shifts the positions.
            list_.MarkDownloaded(item.position, item.address);
        } else {
            // Left pending, so it is still in the checklist for the next run.
            ++failed_;
        }
        // A cancelled run leaves the window alone: it may be going away.
        if (!cancel_.Cancelled()) {
            item.report.position = item.position;
            item.report.recordAddress = item.address;
            item.report.path = item.path;
            item.report.outcome = item.outcome;
            window_.ReportPicture(item.report);
            window_.SetProgressPosition(item.position);
        }
    }

    pictures::PictureList& list_;
    DownloadWindow& window_;
    const CancelSignal& cancel_;
    std::mutex mutex_;
    std::condition_variable ready_;
    std::condition_variable room_;
    std::deque<Item> waiting_;
    bool closing_ = false;
    std::size_t saved_ = 0;
    std::size_t failed_ = 0;
    std::thread thread_;
};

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
    // Records appended from here on wait for the next run.
    report.planned = list.Size();
    const RunChoices choices = window.Choices();
    window.ShowProgress();
    window.SetProgressMaximum(report.planned);

    PictureWriter writer(list, window, cancel);
    const auto finish = [&](bool cancelled) {
        writer.Close();
        report.saved = writer.Saved();
        report.failed = writer.Failed();
        report.cancelled = cancelled;
        return report;
    };

    // Pictures that failed wait here for another try, holding no fetch meanwhile.
    struct Retry {
        PictureWriter::Item item;  // without a body or an outcome yet
        std::string url;
        std::string headers;  // the extra request lines of the record
        int retry = 1;
    };
    using Clock = std::chrono::steady_clock;
    RetryQueue<Retry> retries;
    // Fetches the picture of the item and hands it to the writer, or queues it for another try.
    const auto fetchAndHand = [&](PictureWriter::Item item, const std::string& url,
                                  std::string headers, int retry) {
        FetchedPicture fetched = FetchPicture(url, settings, cancel, headers);
        if (fetched.outcome != PictureOutcome::Saved && retry <= choices.retries &&
            !cancel.Cancelled() && IsWorthRetrying(fetched.status, !fetched.headers.empty())) {
            const auto due = Clock::now() +
                             RetryWait(retry, fetched.status, fetched.headers, settings.retryUnit);
            retries.Add(Retry{std::move(item), url, std::move(headers), retry + 1}, due);
            return;
        }
        item.outcome = fetched.outcome;
        if (choices.extensionFromContent && fetched.outcome == PictureOutcome::Saved) {
            item.path =
                PathWithExtension(item.path, PictureExtension(fetched.body, fetched.headers));
        }
        item.body = std::move(fetched.body);
        item.report.status = fetched.status;
        item.report.bytes = fetched.received;
        item.report.elapsed = fetched.elapsed;
        item.report.responseHeaders = std::move(fetched.headers);
        writer.Push(std::move(item));
    };
    const auto tryDueAgain = [&] {
        while (!cancel.Cancelled()) {
            std::optional<Retry> due = retries.TakeDue(Clock::now());
            if (!due) return;
            fetchAndHand(std::move(due->item), due->url, std::move(due->headers), due->retry);
        }
    };

    for (std::size_t position = 1; position <= report.planned; ++position) {
        tryDueAgain();
        if (cancel.Cancelled()) return finish(true);
        // Records deleted during the run can leave fewer than N; the run ends at the new end.
        const std::optional<pictures::PictureRecord> record = list.RecordAt(position);
        if (!record) break;

        // The page shown is read afresh for every record: switching tabs during a run sends the
        // remaining pictures to the new page's host.
        const std::string page = window.CurrentPageAddress();
        const std::string url = http::ResolvePictureAddress(record->address, page);
        const FolderResult folder = PictureFolder(settings.root, page);

        PictureWriter::Item item;
        item.position = position;
        item.address = record->address;
        item.report.address = url;
        if (const std::optional<std::string> before = SavedBefore(settings, choices, url)) {
            item.outcome = PictureOutcome::AlreadySaved;
            item.path = *before;
        } else if (folder.ready) {
            report.lastFolder = folder.path;
            if (choices.skipSaved) item.history = settings.history.get();
            // Read before every fetch, so a change during a run applies from the next picture.
            const long long delay = std::min<long long>(window.DelayMs(), kLongestDelayMs);
            if (delay > 0 && !cancel.WaitFor(std::chrono::milliseconds(delay))) {
                return finish(true);
            }
            item.path = PictureFilePath(folder.path, position, record->caption);
            const RequestIdentity identity =
                settings.identity ? settings.identity() : RequestIdentity{};
            fetchAndHand(std::move(item), url, PictureRequestHeaders(*record, identity), 1);
            ++report.processed;
            if (cancel.Cancelled()) return finish(true);
            continue;
        }
        ++report.processed;
        writer.Push(std::move(item));
        if (cancel.Cancelled()) return finish(true);
    }
    // The last tries, each when it is due.
    while (!retries.Empty()) {
        const auto wait =
            std::chrono::ceil<std::chrono::milliseconds>(retries.NextDue() - Clock::now());
        if (wait.count() > 0 && !cancel.WaitFor(wait)) return finish(true);
        tryDueAgain();
        if (cancel.Cancelled()) return finish(true);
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
