#include "http/request.h"

#include <string>

#include "http/cookies.h"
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
};

void WriteFailure(HttpExchange& exchange) {
    exchange.WriteResponse(HttpResponseRecord{});
}

void Run(HttpExchange& exchange, OpenHandles& handles) {
    const HttpExchange::Contents contents = exchange.Read();
    if (contents.kind != RecordKind::Request) return;
    const std::optional<HttpRequestRecord> decoded = DecodeRequest(contents.bytes);
    if (!decoded || !decoded->valid) return;
    const HttpRequestRecord& r = *decoded;

    const std::string host = UrlHost(r.url);
    const std::string path = UrlPath(r.url);

    const bool useProxy = !text::IsBlank(r.proxy);
    handles.internet = InternetOpen(kAgent, useProxy ? AccessType::Proxy : AccessType::Direct,
                                    useProxy ? "http=" + r.proxy : std::string());
    if (handles.internet == 0) return WriteFailure(exchange);

    handles.connect = InternetConnect(handles.internet, host, UrlPort(r.url),
                                      text::IsBlank(r.userName) ? "" : r.userName,
                                      text::IsBlank(r.password) ? "" : r.password);
    if (handles.connect == 0) {
        handles.CloseAll();
        return WriteFailure(exchange);
    }

    std::uint32_t flags = kFlagReload;
    if (!text::IsBlank(r.cookies) && !r.useSystemCookieStore) flags |= kFlagNoCookies;
    handles.request =
        HttpOpenRequest(handles.connect, r.method, path, "HTTP/1.1", flags, UrlIsSecure(r.url));
    if (handles.request == 0) {
        handles.CloseAll();
        return WriteFailure(exchange);
    }

    std::string headers = BuildRequestHeaders(r.extraHeaders, r.url);
    AddRequestCookies(handles.request, r.cookies);

    HttpResponseRecord interim;
    interim.requestHandle = handles.request;
    interim.connectHandle = handles.connect;
    interim.internetHandle = handles.internet;
    exchange.WriteResponse(interim, handles.request);

    const std::string method = text::AsciiLower(r.method);
    bool sent = false;
    if (method.empty() || method == "get") {
        sent = HttpSendRequest(handles.request, headers);
    } else if (method == "post") {
        if (!r.postData.empty()) {
            if (text::FindIgnoreCase(headers, "Content-Type: ") == text::npos) {
                headers += kFormContentTypeLine;
            }
            headers += "Content-Length: " + std::to_string(r.postData.size()) + "\r\n";
        }
        sent = HttpSendRequest(handles.request, headers, r.postData);
    } else {
        handles.CloseAll();
        return WriteFailure(exchange);
    }

    // Neither the send nor the status is judged here: whatever body comes is the result.
    HttpResponseRecord final;
    // Sized once for the announced body, so that a large body is not regrown while it comes.
    const long long announced = HttpQueryContentLength(handles.request);
    if (announced > 0 && static_cast<unsigned long long>(announced) <= kMaxBodyBytes) {
        final.body.reserve(static_cast<std::size_t>(announced));
    }
    char chunk[kReadChunkBytes];
    ReadResult read;
    for (;;) {
        read = InternetReadFile(handles.request, chunk, sizeof chunk);
        if (read.count == 0) break;
        final.body.append(chunk, read.count);
    }
    if (sent && !read.ok) {
        // The body was cut short: the connection broke, the body passed the size cap or the
        // request was cancelled. A partial body must never pass for the whole response (a
        // chunked one carries no length that a caller could check), so this ends as a failure.
        // The failure record goes first: it withdraws the request from the waiting side's
        // reach before the handles are closed here.
        WriteFailure(exchange);
        handles.CloseAll();
        return;
    }

    if (r.wantHeaders || r.wantCookies || r.useSystemCookieStore) {
        std::string rawHeaders = HttpQueryRawHeaders(handles.request);
        if (r.wantCookies) final.cookies = CollectSetCookies(rawHeaders);
        if (r.useSystemCookieStore) StoreSetCookies(rawHeaders, host);
        if (r.wantHeaders) final.rawHeaders = std::move(rawHeaders);
    }

    final.completed = true;
    final.requestHandle = handles.request;
    final.connectHandle = handles.connect;
    final.internetHandle = handles.internet;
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
