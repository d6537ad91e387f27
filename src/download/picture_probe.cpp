#include "download/picture_probe.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <optional>
#include <thread>

#include "download/download_worker.h"
#include "download/fetch.h"
#include "download/response_block.h"
#include "http/internet.h"
#include "http/request.h"
#include "http/url.h"
#include "pictures/picture_header.h"
#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::download {

namespace {

using Clock = std::chrono::steady_clock;
using pictures::HeaderResult;
using pictures::HeaderState;
using pictures::PictureType;

// The internet layer's blocking calls end only when their request is cancelled from another
// thread. One watcher serves every probe: it cancels each request whose probe passed its time
// limit or was cancelled. A probe takes its request off the watch before it closes it, so a
// handle number used again is never cancelled by mistake.
class ProbeWatch {
  public:
    static ProbeWatch& Instance() {
        static ProbeWatch watch;
        return watch;
    }

    int Add(http::InternetHandle request, Clock::time_point deadline,
            const std::atomic<bool>* cancel) {
        std::lock_guard lock(mutex_);
        if (!thread_.joinable()) thread_ = std::thread([this] { Run(); });
        const int id = next_++;
        watched_[id] = {request, deadline, cancel};
        wake_.notify_one();
        return id;
    }

    void Remove(int id) {
        std::lock_guard lock(mutex_);
        watched_.erase(id);
    }

    ~ProbeWatch() {
        {
            std::lock_guard lock(mutex_);
            stop_ = true;
            wake_.notify_one();
        }
        if (thread_.joinable()) thread_.join();
    }

  private:
    struct Entry {
        http::InternetHandle request = 0;
        Clock::time_point deadline;
        const std::atomic<bool>* cancel = nullptr;
    };

    ProbeWatch() = default;

