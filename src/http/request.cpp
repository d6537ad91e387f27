#include "http/request.h"

#include <algorithm>
#include <optional>
#include <string>

#include "http/body_buffers.h"
#include "http/cookies.h"
#include "http/transfer_setup.h"
#include "http/url.h"
#include "text/text.h"

namespace vantrel::http {

namespace {

struct OpenHandles {
    InternetHandle request = 0;
    InternetHandle connect = 0;
    InternetHandle internet = 0;

    // Always in the reverse order of opening.
    void CloseAll() {
        if (request != 0) InternetCloseHandle(request);
        if (connect != 0) InternetCloseHandle(connect);
        if (internet != 0) InternetCloseHandle(internet);
        *this = {};
    }

    // A response record that carries the three handles and nothing else yet.
    HttpResponseRecord Record() const {
        HttpResponseRecord record;
        record.requestHandle = request;
        record.connectHandle = connect;
        record.internetHandle = internet;
        return record;
    }
};

void WriteFailure(HttpExchange& exchange) {
    exchange.WriteResponse(HttpResponseRecord{});
}

// Opens the internet handle, the connection and the request. False when one of them could not be
// opened; those that were stay in `handles`.
bool OpenHandlesFor(const HttpRequestRecord& r, const std::string& host, OpenHandles& handles) {
    const bool useProxy = !text::IsBlank(r.proxy);
    handles.internet = InternetOpen(kAgent, useProxy ? AccessType::Proxy : AccessType::Direct,
                                    useProxy ? "http=" + r.proxy : std::string());
    if (handles.internet == 0) return false;

    handles.connect = InternetConnect(handles.internet, host, UrlPort(r.url),
                                      text::IsBlank(r.userName) ? "" : r.userName,
                                      text::IsBlank(r.password) ? "" : r.password);
    if (handles.connect == 0) return false;

    std::uint32_t flags = kFlagReload;
    if (!text::IsBlank(r.cookies) && !r.useSystemCookieStore) flags |= kFlagNoCookies;
    handles.request = HttpOpenRequest(handles.connect, r.method, UrlPath(r.url), "HTTP/1.1", flags,
                                      UrlIsSecure(r.url));
    return handles.request != 0;
}

// Sends by the method: GET (or none) without a body, POST with its body. Whether the send
// succeeded; nothing, and nothing sent, when the method is neither.
std::optional<bool> SendByMethod(const HttpRequestRecord& r, InternetHandle request,
                                 std::string headers) {
    const std::string method = text::AsciiLower(r.method);
    if (method.empty() || method == "get") return HttpSendRequest(request, headers);
    if (method != "post") return std::nullopt;
    if (!r.postData.empty()) {
        if (text::FindIgnoreCase(headers, "Content-Type: ") == text::npos) {
            headers += kFormContentTypeLine;
        }
        headers += "Content-Length: " + std::to_string(r.postData.size()) + "\r\n";
    }
    return HttpSendRequest(request, headers, r.postData);
}

// Reads the whole body, noting in the exchange every piece that comes. False when it was cut
// short: the connection broke, the body passed the size cap or the request was cancelled.
bool ReadBody(InternetHandle request, std::string& body, HttpExchange& exchange) {
    // Sized once for the announced body, so that a large body is not regrown while it comes, in
    // a buffer whose pages a body before it may have put in place already.
    const long long announced = HttpQueryContentLength(request);
    if (announced > 0 && static_cast<unsigned long long>(announced) <= kMaxBodyBytes) {
        body = TakeBodyBuffer(static_cast<std::size_t>(announced));
    }
    // The bytes are read straight into the body's own room, made ready a step at a time (a
    // length announced but never sent costs no more than what came); beyond that room, into a
    // piece of kReadChunkBytes that is appended.
    char chunk[kReadChunkBytes];
    std::size_t filled = 0;
    ReadResult read;
    for (;;) {
        if (filled == body.size() && body.size() < body.capacity()) {
            body.resize(std::min(body.capacity(), filled + kReadStepBytes));
        }
        if (filled < body.size()) {
            read = InternetReadFile(request, body.data() + filled, body.size() - filled);
            filled += read.count;
        } else {
            read = InternetReadFile(request, chunk, sizeof chunk);
            body.append(chunk, read.count);
            filled = body.size();
        }
        if (read.count == 0) break;
        exchange.NoteProgress();
    }
    body.resize(filled);
    return read.ok;
}

// The raw headers and the cookies of the response, as far as they were asked for; the cookies
// it sets go into the store when that was asked for.
void TakeHeadersAndCookies(const HttpRequestRecord& r, InternetHandle request,
                           const std::string& host, HttpResponseRecord& response) {
    if (!r.wantHeaders && !r.wantCookies && !r.useSystemCookieStore) return;
    std::string rawHeaders = HttpQueryRawHeaders(request);
    if (r.wantCookies) response.cookies = CollectSetCookies(rawHeaders);
    if (r.useSystemCookieStore) StoreSetCookies(rawHeaders, host);
    if (r.wantHeaders) response.rawHeaders = std::move(rawHeaders);
}

void Run(HttpExchange& exchange, OpenHandles& handles) {
    const HttpExchange::Contents contents = exchange.Read();
    if (contents.kind != RecordKind::Request) return;
    const std::optional<HttpRequestRecord> decoded = DecodeRequest(contents.bytes);
    if (!decoded || !decoded->valid) return;
    const HttpRequestRecord& r = *decoded;
    const std::string host = UrlHost(r.url);

    if (!OpenHandlesFor(r, host, handles)) {
        handles.CloseAll();
        return WriteFailure(exchange);
    }
    std::string headers = BuildRequestHeaders(r.extraHeaders, r.url);
    AddRequestCookies(handles.request, r.cookies);
    // From here on, whoever gives up waiting can cancel and close the handles.
    exchange.WriteResponse(handles.Record(), handles.request);

    const std::optional<bool> sent = SendByMethod(r, handles.request, std::move(headers));
    if (!sent) {
        handles.CloseAll();
        return WriteFailure(exchange);
    }

    // The response's head has come (or the send failed: the wait ends soon either way).
    exchange.NoteProgress();
    // Neither the send nor the status is judged here: whatever body comes is the result.
    HttpResponseRecord final = handles.Record();
    if (!ReadBody(handles.request, final.body, exchange) && *sent) {
        // A partial body must never pass for the whole response (a chunked one carries no length
        // that a caller could check), so this ends as a failure. The failure record goes first:
        // it withdraws the request from the waiting side's reach before the handles are closed
        // here.
        WriteFailure(exchange);
        handles.CloseAll();
        return;
    }
    TakeHeadersAndCookies(r, handles.request, host, final);
    final.completed = true;
    exchange.WriteResponse(std::move(final));
}

}  // namespace

std::string BuildRequestHeaders(std::string_view extraHeaders, std::string_view url) {
    std::string headers(extraHeaders);
    if (text::FindIgnoreCase(headers, "Accept: ") == text::npos) headers += kAcceptLine;
    if (text::FindIgnoreCase(headers, "Referer: ") == text::npos) {
        headers += "Referer: ";
        headers += url;
        headers += "\r\n";
    }
    if (text::FindIgnoreCase(headers, "Accept-Language: ") == text::npos) {
        headers += kAcceptLanguageLine;
    }
    return headers;
}

std::optional<TransferRequest> RoutineTransfer(const HttpRequestRecord& r) {
    const std::string method = text::AsciiLower(r.method);
    if (!method.empty() && method != "get" && method != "post") return std::nullopt;
    // No connection is opened without a server, or to a port that cannot be.
    const long long port = UrlPort(r.url);
    if (UrlHost(r.url).empty() || port < 0 || port > 65535) return std::nullopt;
    TransferRequest request;
    request.url = WireUrl(r.url);
    request.method = method == "post" ? "POST" : "GET";
    if (!text::IsBlank(r.cookies)) request.headerLines.push_back("Cookie: " + r.cookies);
    std::string headers = BuildRequestHeaders(r.extraHeaders, r.url);
    if (method == "post" && !r.postData.empty()) {
        if (text::FindIgnoreCase(headers, "Content-Type: ") == text::npos) {
            headers += kFormContentTypeLine;
        }
        headers += "Content-Length: " + std::to_string(r.postData.size()) + "\r\n";
        request.body = r.postData;
    }
    for (std::string& line : HeaderLines(headers)) request.headerLines.push_back(std::move(line));
    request.agent = kAgent;
    if (!text::IsBlank(r.proxy)) {
        request.proxy = ProxyFor("http=" + r.proxy, UrlIsSecure(r.url) ? "https" : "http");
    }
    if (!text::IsBlank(r.userName)) request.user = r.userName;
    if (!text::IsBlank(r.password)) request.password = r.password;
    request.cookies = text::IsBlank(r.cookies) || r.useSystemCookieStore;
    return request;
}

void PerformHttpRequest(HttpExchange* exchange) {
    if (exchange == nullptr) return;
    OpenHandles handles;
    try {
        Run(*exchange, handles);
    } catch (...) {
        // Out of memory, most likely while holding a large body. The handles still open are
        // closed here, and the failure record that replaces the interim one tells the waiting
        // side that none is left for it to close.
        try {
            WriteFailure(*exchange);
        } catch (...) {
        }
        handles.CloseAll();
    }
}

}  // namespace vantrel::http
