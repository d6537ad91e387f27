#include "download/picture_probe.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <optional>

#include "download/download_worker.h"
#include "download/fetch.h"
#include "download/response_block.h"
#include "http/engine.h"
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

struct Head {
    int status = 0;
    std::int64_t contentLength = -1;
    std::int64_t rangeTotal = -1;
    bool encoded = false;
    std::string contentType;
};

std::string_view HeaderValue(std::string_view line) {
    return text::TrimAscii(line.substr(line.find(':') + 1));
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

// Takes the body of one answer whose first byte is the file's byte `at`, piece by piece as it
// comes, until the header is understood, the body or the range ends, or the limit of bytes passes.
struct BodyReader {
    bool ranged = false;  // a 206 answer to the range asked for
    std::uint64_t at = 0;
    std::uint64_t mostBytes = 0;
    Window& window;
    HeaderResult& header;
    ProbeResult& result;
    std::uint64_t read = 0;
    std::optional<ReadEnd> end;  // set when no more of the body is wanted

    // false ends the transfer. A ranged answer is read to its end (it is no longer than the range
    // asked for), so that its connection serves the next probe; any other ends as soon as nothing
    // more of it is wanted.
    bool Take(std::string_view piece) {
        result.bytesRead += piece.size();
        read += piece.size();
        if (!end) Read(piece);
        return ranged ? read <= mostBytes : !end;
    }

  private:
    void Read(std::string_view piece) {
        window.Take(at, piece);
        at += piece.size();
        if (at > window.start) {
            header = window.Parse();
            if (header.state != HeaderState::NeedMore) {
                end = ReadEnd::Header;
                return;
            }
            if (header.needFrom > window.End()) {
                // Only a JPEG can be read on from a later segment.
                if (header.type != PictureType::Jpeg) {
                    end = ReadEnd::GaveUp;
                    return;
                }
                window = {header.needFrom, {}, true};
            }
        }
        if (read >= mostBytes || window.bytes.size() > kProbeMostBytes) end = ReadEnd::FollowUp;
    }
};

// What one GET of the probe came to.
struct Answer {
    bool answered = false;  // a response came (its body may have been cut short on purpose)
    Head head;
    ReadEnd end = ReadEnd::BodyEnded;
};

// One GET of the probe, for the range from `from` on, as a transfer of the engine. The body of a
// 2xx answer goes to the reader that `makeReader` makes from its head; any other answer, or one
// whose head gives no reader, is ended at its head.
Answer Request(std::string_view url, std::uint64_t from, const ProbeOptions& options,
               Clock::time_point deadline,
               const std::function<std::optional<BodyReader>(const Head& head)>& makeReader) {
    Answer answer;
    http::HttpRequestRecord record;
    record.url = url;
    record.extraHeaders = options.extraHeaders + "Range: bytes=" + std::to_string(from) + "-" +
                          std::to_string(from + kProbeRangeBytes - 1) + "\r\n";
    std::optional<http::TransferRequest> request = http::RoutineTransfer(record);
    if (!request) return answer;
    const auto left = std::chrono::ceil<std::chrono::milliseconds>(deadline - Clock::now());
    if (left.count() <= 0) return answer;
    request->timeLimit = left;
    request->cancel = options.cancel;
    std::optional<BodyReader> reader;
    bool headRead = false;
    request->onBody = [&](std::string_view piece, const http::TransferResponse& response) {
        if (!headRead) {
            headRead = true;
            answer.head = ReadHead(response.rawHeaders);
            if (answer.head.status < 200 || answer.head.status > 299) return false;
            if (std::optional<BodyReader> made = makeReader(answer.head)) reader.emplace(*made);
        }
        return reader && reader->Take(piece);
    };
    const http::TransferResponse response = http::PerformTransfer(std::move(*request));
    if (response.rawHeaders.empty()) return answer;
    if (!headRead) answer.head = ReadHead(response.rawHeaders);
    answer.answered = response.Completed() || response.error == http::TransferError::Refused;
    if (reader && reader->end) answer.end = *reader->end;
    return answer;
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
        bool ranged = false;
        const Answer answer = Request(
            url, from, options, deadline, [&](const Head& head) -> std::optional<BodyReader> {
                ranged = head.status == 206;
                // A follow-up is of use only as the part asked for.
                if (attempt > 0 && !ranged) return std::nullopt;
                return BodyReader{ranged,
                                  ranged ? from : 0,
                                  ranged ? kProbeRangeBytes : kProbeMostBytes,
                                  window,
                                  header,
                                  result,
                                  0,
                                  std::nullopt};
            });
        if (!answer.answered || Stopped(options, deadline)) break;
        ++result.requests;
        const Head& head = answer.head;
        ranged = head.status == 206;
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
        const ReadEnd end = answer.end;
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