    void Run() {
        std::unique_lock lock(mutex_);
        while (!stop_) {
            if (watched_.empty()) {
                wake_.wait(lock);
                continue;
            }
            const auto now = Clock::now();
            for (auto& [id, entry] : watched_) {
                if (entry.request == 0) continue;
                if (now >= entry.deadline || (entry.cancel != nullptr && entry.cancel->load())) {
                    http::InternetCancel(entry.request);
                    entry.request = 0;  // once is enough
                }
            }
            wake_.wait_for(lock, std::chrono::milliseconds(25));
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_;
    std::map<int, Entry> watched_;
    int next_ = 1;
    bool stop_ = false;
    std::thread thread_;
};

// One GET of the probe, from its send to the closing of its handles.
class ProbeRequest {
  public:
    ProbeRequest(std::string_view url, std::uint64_t from, const ProbeOptions& options,
                 Clock::time_point deadline) {
        internet_ = http::InternetOpen(http::kAgent, http::AccessType::Direct);
        if (internet_ == 0) return;
        connect_ = http::InternetConnect(internet_, http::UrlHost(url), http::UrlPort(url));
        if (connect_ == 0) return;
        request_ = http::HttpOpenRequest(connect_, "GET", http::UrlPath(url), "HTTP/1.1",
                                         http::kFlagReload, http::UrlIsSecure(url));
        if (request_ == 0) return;
        watch_ = ProbeWatch::Instance().Add(request_, deadline, options.cancel);
        const std::string range = "Range: bytes=" + std::to_string(from) + "-" +
                                  std::to_string(from + kProbeRangeBytes - 1) + "\r\n";
        sent_ = http::HttpSendRequest(request_,
                                      http::BuildRequestHeaders(options.extraHeaders + range, url));
        if (sent_) rawHeaders_ = http::HttpQueryRawHeaders(request_);
    }
    ~ProbeRequest() {
        if (watch_ != 0) ProbeWatch::Instance().Remove(watch_);
        for (const http::InternetHandle handle : {request_, connect_, internet_}) {
            if (handle != 0) http::InternetCloseHandle(handle);
        }
    }
    ProbeRequest(const ProbeRequest&) = delete;
    ProbeRequest& operator=(const ProbeRequest&) = delete;

    bool Answered() const { return sent_ && !rawHeaders_.empty(); }
    const std::string& RawHeaders() const { return rawHeaders_; }
    std::size_t Read(char* buffer, std::size_t size) {
        return http::InternetReadFile(request_, buffer, size).count;
    }

  private:
    http::InternetHandle internet_ = 0;
    http::InternetHandle connect_ = 0;
    http::InternetHandle request_ = 0;
    int watch_ = 0;
    bool sent_ = false;
    std::string rawHeaders_;
};

struct Head {
    int status = 0;
    std::int64_t contentLength = -1;
    std::int64_t rangeTotal = -1;
    bool encoded = false;
    std::string contentType;
};

std::string_view HeaderValue(std::string_view line) {
    std::string_view value = line.substr(line.find(':') + 1);
    while (!value.empty() && (value.front() == ' ' || value.front() == '\t'))
        value.remove_prefix(1);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\t')) value.remove_suffix(1);
    return value;
}

std::int64_t Digits(std::string_view digits) {
    if (digits.empty() || digits.size() > 18) return -1;
    std::int64_t n = 0;
    for (const char c : digits) {
        if (c < '0' || c > '9') return -1;
        n = n * 10 + (c - '0');
    }
    return n;
}

Head ReadHead(std::string_view raw) {
    Head head;
    const ResponseBlock block = LastResponseBlock(raw);
    const std::size_t space = block.statusLine.find(' ');
    if (space != std::string_view::npos) {
        head.status = static_cast<int>(Digits(block.statusLine.substr(space + 1, 3)));
    }
    for (const std::string_view line : block.headerLines) {
        if (text::StartsWithIgnoreCase(line, "content-length:")) {
            head.contentLength = Digits(HeaderValue(line));
        } else if (text::StartsWithIgnoreCase(line, "content-range:")) {
            head.rangeTotal = ContentRangeTotal(HeaderValue(line));
        } else if (text::StartsWithIgnoreCase(line, "content-encoding:")) {
            head.encoded = !text::EqualsIgnoreCase(HeaderValue(line), "identity");
        } else if (text::StartsWithIgnoreCase(line, "content-type:")) {
            head.contentType = HeaderValue(line);
        }
    }
    return head;
}

bool IsPictureType(std::string_view contentType) {
    return text::StartsWithIgnoreCase(contentType, "image/");
}

// The bytes of the file that the probe keeps: from `start` on, as they came. A JPEG segment too
// long to be needed moves `start` past it; what lies before is never kept.
struct Window {
    std::uint64_t start = 0;
    std::string bytes;
    bool continuing = false;  // start is a JPEG segment's marker, not the file's beginning

    HeaderResult Parse() const {
        return continuing ? pictures::ContinueJpegHeader(bytes, start)
                          : pictures::ParsePictureHeader(bytes);
    }
    std::uint64_t End() const { return start + bytes.size(); }
    // Takes the bytes that came at file offset `at`.
    void Take(std::uint64_t at, std::string_view piece) {
        if (at + piece.size() <= start) return;
        if (at < start) piece.remove_prefix(static_cast<std::size_t>(start - at));
        bytes.append(piece);
    }
};

enum class ReadEnd { Header, BodyEnded, FollowUp, GaveUp };

// Reads the body of one answer whose first byte is the file's byte `at`, until the header is
// understood, the body or the range ends, or the limit of bytes passes.
ReadEnd ReadBody(ProbeRequest& request, std::uint64_t at, std::uint64_t mostBytes, Window& window,
                 HeaderResult& header, ProbeResult& result) {
    char chunk[16384];
    std::uint64_t read = 0;
    for (;;) {
        const std::size_t n = request.Read(chunk, sizeof chunk);
        if (n == 0) return ReadEnd::BodyEnded;
        result.bytesRead += n;
        window.Take(at, std::string_view(chunk, n));
        at += n;
        read += n;
        if (at > window.start) {
            header = window.Parse();
            if (header.state != HeaderState::NeedMore) return ReadEnd::Header;
            if (header.needFrom > window.End()) {
                // Only a JPEG can be read on from a later segment.
                if (header.type != PictureType::Jpeg) return ReadEnd::GaveUp;
                window = {header.needFrom, {}, true};
            }
        }
        if (read >= mostBytes || window.bytes.size() > kProbeMostBytes) return ReadEnd::FollowUp;
    }
}

bool Stopped(const ProbeOptions& options, Clock::time_point deadline) {
    return (options.cancel != nullptr && options.cancel->load()) || Clock::now() >= deadline;
}

}  // namespace

std::int64_t ContentRangeTotal(std::string_view value) {
    const std::size_t slash = value.rfind('/');
    if (slash == std::string_view::npos || !text::StartsWithIgnoreCase(value, "bytes")) return -1;
    return Digits(value.substr(slash + 1));
}

ProbeResult ProbePicture(std::string_view url, const ProbeOptions& options) {
    ProbeResult result;
    pictures::PictureFacts& facts = result.facts;
    const Clock::time_point deadline =
        Clock::now() + std::chrono::seconds(EffectiveTimeLimitSeconds(options.timeLimit));

    Window window;
    HeaderResult header;
    Head first;
    std::uint64_t from = 0;
    for (int attempt = 0; attempt <= kProbeMostFollowUps; ++attempt) {
        ProbeRequest request(url, from, options, deadline);
        if (!request.Answered() || Stopped(options, deadline)) break;
        ++result.requests;
        const Head head = ReadHead(request.RawHeaders());
        const bool ranged = head.status == 206;
        if (attempt == 0) {
            first = head;
            if (head.status < 200 || head.status > 299) {
                facts.notPicture = pictures::NotPicture::Status;
                facts.status = static_cast<std::uint16_t>(std::clamp(head.status, 0, 999));
                facts.settled = true;
                return result;
            }
            if (ranged)
                facts.bytes = head.rangeTotal;
            else if (!head.encoded)
                facts.bytes = head.contentLength;
        } else if (!ranged) {
            break;  // the server took the first range but not this one: nothing more to learn
        }
        const ReadEnd end =
            ReadBody(request, ranged ? from : 0, ranged ? kProbeRangeBytes : kProbeMostBytes,
                     window, header, result);
        if (Stopped(options, deadline)) break;
        facts.settled = true;
        if (end != ReadEnd::FollowUp && end != ReadEnd::BodyEnded) break;
        // A ranged answer that ended inside a JPEG's metadata: the segment still needed is asked
        // for from where the bytes kept end (from its start, when it lies past them).
        if (!ranged || header.state != HeaderState::NeedMore || header.type != PictureType::Jpeg ||
            header.needFrom < std::max<std::uint64_t>(window.start, 2)) {
            break;
        }
        if (header.needFrom >= window.End()) {
            window = {header.needFrom, {}, true};
        } else {
            window = {header.needFrom,
                      window.bytes.substr(static_cast<std::size_t>(header.needFrom - window.start)),
                      true};
        }
        from = window.End();
        if (facts.bytes >= 0 && from >= static_cast<std::uint64_t>(facts.bytes)) break;
    }
    if (options.cancel != nullptr && options.cancel->load()) return ProbeResult{};
    if (!facts.settled) return result;  // no answer: nothing is known

    facts.type = header.type;
    if (header.state == HeaderState::Found) {
        facts.width = header.width;
        facts.height = header.height;
    }
    if (IsWebPage(first.contentType, window.continuing ? std::string_view() : window.bytes)) {
        facts.type = PictureType::Unknown;
        facts.notPicture = pictures::NotPicture::WebPage;
    } else if (header.state == HeaderState::NotPicture && !IsPictureType(first.contentType)) {
        facts.notPicture = pictures::NotPicture::Other;
    } else if (result.bytesRead == 0 && facts.bytes <= 0) {
        facts.notPicture = pictures::NotPicture::Empty;
    }
    return result;
}

}  // namespace vantrel::download
