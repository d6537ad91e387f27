/*
 * Turns handle calls into transfers of the engine. InternetOpen, InternetConnect and
 * HttpOpenRequest each add a HandleState to the table, copying settings down from the parent, and
 * HttpSendRequest builds a TransferRequest from the request handle and starts it. The caller and
 * the engine share a RequestFlow: TakePiece puts body pieces straight into a waiting reader's
 * buffer or into flow.buffer, pausing the transfer once kPauseAtBytes wait unread.
 * InternetReadFile drains that buffer and resumes the transfer through ResumeIfRoom. Every call
 * holds its handle through HandleUse, so a concurrent close frees it only when the call returns.
 */
#include "http/internet.h"

#include <algorithm>
#include <cstring>
#include <ctime>
#include <memory>
#include <optional>
#include <utility>

#include "http/cookie_line.h"
#include "http/cookie_store.h"
#include "http/curl_init.h"
#include "http/engine.h"
#include "http/handle_table.h"
#include "http/transfer_setup.h"
#include "http/url.h"
#include "text/ascii.h"

// The handle functions of the internet layer, and its doors to the cookie store. The store itself
// is in cookie_store.cpp, the set-up of a transfer in transfer_setup.cpp, the trusted
// certificates in transfer_settings.cpp.

namespace vantrel::http {

namespace {

// Known verbs come back in capitals whatever case they arrive in, so "post" becomes "POST". An
// unknown verb is kept as given, and an empty one becomes GET.
std::string CanonicalVerb(std::string_view verb) {
    if (verb.empty()) return "GET";
    for (std::string_view known : {"GET", "POST", "HEAD"}) {
        if (text::EqualsIgnoreCase(verb, known)) return std::string(known);
    }
    return std::string(verb);
}

// On the engine's thread: a piece of the body goes to a reader waiting with room, the rest to the
// buffer; while the buffer is full the transfer is paused.
BodyAnswer TakePiece(RequestFlow& flow, std::string_view piece, const TransferResponse& head) {
    std::lock_guard lock(flow.mutex);
    // The first piece of the final response's body carries its head, which is kept so that queries
    // can answer before the transfer ends.
    if (!flow.began) {
        flow.began = true;
        flow.response = head;
    }
    std::size_t taken = 0;
    // A read waiting with room gets as much of the piece as fits. For example, a 300-byte piece
    // offered 256 bytes of room leaves 44 bytes for the buffer.
    if (flow.direct != nullptr && flow.directGot < flow.directRoom) {
        taken = std::min(piece.size(), flow.directRoom - flow.directGot);
        std::memcpy(flow.direct + flow.directGot, piece.data(), taken);
        flow.directGot += taken;
        piece.remove_prefix(taken);
    }
    // Only a piece not taken at all may be held back: the engine hands it over again whole.
    if (taken == 0 && flow.Unread() >= kPauseAtBytes) {
        // paused tells ResumeIfRoom to wake the engine once a read brings Unread below
        // kPauseAtBytes.
        flow.paused = true;
        return BodyAnswer::PauseHere();
    }
    if (!piece.empty()) {
        // When every buffered byte has been read, the buffer restarts at zero. When more than half
        // has been read, the read part is dropped: with 1000 bytes and readPos 600, the 400 unread
        // bytes move to the front.
        if (flow.readPos == flow.buffer.size()) {
            flow.buffer.clear();
            flow.readPos = 0;
        } else if (flow.readPos > flow.buffer.size() / 2) {
            flow.buffer.erase(0, flow.readPos);
            flow.readPos = 0;
        }
        flow.buffer.append(piece);
    }
    // Wakes a read blocked in InternetReadFile, which checks directGot and Unread.
    flow.changed.notify_all();
    return true;
}

// With the flow's lock held: a paused transfer goes on once the reader has made room.
void ResumeIfRoom(RequestFlow& flow) {
    // It does nothing unless a pause is in force and Unread has dropped below the threshold.
    if (!flow.paused || flow.Unread() >= kPauseAtBytes) return;
    flow.paused = false;
    // resume is set before the engine is woken, so the flag is already there when the engine runs.
    flow.resume.store(true, std::memory_order_release);
    WakeEngine();
}

TransferRequest TransferOf(const HandleState& h, std::string_view headers, std::string_view body,
                           const std::shared_ptr<RequestFlow>& flow) {
    TransferRequest t;
    t.url = RequestAddress(h.secure, h.server, h.port, h.object);
    t.method = h.verb;
    t.body = body;
    // Headers added earlier come first, then the lines given to the send.
    t.headerLines = h.addedHeaders;
    for (auto& line : HeaderLines(headers)) t.headerLines.push_back(std::move(line));
    t.agent = h.agent;
    // An empty proxy also keeps the environment's proxy variables out.
    if (h.useProxy) t.proxy = ProxyFor(h.proxyList, h.secure ? "https" : "http");
    t.user = h.user;
    t.password = h.password;
    t.http10 = h.http10;
    t.cookies = (h.flags & kFlagNoCookies) == 0;
    // The engine gets pointers to the flow's two flags. The onBody lambda holds a shared_ptr to
    // the flow, which keeps them alive as long as that callback exists.
    t.cancel = &flow->cancel;
    t.resume = &flow->resume;
    t.onBody = [flow](std::string_view piece, const TransferResponse& head) {
        return TakePiece(*flow, piece, head);
    };
    return t;
}

}  // namespace

InternetHandle InternetOpen(std::string_view agent, AccessType access, std::string_view proxyList) {
    InitCurlOnce();
    auto handle = std::make_unique<HandleState>();
    handle->kind = HandleKind::Internet;
    handle->agent = agent;
    // Only AccessType::Proxy keeps the proxy list; with Direct it stays empty.
    handle->useProxy = access == AccessType::Proxy;
    if (handle->useProxy) handle->proxyList = proxyList;
    return HandleTable::Get().Add(std::move(handle));
}

InternetHandle InternetConnect(InternetHandle internet, std::string_view server, long long port,
                               std::string_view user, std::string_view password) {
    HandleUse parent(internet, HandleKind::Internet);
    // Returns 0 for a closed or wrong-kind parent, an empty server, or a port outside 0..65535.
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
    // Settings are copied rather than referenced, so closing the parent leaves the request's own
    // values intact.
    handle->agent = parent->agent;
    handle->useProxy = parent->useProxy;
    handle->proxyList = parent->proxyList;
    handle->server = parent->server;
    handle->port = parent->port;
    handle->user = parent->user;
    handle->password = parent->password;
    handle->verb = CanonicalVerb(verb);
    handle->object = object;
    // Any version text other than HTTP/1.0, in any letter case, means HTTP/1.1.
    handle->http10 = text::EqualsIgnoreCase(version, "HTTP/1.0");
    handle->flags = flags;
    handle->secure = secure;
    return HandleTable::Get().Add(std::move(handle));
}

bool HttpAddRequestHeaders(InternetHandle request, std::string_view headers) {
    HandleUse h(request, HandleKind::Request);
    // Headers can be added only before the request is sent, while it has no flow.
    if (!h || h->flow) return false;
    for (auto& line : HeaderLines(headers)) h->addedHeaders.push_back(std::move(line));
    return true;
}

bool HttpSendRequest(InternetHandle request, std::string_view headers, std::string_view body) {
    HandleUse h(request, HandleKind::Request);
    // A request is sent at most once: an attached flow or a cancel refuses a second send.
    if (!h || h->flow || h->cancelled) return false;
    auto flow = std::make_shared<RequestFlow>();
    TransferRequest transfer = TransferOf(*h, headers, body, flow);
    // Attach runs under the table's lock and refuses if a cancel came after the check above, so a
    // cancelled request never starts a transfer.
    if (!HandleTable::Get().Attach(*h, flow)) return false;
    // The completion callback stores the whole response and wakes any waiter.
    StartTransfer(std::move(transfer), [flow](TransferResponse response) {
        std::lock_guard lock(flow->mutex);
        flow->done = true;
        flow->response = std::move(response);
        flow->changed.notify_all();
    });
    std::unique_lock lock(flow->mutex);
    // Returns as soon as the body begins, without waiting for all of it; a cancel from another
    // thread ends this wait through RequestFlow::Cancel.
    flow->changed.wait(lock, [&] { return flow->began || flow->done || flow->cancel.load(); });
    if (flow->cancel.load()) return false;
    // A transfer that failed before any response came: refused, cancelled, too many redirects.
    return !(flow->done && !flow->response.Completed() && !flow->response.Answered());
}

ReadResult InternetReadFile(InternetHandle request, char* buffer, std::size_t size) {
    HandleUse h(request, HandleKind::Request);
    if (!h || !h->flow || h->cancelled) return {};
    RequestFlow& flow = *h->flow;
    std::unique_lock lock(flow.mutex);
    // A direct read happens only when nothing is buffered and the transfer is still running;
    // otherwise the buffered bytes are served below.
    if (flow.Unread() == 0 && !flow.done) {
        // Nothing is buffered: what comes now goes straight into the caller's buffer.
        flow.direct = buffer;
        flow.directRoom = size;
        flow.directGot = 0;
        // With nothing unread, a paused transfer always has room, so it is resumed here.
        ResumeIfRoom(flow);
        flow.changed.wait(lock, [&] {
            return flow.Unread() > 0 || flow.directGot > 0 || flow.done || flow.cancel.load();
        });
        // direct is cleared before returning, so TakePiece never writes into the caller's buffer
        // after the call has ended.
        flow.direct = nullptr;
        if (flow.cancel.load()) return {};
        if (flow.directGot > 0) return {true, flow.directGot};
    }
    if (flow.cancel.load()) return {};
    const std::size_t n = std::min(size, flow.Unread());
    // At the end of the body, ok is true only when the response completed, so a failed transfer
    // ends as a failure with 0 bytes.
    if (n == 0) return {flow.response.Completed(), 0};
    flow.buffer.copy(buffer, n, flow.readPos);
    flow.readPos += n;
    ResumeIfRoom(flow);
    return {true, n};
}

long long HttpQueryContentLength(InternetHandle request) {
    HandleUse h(request, HandleKind::Request);
    if (!h || !h->flow) return -1;
    std::lock_guard lock(h->flow->mutex);
    // Returns -1 until the response's head is known.
    return h->flow->began || h->flow->done ? h->flow->response.contentLength : -1;
}

std::string HttpQueryRawHeaders(InternetHandle request) {
    HandleUse h(request, HandleKind::Request);
    if (!h || !h->flow) return {};
    std::lock_guard lock(h->flow->mutex);
    return h->flow->response.rawHeaders;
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

bool InternetSetCookie(std::string_view url, std::string_view name, std::string_view data) {
    InitCurlOnce();
    const std::optional<std::string> line =
        CookieFileLine(UrlHost(url), name, data, static_cast<long long>(std::time(nullptr)));
    // Returns false when the data forms no cookie line or the store refuses it.
    return line && CookieStore::Get().Add(*line);
}

std::string CookieFilePath() {
    return CookieStore::Get().Path();
}

void SetCookieFilePath(std::string path) {
    CookieStore::Get().SetPath(std::move(path));
}

}  // namespace vantrel::http
