#include "download/picture_fetch.h"

#include <algorithm>
#include <charconv>
#include <optional>
#include <system_error>
#include <utility>

#include "download/kept_part.h"
#include "download/picture_sink.h"
#include "download/response_block.h"
#include "http/engine.h"
#include "http/request.h"
#include "text/ascii.h"

namespace vantrel::download {

// One fetch of a record's picture: what it asks for and where its body goes.
struct FetchPlan {
    FetchPlan(FolderResult folderGiven, std::string fileNameGiven)
        : folder(std::move(folderGiven)),
          fileName(std::move(fileNameGiven)),
          sink(folder, fileName) {}
    // A part taken over and not continued waits for the next fetch again.
    ~FetchPlan() {
        if (kept) KeepPart(std::move(kept->file), place, kept->validator, kept->total);
    }
    FetchPlan(const FetchPlan&) = delete;
    FetchPlan& operator=(const FetchPlan&) = delete;

    std::string url;
    FolderResult folder;
    std::string fileName;
    FetchOptions options;
    std::string recordLines;  // the record's own request lines
    PartPlace place;          // where a part of the picture is kept
    bool askedForPart = false;
    PictureSink sink;
    // The part of an earlier fetch that this one asks the rest of, until the answer shows whether
    // it continues it; its validator and whole length stay for the part this fetch may leave.
    std::optional<KeptPart> kept;
    std::string keptValidator;
    long long keptTotal = -1;
    bool resumed = false;     // the body continues the part
    bool startOver = false;   // the answer fits no part: the whole is asked for at once
    bool askedWhole = false;  // the fetch asks for the whole again after such an answer
};

namespace {

// Whether a 206 may hold the picture: the request asked for a part.
bool AsksForPart(const FetchPlan& plan) {
    return plan.askedForPart || plan.resumed;
}

// Takes over the part an earlier fetch of the picture left, if any: the request then asks only for
// the rest.
void OfferKeptPart(FetchPlan& plan) {
    plan.kept = ClaimKeptPart(plan.place, plan.fileName);
    if (!plan.kept) return;
    plan.keptValidator = plan.kept->validator;
    plan.keptTotal = plan.kept->total;
    plan.options.extraHeaders = plan.recordLines + ResumeRequestLines(*plan.kept);
}

// At the first piece of the body of a fetch that offered a part: a 206 that is the rest continues
// the part; any other part is refused, the fetch then starts over; a whole answer replaces the
// part. False refuses the body.
bool TakeUpKeptPart(FetchPlan& plan, const http::TransferResponse& head) {
    if (head.status == 206) {
        if (head.encoded || !ContinuesPart(head.rawHeaders, *plan.kept)) {
            plan.kept.reset();
            plan.startOver = true;
            return false;
        }
        plan.resumed = true;
        plan.sink.Continue(std::move(plan.kept->file), std::move(plan.kept->head));
        plan.kept.reset();
    } else if (head.status >= 200 && head.status <= 299) {
        plan.kept.reset();
    }
    return true;
}

// After a fetch that offered a part: true when the answer fitted no part (a 206 of another range,
// 416) and the whole must be asked for now; the plan is then set to ask for it.
bool StartOver(const http::TransferResponse& response, FetchPlan& plan) {
    if (plan.askedWhole || response.error == http::TransferError::Cancelled ||
        !(plan.startOver || (plan.kept && response.status == 416))) {
        return false;
    }
    plan.kept.reset();
    plan.askedWhole = true;
    plan.startOver = plan.resumed = false;
    plan.sink = PictureSink(plan.folder, plan.fileName);
    plan.options.extraHeaders = plan.recordLines;
    return true;
}

// A body cut short (a reset, a stall) that holds part of the picture is kept for the next fetch,
// when its answer names a validator to check the rest against.
void KeepCut(const http::TransferResponse& response, FetchPlan& plan) {
    const bool cut = response.error == http::TransferError::NoResponse ||
                     response.error == http::TransferError::TimedOut;
    if (!cut || response.encoded || plan.askedForPart || plan.sink.WebPage() ||
        plan.sink.WriteFailed() || !(response.status == 200 || plan.resumed)) {
        return;
    }
    const std::string validator =
        plan.resumed ? plan.keptValidator : ResumeValidator(response.rawHeaders);
    const long long total = plan.resumed ? plan.keptTotal : response.contentLength;
    KeepPart(plan.sink.TakeFile(), plan.place, validator, total);
}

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
    http::HttpRequestRecord record;
    record.url = plan.url;
    record.extraHeaders = options.extraHeaders;
    http::TransferRequest request = *http::RoutineTransfer(record);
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
        if (plan.kept && !TakeUpKeptPart(plan, head)) return false;
        // The body of an error page is of no use, but the response is read to its end.
        if (!PictureStatus(head.status, AsksForPart(plan))) return true;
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
        if (PictureStatus(response.status, AsksForPart(plan))) plan.sink.End(response.contentType);
    }
    return answer;
}

