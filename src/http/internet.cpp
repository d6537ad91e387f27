#include "http/internet.h"

#include <curl/curl.h>

#include <algorithm>
#include <memory>

#include "http/curl_init.h"
#include "http/handle_table.h"
#include "http/transfer_drive.h"
#include "http/transfer_pool.h"
#include "http/transfer_setup.h"
#include "text/ascii.h"

// The handle functions of the internet layer. The cookie store and InternetSetCookie are in
// cookie_store.cpp, the set-up of a transfer and SetCaFile in transfer_setup.cpp.

namespace vantrel::http {

namespace {

std::string CanonicalVerb(std::string_view verb) {
    if (verb.empty()) return "GET";
    for (std::string_view known : {"GET", "POST", "HEAD"}) {
        if (text::EqualsIgnoreCase(verb, known)) return std::string(known);
    }
    return std::string(verb);
}

}  // namespace

InternetHandle InternetOpen(std::string_view agent, AccessType access, std::string_view proxyList) {
    InitCurlOnce();
    auto handle = std::make_unique<HandleState>();
    handle->kind = HandleKind::Internet;
    handle->agent = agent;
    handle->useProxy = access == AccessType::Proxy;
    if (handle->useProxy) handle->proxyList = proxyList;
    return HandleTable::Get().Add(std::move(handle));
}

InternetHandle InternetConnect(InternetHandle internet, std::string_view server, long long port,
                               std::string_view user, std::string_view password) {
    HandleUse parent(internet, HandleKind::Internet);
    if (!parent || server.empty() || port < 0 || port > 65535) return 0;
    auto handle = std::make_unique<HandleState>();
    handle->kind = HandleKind::Connect;
    handle->agent = parent->agent;
    handle->useProxy = parent->useProxy;
    handle->proxyList = parent->proxyList;
    handle->server = server;
    handle->port = port;
    handle->user = user;
    handle->password = password;
    return HandleTable::Get().Add(std::move(handle));
}

InternetHandle HttpOpenRequest(InternetHandle connect, std::string_view verb,
                               std::string_view object, std::string_view version,
                               std::uint32_t flags, bool secure) {
    HandleUse parent(connect, HandleKind::Connect);
    if (!parent) return 0;
    auto handle = std::make_unique<HandleState>();
    handle->kind = HandleKind::Request;
    handle->agent = parent->agent;
    handle->useProxy = parent->useProxy;
    handle->proxyList = parent->proxyList;
    handle->server = parent->server;
    handle->port = parent->port;
    handle->user = parent->user;
    handle->password = parent->password;
    handle->verb = CanonicalVerb(verb);
    handle->object = object;
    handle->http10 = text::EqualsIgnoreCase(version, "HTTP/1.0");
    handle->flags = flags;
    handle->secure = secure;
    return HandleTable::Get().Add(std::move(handle));
}

bool HttpAddRequestHeaders(InternetHandle request, std::string_view headers) {
    HandleUse h(request, HandleKind::Request);
    if (!h || h->started) return false;
    for (auto& line : HeaderLines(headers)) h->addedHeaders.push_back(std::move(line));
    return true;
}

bool HttpSendRequest(InternetHandle request, std::string_view headers, std::string_view body) {
    HandleUse h(request, HandleKind::Request);
    if (!h || h->started || h->cancelled) return false;
    const bool cookies = (h->flags & kFlagNoCookies) == 0;
    const std::string key = (h->secure ? "https://" : "http://") + h->server + ":" +
                            std::to_string(h->port) + (h->useProxy ? " via " + h->proxyList : "");
    h->transfer = TransferPool::Get().Borrow(cookies, key);
    if (!h->transfer) return false;
    h->transfer->key = key;
    curl_easy_reset(h->transfer->easy);
    if (!ConfigureTransfer(*h, headers, body)) return false;
    if (curl_multi_add_handle(h->transfer->multi, h->transfer->easy) != CURLM_OK) return false;
    h->started = true;
    HandleTable::Get().SetWakeTarget(&*h, h->transfer->multi);

    HandleState& state = *h;
    if (!DriveTransfer(state, DriveUntil::ResponseBegun)) return false;
    return !(state.done && state.result != CURLE_OK && !state.FinalHeaders());
}

ReadResult InternetReadFile(InternetHandle request, char* buffer, std::size_t size) {
    HandleUse h(request, HandleKind::Request);
    if (!h || !h->started || h->cancelled) return {};
    HandleState& state = *h;
    if (state.Unread() == 0) {
        // Nothing is buffered: what comes now goes straight into the caller's buffer.
        state.direct = buffer;
        state.directRoom = size;
        state.directGot = 0;
        if (state.paused) {
            state.paused = false;
            curl_easy_pause(state.transfer->easy, CURLPAUSE_CONT);
        }
        const bool driven = DriveTransfer(state, DriveUntil::BodyWaiting);
        state.direct = nullptr;
        if (!driven) return {};
        if (state.directGot > 0) return {true, state.directGot};
    }
    const std::size_t n = std::min(size, state.Unread());
    if (n == 0) return {state.result == CURLE_OK, 0};
    state.buffer.copy(buffer, n, state.readPos);
    state.readPos += n;
    return {true, n};
}

long long HttpQueryContentLength(InternetHandle request) {
    HandleUse h(request, HandleKind::Request);
    if (!h || !h->started || !h->FinalHeaders()) return -1;
    curl_off_t length = -1;
    if (curl_easy_getinfo(h->transfer->easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) !=
        CURLE_OK) {
        return -1;
    }
    return length;
}

std::string HttpQueryRawHeaders(InternetHandle request) {
    HandleUse h(request, HandleKind::Request);
    return h ? h->headers : std::string();
}

void InternetCancel(InternetHandle request) {
    HandleTable::Get().Cancel(request);
}

bool InternetCloseHandle(InternetHandle handle) {
    return HandleTable::Get().Close(handle);
}

std::size_t OpenHandleCount() {
    return HandleTable::Get().Count();
}

}  // namespace vantrel::http
