#include "download/download_worker.h"

#include <algorithm>
#include <optional>

#include "download/atomic_file.h"
#include "download/local_path.h"
#include "picking/resolve.h"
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

bool StartsWithIgnoreCase(std::string_view line, std::string_view prefix) {
    return line.size() >= prefix.size() &&
           text::AsciiLower(line.substr(0, prefix.size()), text::CodePage::Utf8) ==
               text::AsciiLower(prefix, text::CodePage::Utf8);
}

std::string_view FieldValue(std::string_view line, std::size_t nameLength) {
    std::string_view value = line.substr(nameLength);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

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
        } else if (StartsWithIgnoreCase(line, "content-length:")) {
            const std::string_view value = FieldValue(line, 15);
            if (!value.empty() && std::all_of(value.begin(), value.end(),
                                              [](char c) { return c >= '0' && c <= '9'; })) {
                head.contentLength = std::stoull(std::string(value));
            }
        } else if (StartsWithIgnoreCase(line, "content-encoding:")) {
            const std::string_view value = FieldValue(line, 17);
            head.encoded = !value.empty() && !StartsWithIgnoreCase(value, "identity");
        }
    }
    return head;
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

int ResponseStatus(std::string_view rawHeaders) {
    return ParseLastResponseHead(rawHeaders).status;
}

PictureOutcome DownloadPicture(std::string_view url, const std::string& filePath,
                               const DownloadSettings& settings, const CancelSignal& cancel) {
    std::string headers;
    FetchOptions options;
    options.timeLimit = settings.timeLimitSeconds;
    options.headersOut = &headers;
    options.cancel = cancel.Flag();
    const std::string body =
        settings.fetch ? settings.fetch(url, options) : FetchWithTimeLimit(url, options);

    // headersOut is only filled by a fetch that completed; an empty body alone cannot tell a
    // failure from an empty picture.
    if (headers.empty() || cancel.Cancelled()) return PictureOutcome::FetchFailed;
    const ResponseHead head = ParseLastResponseHead(headers);
    if (head.status < 200 || head.status > 299) return PictureOutcome::BadStatus;
    if (head.contentLength && !head.encoded && *head.contentLength != body.size()) {
        return PictureOutcome::Incomplete;
    }
    return WriteFileAtomically(filePath, body) == WriteStatus::Written
               ? PictureOutcome::Saved
               : PictureOutcome::WriteFailed;
}

RunReport DownloadAllPictures(PictureList& list, DownloadWindow& window,
                              const DownloadSettings& settings, CancelSignal& cancel) {
    RunReport report;
    if (cancel.Cancelled()) {
        report.cancelled = true;
        return report;
    }
    // Records appended from here on wait for the next run.
    report.planned = list.Size();
    window.ShowProgress();
    window.SetProgressMaximum(report.planned);

    for (std::size_t position = 1; position <= report.planned; ++position) {
        // Records deleted during the run can leave fewer than N; the run ends at the new end.
        const std::optional<PictureRecord> record = list.RecordAt(position);
        if (!record) break;

        // The page shown is read afresh for every record: switching tabs during a run sends the
        // remaining pictures to the new page's host.
        const std::string page = window.CurrentPageAddress();
        const std::string url = picking::ResolvePictureAddress(record->address, page);
        const FolderResult folder = PictureFolder(settings.root, page);

        PictureOutcome outcome = PictureOutcome::FolderFailed;
        if (folder.ready) {
            report.lastFolder = folder.path;
            // Read before every fetch, so a change during a run applies from the next picture.
            const long long delay =
                std::min(text::LeadingInteger(window.DelayText()), kLongestDelayMs);
            if (delay > 0 && !cancel.WaitFor(std::chrono::milliseconds(delay))) {
                report.cancelled = true;
                return report;
            }
            const std::string path = PictureFilePath(folder.path, position, record->caption);
            outcome = DownloadPicture(url, path, settings, cancel);
        }
        ++report.processed;
        if (outcome == PictureOutcome::Saved) {
            ++report.saved;
            // Only if the position still holds the record fetched: a removal during the fetch
            // shifts the positions.
            list.MarkDownloaded(position, record->address);
        } else {
            // Left pending, so it is still in the checklist for the next run.
            ++report.failed;
        }
        if (cancel.Cancelled()) {
            report.cancelled = true;
            return report;
        }
        window.SetProgressPosition(position);
    }

    window.HideProgress();
    if (!report.lastFolder.empty()) window.OpenFolder(report.lastFolder);
    window.RefreshPictureView();
    return report;
}

DownloadManager::DownloadManager(PictureList& list, DownloadWindow& window,
                                 DownloadSettings settings)
    : list_(list), window_(window), settings_(std::move(settings)) {}

DownloadManager::~DownloadManager() {
    CancelAll();
    WaitForRuns();
}

void DownloadManager::StartDownload() {
    std::lock_guard<std::mutex> lock(mutex_);
    ReapFinished();
    if (cancel_.Cancelled()) return;
    auto run = std::make_unique<Run>();
    Run* raw = run.get();
    runs_.push_back(std::move(run));
    raw->thread = std::thread([this, raw] {
        raw->report = DownloadAllPictures(list_, window_, settings_, cancel_);
        raw->finished.store(true, std::memory_order_release);
    });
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