FetchedPicture Verdict(const Answer& answer, FetchPlan& plan, const CancelSignal& cancel) {
    FetchedPicture fetched;
    fetched.outcome = cancel.Cancelled() ? PictureOutcome::FetchFailed
                                         : Judge(answer, plan.sink, AsksForPart(plan));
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

}  // namespace

std::shared_ptr<FetchPlan> PlanFetch(std::string_view url, const RunSettings& settings,
                                     const CancelSignal& cancel, std::string extraHeaders,
                                     const FolderResult& folder, const std::string& fileName,
                                     std::string_view recordAddress, bool mayHavePart) {
    auto plan = std::make_shared<FetchPlan>(folder, fileName);
    plan->url = url;
    plan->askedForPart = HasHeaderLine(extraHeaders, "range:");
    plan->recordLines = extraHeaders;
    plan->options.extraHeaders = std::move(extraHeaders);
    plan->options.timeLimit = settings.timeLimitSeconds;
    plan->options.limitOnlyStalls = settings.choices.limitOnlyStalls;
    plan->options.cancel = cancel.Flag();
    plan->place = PartPlace{std::string(recordAddress), plan->url, folder};
    // A fetch function of the settings' takes whole bodies only.
    if (mayHavePart && !settings.fetch && !plan->askedForPart) OfferKeptPart(*plan);
    return plan;
}

FetchedPicture FetchHere(FetchPlan& plan, const RunSettings& settings, const CancelSignal& cancel) {
    if (settings.fetch) return Verdict(FetchThrough(settings.fetch, plan), plan, cancel);
    http::TransferResponse response = http::PerformTransfer(StreamingRequest(plan));
    if (StartOver(response, plan)) response = http::PerformTransfer(StreamingRequest(plan));
    KeepCut(response, plan);
    return Verdict(AnswerOf(response, plan), plan, cancel);
}

void FetchOnEngine(std::shared_ptr<FetchPlan> plan, const CancelSignal& cancel,
                   std::function<void(FetchedPicture)> then) {
    http::TransferRequest request = StreamingRequest(*plan);
    http::StartTransfer(std::move(request), [plan, &cancel, then = std::move(then)](
                                                http::TransferResponse response) mutable {
        if (StartOver(response, *plan)) {
            FetchOnEngine(std::move(plan), cancel, std::move(then));
            return;
        }
        KeepCut(response, *plan);
        FetchedPicture fetched = Verdict(AnswerOf(response, *plan), *plan, cancel);
        // What the plan leaves (a temporary not taken, a part to keep) is settled before the
        // caller hears of the end.
        plan.reset();
        then(std::move(fetched));
    });
}

int ResponseStatus(std::string_view rawHeaders) {
    return ParseLastResponseHead(rawHeaders).status;
}

}  // namespace vantrel::download
