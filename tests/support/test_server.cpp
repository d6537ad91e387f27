/*
 * Runs a loopback HTTP/1.1 server, plain or TLS, that tests script and then inspect. The
 * constructor binds a kernel-chosen port and starts AcceptLoop; each accepted socket gets a
 * Connection with its own thread running Serve, which parses requests, records them in requests_,
 * and asks Answer for a Reply from a route, a served directory or the fallback. Routes,
 * directories, the fallback, the recorded requests and the connection count sit behind mutex_, and
 * changed_ wakes the Wait methods when requests or connections arrive. Writing to the wake pipe,
 * which the destructor does once, makes every poll in the accept and connection threads return, so
 * those threads can be joined and reaped. Reply kinds other than Normal shape the byte stream to
 * test how a client copes with chunking, silence and slow, endless, cut or raw responses.
 * ClosedPort holds a bound but non-listening port whose connections are refused.
 */
#include "support/test_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "text/ascii.h"
#include "text/text.h"

namespace vantrel::testing {

namespace {

// Reason phrase for the status line; any code not listed gets the generic "Status".
const char* ReasonPhrase(int status) {
    switch (status) {
        case 100:
            return "Continue";
        case 200:
            return "OK";
        case 204:
            return "No Content";
        case 301:
            return "Moved Permanently";
        case 302:
            return "Found";
        case 303:
            return "See Other";
        case 307:
            return "Temporary Redirect";
        case 308:
            return "Permanent Redirect";
        case 400:
            return "Bad Request";
        case 401:
            return "Unauthorized";
        case 403:
            return "Forbidden";
        case 404:
            return "Not Found";
        case 500:
            return "Internal Server Error";
        default:
            return "Status";
    }
}

// Picks the type from the text after the last dot, lowercased, so "a.JPG" gives image/jpeg; a name
// with no dot or an unknown extension gets application/octet-stream.
std::string ContentTypeFor(std::string_view name) {
    auto dot = name.rfind('.');
    const std::string ext = dot == std::string_view::npos
                                ? std::string()
                                : text::AsciiLower(name.substr(dot + 1), text::CodePage::Utf8);
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "png") return "image/png";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    if (ext == "bmp") return "image/bmp";
    if (ext == "svg") return "image/svg+xml";
    if (ext == "html" || ext == "htm") return "text/html";
    if (ext == "css") return "text/css";
    if (ext == "js") return "text/javascript";
    if (ext == "txt") return "text/plain";
    return "application/octet-stream";
}

// Turns each %XX with two hex digits into that byte, so "a%20b" gives "a b"; a '%' without two hex
// digits after it is kept as it is, and '+' is left alone.
std::string PercentDecode(std::string_view s) {
    std::string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == '%' && i + 2 < s.size() &&
            std::isxdigit(static_cast<unsigned char>(s[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(s[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(s.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += s[i];
        }
    }
    return out;
}

// Base64 with padding: every 3 input bytes become 4 characters, and a tail of one or two bytes
// becomes 2 or 3 characters plus "=" padding. Example: "Ma" is 0x4D6100, whose 6-bit groups 19, 22
// and 4 give "TWE", then "=".
std::string Base64(std::string_view in) {
    static const char* kAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    std::size_t i = 0;
    for (; i + 2 < in.size(); i += 3) {
        unsigned v = (static_cast<unsigned char>(in[i]) << 16) |
                     (static_cast<unsigned char>(in[i + 1]) << 8) |
                     static_cast<unsigned char>(in[i + 2]);
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += kAlphabet[(v >> 6) & 63];
        out += kAlphabet[v & 63];
    }
    if (i < in.size()) {
        unsigned v = static_cast<unsigned char>(in[i]) << 16;
        if (i + 1 < in.size()) v |= static_cast<unsigned char>(in[i + 1]) << 8;
        out += kAlphabet[(v >> 18) & 63];
        out += kAlphabet[(v >> 12) & 63];
        out += (i + 1 < in.size()) ? kAlphabet[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

// Lowercase hex of the MD5 digest: 16 bytes give 32 characters, the form Digest authentication
// compares.
std::string Md5Hex(std::string_view in) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int len = 0;
    EVP_Digest(in.data(), in.size(), digest, &len, EVP_md5(), nullptr);
    std::string hex;
    char two[3];
    for (unsigned i = 0; i < len; ++i) {
        std::snprintf(two, sizeof two, "%02x", digest[i]);
        hex += two;
    }
    return hex;
}

// Parameters of an "Authorization: Digest k=v, k="v"" value.
std::map<std::string, std::string> DigestParams(std::string_view s) {
    // Keys are trimmed and lowercased; quoted values lose their quotes and any backslash before a
    // character, unquoted values run to the next comma and are trimmed. A repeated key keeps its
    // last value. Example: `username="u", nc=00000001` gives username u and nc 00000001.
    std::map<std::string, std::string> params;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && (s[i] == ' ' || s[i] == ',')) ++i;
        auto eq = s.find('=', i);
        // Text after the last pair with no '=' in it is ignored.
        if (eq == std::string_view::npos) break;
        std::string key =
            text::AsciiLower(text::TrimAscii(s.substr(i, eq - i)), text::CodePage::Utf8);
        i = eq + 1;
        std::string value;
        if (i < s.size() && s[i] == '"') {
            ++i;
            while (i < s.size() && s[i] != '"') {
                if (s[i] == '\\' && i + 1 < s.size()) ++i;
                value += s[i++];
            }
            ++i;
        } else {
            while (i < s.size() && s[i] != ',') value += s[i++];
            value = std::string(text::TrimAscii(value));
        }
        params[key] = value;
    }
    return params;
}

// extraHeaders must end each of its lines with CRLF; the caller adds the framing headers and the
// blank line that ends the head.
void WriteHead(std::string& out, int status, std::string_view contentType,
               std::string_view extraHeaders) {
    out += "HTTP/1.1 " + std::to_string(status) + " " + ReasonPhrase(status) + "\r\n";
    if (!contentType.empty()) out += "Content-Type: " + std::string(contentType) + "\r\n";
    out += extraHeaders;
}

// A self-signed certificate for 127.0.0.1, made fresh for each TLS server; the PEM goes to a
// temporary file that the client is told to trust.
SSL_CTX* MakeTlsContext(std::string& certificateFile) {
    EVP_PKEY* key = EVP_EC_gen("P-256");
    X509* cert = X509_new();
    // Version value 2 is X.509 v3, which the extensions added below need.
    X509_set_version(cert, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(cert), static_cast<long>(std::time(nullptr)));
    // Valid from an hour before now to a day after.
    X509_gmtime_adj(X509_getm_notBefore(cert), -3600);
    X509_gmtime_adj(X509_getm_notAfter(cert), 86400);
    X509_set_pubkey(cert, key);
    X509_NAME* name = X509_get_subject_name(cert);
    X509_NAME_add_entry_by_txt(name, "CN", MBSTRING_ASC,
                               reinterpret_cast<const unsigned char*>("127.0.0.1"), -1, -1, 0);
    // Issuer equal to subject makes the certificate self-signed.
    X509_set_issuer_name(cert, name);
    X509V3_CTX v3;
    X509V3_set_ctx_nodb(&v3);
    // Both issuer and subject are this certificate, so the extensions are built for a self-signed
    // one.
    X509V3_set_ctx(&v3, cert, cert, nullptr, nullptr, 0);
    for (const char* ext : {"subjectAltName=IP:127.0.0.1", "basicConstraints=critical,CA:TRUE"}) {
        const std::string_view text(ext);
        const std::size_t eq = text.find('=');
        X509_EXTENSION* e = X509V3_EXT_conf(nullptr, &v3, std::string(text.substr(0, eq)).c_str(),
                                            std::string(text.substr(eq + 1)).c_str());
        X509_add_ext(cert, e, -1);
        X509_EXTENSION_free(e);
    }
    X509_sign(cert, key, EVP_sha256());

    // mkstemp fills in the XXXXXX; the destructor removes this file along with the context.
    char path[] = "/tmp/vantrel_test_cert_XXXXXX";
    const int fd = mkstemp(path);
    if (fd < 0) throw std::runtime_error("mkstemp");
    FILE* file = fdopen(fd, "w");
    PEM_write_X509(file, cert);
    std::fclose(file);
    certificateFile = path;

    // The context keeps its own references to the certificate and key, so the local ones are
    // released here.
    SSL_CTX* ctx = SSL_CTX_new(TLS_server_method());
    SSL_CTX_use_certificate(ctx, cert);
    SSL_CTX_use_PrivateKey(ctx, key);
    X509_free(cert);
    EVP_PKEY_free(key);
    return ctx;
}

}  // namespace

// First header of that name, compared without case; an absent header and an empty value both give
// "", which HasHeader tells apart.
std::string Request::Header(std::string_view name) const {
    for (const auto& [key, value] : headers) {
        if (text::EqualsIgnoreCase(key, name)) return value;
    }
    return {};
}

bool Request::HasHeader(std::string_view name) const {
    return HeaderCount(name) > 0;
}

// Counts every header of that name, so a test can see whether one was sent more than once.
int Request::HeaderCount(std::string_view name) const {
    int n = 0;
    for (const auto& header : headers) {
        if (text::EqualsIgnoreCase(header.first, name)) ++n;
    }
    return n;
}

// One accepted socket and its serving thread; live_ owns it until Reap joins the thread and frees
// ssl and fd.
struct TestServer::Connection {
    int fd = -1;
    SSL* ssl = nullptr;
    // Order of acceptance starting at 1, copied into every Request read on this connection.
    int number = 0;
    bool reset = false;  // closed with a reset: no orderly shutdown first
    // Set last by the serving thread; Reap(false) only takes connections with it set.
    std::atomic<bool> done{false};
    std::thread thread;
};

TestServer::TestServer(Security security, Address address) : address_(address) {
    if (security == Security::Tls) tlsContext_ = MakeTlsContext(certificateFile_);
    int pipeFds[2];
    // The write end is non-blocking, so the destructor's one-byte write cannot block.
    if (pipe2(pipeFds, O_CLOEXEC | O_NONBLOCK) != 0) throw std::runtime_error("pipe");
    wakeRead_ = pipeFds[0];
    wakeWrite_ = pipeFds[1];

    // Zeroed storage leaves the port 0, so bind gets a free port from the kernel, read back by
    // getsockname below.
    sockaddr_storage addr{};
    auto* v4 = reinterpret_cast<sockaddr_in*>(&addr);
    auto* v6 = reinterpret_cast<sockaddr_in6*>(&addr);
    socklen_t len = 0;
    if (address == Address::Ipv6) {
        v6->sin6_family = AF_INET6;
        v6->sin6_addr = in6addr_loopback;
        len = sizeof *v6;
    } else {
        v4->sin_family = AF_INET;
        v4->sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        len = sizeof *v4;
    }
    listenFd_ = socket(addr.ss_family, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (listenFd_ < 0) throw std::runtime_error("socket");
    if (bind(listenFd_, reinterpret_cast<sockaddr*>(&addr), len) != 0 ||
        listen(listenFd_, 128) != 0) {
        throw std::runtime_error("bind/listen on the loopback address");
    }
    getsockname(listenFd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(address == Address::Ipv6 ? v6->sin6_port : v4->sin_port);
    // Started last, after listenFd_, the wake pipe and port_ are set, since the thread uses them.
    acceptThread_ = std::thread([this] { AcceptLoop(); });
}

TestServer::~TestServer() {
    {
        std::lock_guard lock(mutex_);
        // AcceptLoop checks stopping_ under the same lock, so a connection accepted in this race
        // is closed instead of getting a thread.
        stopping_ = true;
    }
    // The pipe is never drained: once written, every poll that watches it wakes at once.
    [[maybe_unused]] auto n = write(wakeWrite_, "x", 1);
    // Joining first means no connection is added to live_ while the loop below shuts them down.
    acceptThread_.join();
    close(listenFd_);
    {
        std::lock_guard lock(mutex_);
        for (auto& conn : live_) {
            // shutdown makes a thread blocked in poll or recv on this socket wake and fail; close
            // waits for Reap, after the join.
            if (conn->fd >= 0) shutdown(conn->fd, SHUT_RDWR);
        }
    }
    // Reap(true) joins every connection thread, finished or not.
    Reap(true);
    close(wakeRead_);
    close(wakeWrite_);
    if (tlsContext_ != nullptr) {
        SSL_CTX_free(static_cast<SSL_CTX*>(tlsContext_));
        std::remove(certificateFile_.c_str());
    }
}

std::string TestServer::Url(std::string_view path) const {
    return (tlsContext_ != nullptr ? "https://" : "http://") + HostPort() + std::string(path);
}

std::string TestServer::HostPort() const {
    // An IPv6 literal needs brackets before the port.
    return (address_ == Address::Ipv6 ? "[::1]:" : "127.0.0.1:") + std::to_string(port_);
}

void TestServer::Serve(std::string_view route, std::string body, std::string contentType,
                       int status, std::string extraHeaders) {
    Reply reply;
    reply.body = std::move(body);
    reply.contentType = std::move(contentType);
    reply.status = status;
    reply.extraHeaders = std::move(extraHeaders);
    ServeReply(route, std::move(reply));
}

void TestServer::ServeReply(std::string_view route, Reply reply) {
    // Every request to the route gets a copy of this one reply.
    Handle(route, [reply = std::move(reply)](const Request&) { return reply; });
}

// A later registration for the same route replaces the earlier one; the lock lets this run while
// connections are being served.
void TestServer::Handle(std::string_view route, Handler handler) {
    std::lock_guard lock(mutex_);
    routes_.insert_or_assign(std::string(route), std::move(handler));
}

// Answer looks at directories only when no route matches, and the longest matching prefix wins.
void TestServer::ServeDirectory(std::string_view urlPrefix, std::string dirOnDisk) {
    std::lock_guard lock(mutex_);
    directories_.emplace_back(std::string(urlPrefix), std::move(dirOnDisk));
}

// Used when neither a route nor a directory matches a request.
void TestServer::SetFallback(Handler handler) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(handler);
}

void TestServer::Redirect(std::string_view route, std::string location, int status) {
    Reply reply;
    reply.status = status;
    reply.body = "moved";
    reply.extraHeaders = "Location: " + location + "\r\n";
    ServeReply(route, std::move(reply));
}

void TestServer::Chunked(std::string_view route, std::string body) {
    Reply reply;
    reply.kind = Reply::Kind::Chunked;
    reply.body = std::move(body);
    ServeReply(route, std::move(reply));
}

// Records the request but never replies; the connection is read and discarded until the client
// closes or the server stops.
void TestServer::Silent(std::string_view route) {
    Reply reply;
    reply.kind = Reply::Kind::Silent;
    ServeReply(route, std::move(reply));
}

// Headers with the full Content-Length go out at once, then one body byte after each interval.
void TestServer::Trickle(std::string_view route, std::string body,
                         std::chrono::milliseconds interval) {
    Reply reply;
    reply.kind = Reply::Kind::Trickle;
    reply.body = std::move(body);
    reply.trickleInterval = interval;
    ServeReply(route, std::move(reply));
}

// No Content-Length: 64 KB blocks follow the head until sending fails.
void TestServer::Endless(std::string_view route) {
    Reply reply;
    reply.kind = Reply::Kind::Endless;
    reply.contentType = "application/octet-stream";
    ServeReply(route, std::move(reply));
}

// Content-Length announces the whole body but only cutAfter bytes are sent; a 10-byte body with
// cutAfter 4 sends "Content-Length: 10" and 4 bytes, then ends as `end` says.
void TestServer::CutMidBody(std::string_view route, std::string body, std::size_t cutAfter,
                            Reply::End end) {
    Reply reply;
    reply.kind = Reply::Kind::CutMidBody;
    reply.body = std::move(body);
    reply.cutAfter = cutAfter;
    reply.end = end;
    ServeReply(route, std::move(reply));
}

// The response is sent exactly as given, status line and headers included, with nothing added.
void TestServer::Raw(std::string_view route, std::string response, Reply::End end) {
    Reply reply;
    reply.kind = Reply::Kind::Raw;
    reply.body = std::move(response);
    reply.end = end;
    ServeReply(route, std::move(reply));
}

void TestServer::RequireBasicAuth(std::string_view route, std::string user, std::string password,
                                  std::string body) {
    // Compared exactly with the Authorization header; user "u" and password "p" give "Basic dTpw".
    std::string expected = "Basic " + Base64(user + ":" + password);
    Handle(route, [expected, body](const Request& request) {
        Reply reply;
        if (request.Header("Authorization") == expected) {
            reply.body = body;
        } else {
            reply.status = 401;
            reply.body = "denied";
            reply.extraHeaders = "WWW-Authenticate: Basic realm=\"vantrel\"\r\n";
        }
        return reply;
    });
}

void TestServer::RequireDigestAuth(std::string_view route, std::string user, std::string password,
                                   std::string body) {
    const std::string realm = "vantrel";
    const std::string nonce = "5f1d3c0a9b7e";
    // HA1 is MD5(user:realm:password) and HA2 is MD5(method:uri), with the uri taken from the
    // client's parameters. With qop the expected response is MD5(HA1:nonce:nc:cnonce:qop:HA2),
    // without it MD5(HA1:nonce:HA2). The nonce is fixed, so a client may reuse it.
    Handle(route, [=](const Request& request) {
        Reply reply;
        std::string auth = request.Header("Authorization");
        // rfind at position 0 tests whether auth starts with "Digest ".
        if (auth.rfind("Digest ", 0) == 0) {
            auto p = DigestParams(std::string_view(auth).substr(7));
            std::string ha1 = Md5Hex(user + ":" + realm + ":" + password);
            std::string ha2 = Md5Hex(request.method + ":" + p["uri"]);
            std::string want = p.count("qop") ? Md5Hex(ha1 + ":" + nonce + ":" + p["nc"] + ":" +
                                                       p["cnonce"] + ":" + p["qop"] + ":" + ha2)
                                              : Md5Hex(ha1 + ":" + nonce + ":" + ha2);
            if (p["username"] == user && p["nonce"] == nonce && p["response"] == want) {
                reply.body = body;
                return reply;
            }
        }
        reply.status = 401;
        reply.body = "denied";
        reply.extraHeaders = "WWW-Authenticate: Digest realm=\"" + realm + "\", nonce=\"" + nonce +
                             "\", qop=\"auth\", algorithm=MD5\r\n";
        return reply;
    });
}

// A copy taken under the lock, so the caller can read it while connections keep adding requests.
std::vector<Request> TestServer::Requests() const {
    std::lock_guard lock(mutex_);
    return requests_;
}

std::size_t TestServer::RequestCount() const {
    std::lock_guard lock(mutex_);
    return requests_.size();
}

Request TestServer::LastRequest() const {
    std::lock_guard lock(mutex_);
    return requests_.empty() ? Request{} : requests_.back();
}

int TestServer::ConnectionCount() const {
    std::lock_guard lock(mutex_);
    return connections_;
}

// n counts every request since the server started, not new ones; false when the timeout passes
// first.
bool TestServer::WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return requests_.size() >= n; });
}

// n is a total of accepted connections since the start; false on timeout.
bool TestServer::WaitForConnections(int n, std::chrono::milliseconds timeout) const {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, timeout, [&] { return connections_ >= n; });
}

void TestServer::AcceptLoop() {
    for (;;) {
        pollfd fds[2] = {{listenFd_, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        // The one-second timeout lets finished connections be reaped even when no client arrives.
        int r = poll(fds, 2, 1000);
        if (r < 0 && errno != EINTR) return;
        // Any event on the wake pipe means the destructor is stopping the server.
        if (fds[1].revents) return;
        Reap(false);
        if (!(fds[0].revents & POLLIN)) continue;
        int fd = accept4(listenFd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        int one = 1;
        // No Nagle delay, so each small write, such as a trickled byte, goes out on its own.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        std::lock_guard lock(mutex_);
        if (stopping_) {
            close(fd);
            return;
        }
        auto conn = std::make_unique<Connection>();
        conn->fd = fd;
        // Counted before any request is read, so WaitForConnections sees a connection that sends
        // nothing.
        conn->number = ++connections_;
        // The pointer stays valid after the move, since live_ owns the object until Reap, which
        // joins this thread first.
        Connection* raw = conn.get();
        live_.push_back(std::move(conn));
        raw->thread = std::thread([this, raw] {
            Serve(*raw);
            if (raw->reset) {
                // Closed at once, so the reset goes out now, not at reaping. Under the lock: the
                // destructor shuts live descriptors down under it.
                std::lock_guard guard(mutex_);
                close(raw->fd);
                raw->fd = -1;
            } else {
                // Orderly end: the FIN goes out now, while the descriptor is closed at reaping.
                shutdown(raw->fd, SHUT_RDWR);
            }
            raw->done = true;
        });
        changed_.notify_all();
    }
}

void TestServer::Reap(bool all) {
    // Finished connections are taken out under the lock and joined outside it, since their threads
    // take the same lock on their way out.
    std::list<std::unique_ptr<Connection>> finished;
    {
        std::lock_guard lock(mutex_);
        for (auto it = live_.begin(); it != live_.end();) {
            if (all || (*it)->done) {
                finished.push_back(std::move(*it));
                it = live_.erase(it);
            } else {
                ++it;
            }
        }
    }
    for (auto& conn : finished) {
        conn->thread.join();
        if (conn->ssl != nullptr) SSL_free(conn->ssl);
        // fd is already -1 when the reset path closed it.
        if (conn->fd >= 0) close(conn->fd);
    }
}

bool TestServer::WaitStop(std::chrono::milliseconds timeout) {
    pollfd fd{wakeRead_, POLLIN, 0};
    // Waits up to the timeout; true as soon as the wake pipe is written, that is, once the server
    // is stopping.
    return poll(&fd, 1, static_cast<int>(timeout.count())) > 0;
}

void TestServer::Finish(Connection& conn, Reply::End end) {
    if (end == Reply::End::Reset) {
        // A zero linger time makes the close send a reset; the close itself comes with the
        // connection's reaping, and the shutdown after Serve must not send a FIN first.
        linger off{1, 0};
        setsockopt(conn.fd, SOL_SOCKET, SO_LINGER, &off, sizeof off);
        conn.reset = true;
        return;
    }
    // Any other end returns at once, and the shutdown after Serve closes the connection in order.
    if (end != Reply::End::Hold) return;
    // Hold keeps the connection open, discarding input, until the client closes, reading fails or
    // the server stops.
    char chunk[4096];
    for (;;) {
        pollfd fds[2] = {{conn.fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
        if (fds[1].revents) return;
        if (fds[0].revents) {
            const ssize_t n = recv(conn.fd, chunk, sizeof chunk, MSG_DONTWAIT);
            if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
        }
    }
}

// Retries on EINTR; false when poll fails or the server is stopping. A hang-up or error on fd also
// counts as ready, and the following send or recv reports it.
bool TestServer::WaitFd(int fd, short events) {
    for (;;) {
        pollfd fds[2] = {{fd, events, 0}, {wakeRead_, POLLIN, 0}};
        if (poll(fds, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (fds[1].revents) return false;
        return true;
    }
}

bool TestServer::Handshake(Connection& conn) {
    // conn.ssl is set even when the handshake fails, and Reap frees it.
    conn.ssl = SSL_new(static_cast<SSL_CTX*>(tlsContext_));
    SSL_set_fd(conn.ssl, conn.fd);
    // The socket is non-blocking here, so SSL_accept returns WANT_READ or WANT_WRITE, and each
    // wait goes through WaitFd, where a stopping server ends a stalled handshake.
    for (;;) {
        const int r = SSL_accept(conn.ssl);
        if (r == 1) return true;
        const int error = SSL_get_error(conn.ssl, r);
        if (error == SSL_ERROR_WANT_READ) {
            if (!WaitFd(conn.fd, POLLIN)) return false;
        } else if (error == SSL_ERROR_WANT_WRITE) {
            if (!WaitFd(conn.fd, POLLOUT)) return false;
        } else {
            // Empties this thread's OpenSSL error queue so the failure is not seen by a later call
            // on the thread.
            ERR_clear_error();
            return false;
        }
    }
}

// Loops over partial writes until every byte is out; false on a failed write or when the server
// stops.
bool TestServer::SendAll(Connection& conn, std::string_view data) {
    while (!data.empty()) {
        if (conn.ssl != nullptr) {
            const int n = SSL_write(conn.ssl, data.data(), static_cast<int>(data.size()));
            if (n > 0) {
                data.remove_prefix(static_cast<std::size_t>(n));
                continue;
            }
            const int error = SSL_get_error(conn.ssl, n);
            const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                                 : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                                 : 0;
            if (events == 0 || !WaitFd(conn.fd, events)) return false;
            continue;
        }
        if (!WaitFd(conn.fd, POLLOUT)) return false;
        // MSG_NOSIGNAL turns a write to a closed peer into an error instead of SIGPIPE.
        ssize_t n = send(conn.fd, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n < 0) {
            if (errno == EAGAIN || errno == EINTR) continue;
            return false;
        }
        data.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// Appends at least one byte to buffer before returning true; false on end of stream, an error or a
// stopping server.
bool TestServer::ReadMore(Connection& conn, std::string& buffer) {
    char chunk[16384];
    for (;;) {
        if (conn.ssl != nullptr) {
            // Read first: the TLS layer may already hold decrypted bytes that poll cannot see.
            const int n = SSL_read(conn.ssl, chunk, sizeof chunk);
            if (n > 0) {
                buffer.append(chunk, static_cast<std::size_t>(n));
                return true;
            }
            const int error = SSL_get_error(conn.ssl, n);
            const short events = error == SSL_ERROR_WANT_READ    ? POLLIN
                                 : error == SSL_ERROR_WANT_WRITE ? POLLOUT
                                                                 : 0;
            if (events == 0 || !WaitFd(conn.fd, events)) return false;
            continue;
        }
        if (!WaitFd(conn.fd, POLLIN)) return false;
        ssize_t n = recv(conn.fd, chunk, sizeof chunk, MSG_DONTWAIT);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) continue;
        // n == 0 is the client's orderly close.
        if (n <= 0) return false;
        buffer.append(chunk, static_cast<std::size_t>(n));
        return true;
    }
}

Reply TestServer::Answer(const Request& request) {
    Handler handler;
    std::string dirPath;
    std::string dirOnDisk;
    {
        std::lock_guard lock(mutex_);
        std::string target = request.target;
        if (request.absoluteForm) {
            auto start = target.find("://");
            auto slash = target.find('/', start + 3);
            target = slash == std::string::npos ? "/" : target.substr(slash);
        }
        std::string candidates[] = {request.target,
                                    request.target.substr(0, request.target.find('?')), target,
                                    request.path};
        for (const auto& c : candidates) {
            auto it = routes_.find(c);
            if (it != routes_.end()) {
                handler = it->second;
                break;
            }
        }
        if (!handler) {
            std::size_t best = 0;
            for (const auto& [prefix, dir] : directories_) {
                // The longest prefix wins, and with ">=" a later registration of an equal prefix
                // wins. For "/s/img/x.png" with "/s" and "/s/img" registered, "/s/img" is chosen
                // and the relative path is "/x.png".
                if (request.path.rfind(prefix, 0) == 0 && prefix.size() >= best) {
                    best = prefix.size();
                    dirPath = request.path.substr(prefix.size());
                    dirOnDisk = dir;
                }
            }
            // The fallback only applies when no directory prefix matched.
            if (dirOnDisk.empty()) handler = fallback_;
        }
    }
    // The handler runs after the lock is released, so one connection's handler does not hold up
    // the others.
    if (handler) return handler(request);

    Reply notFound;
    notFound.status = 404;
    notFound.body = "<html><body><h1>404 Not Found</h1></body></html>";
    if (dirOnDisk.empty()) return notFound;
    std::string relative = PercentDecode(dirPath);
    // Checked after decoding, so an encoded "%2e%2e" is refused too.
    if (relative.find("..") != std::string::npos) return notFound;
    std::ifstream file(dirOnDisk + "/" + relative, std::ios::binary);
    // An empty relative path or one ending in '/' names a directory, so it is answered with 404
    // too.
    if (!file || relative.empty() || relative.back() == '/') return notFound;
    std::ostringstream content;
    content << file.rdbuf();
    Reply reply;
    reply.body = content.str();
    reply.contentType = ContentTypeFor(relative);
    return reply;
}

void TestServer::Serve(Connection& conn) {
    const int fd = conn.fd;
    std::string buffer;
    char chunk[16384];
    if (tlsContext_ != nullptr) {
        // With TLS the socket becomes non-blocking so OpenSSL reports WANT_READ or WANT_WRITE and
        // waits go through WaitFd; the plain path gets the same from MSG_DONTWAIT.
        fcntl(fd, F_SETFL, fcntl(fd, F_GETFL) | O_NONBLOCK);
        if (!Handshake(conn)) return;
    }
    auto readMore = [&]() { return ReadMore(conn, buffer); };

    for (;;) {
        std::size_t headEnd;
        // buffer may already hold the next pipelined request, so it is searched before any read.
        while ((headEnd = buffer.find("\r\n\r\n")) == std::string::npos) {
            if (!readMore()) return;
            // A TLS handshake (record type 22) gets the connection closed, not a long wait.
            if (conn.ssl == nullptr && buffer.front() == '\x16') return;
        }
        Request request;
        request.connection = conn.number;
        std::string_view head(buffer.data(), headEnd);
        auto lineEnd = head.find("\r\n");
        std::string_view requestLine = head.substr(0, lineEnd);
        auto sp1 = requestLine.find(' ');
        auto sp2 = requestLine.rfind(' ');
        // A request line with fewer than two spaces ends the connection without a reply.
        if (sp1 == std::string_view::npos || sp2 == sp1) return;
        request.method = std::string(requestLine.substr(0, sp1));
        request.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
        request.version = std::string(requestLine.substr(sp2 + 1));
        std::string_view rest =
            lineEnd == std::string_view::npos ? std::string_view{} : head.substr(lineEnd + 2);
        // Header names are kept as sent and values trimmed; a line without a colon is skipped.
        while (!rest.empty()) {
            auto end = rest.find("\r\n");
            std::string_view line = rest.substr(0, end);
            auto colon = line.find(':');
            if (colon != std::string_view::npos) {
                request.headers.emplace_back(std::string(line.substr(0, colon)),
                                             std::string(text::TrimAscii(line.substr(colon + 1))));
            }
            if (end == std::string_view::npos) break;
            rest.remove_prefix(end + 2);
        }
        request.absoluteForm =
            request.target.find("://") != std::string::npos && request.target.front() != '/';
        std::string pathPart = request.target;
        if (request.absoluteForm) {
            auto slash = pathPart.find('/', pathPart.find("://") + 3);
            pathPart = slash == std::string::npos ? "/" : pathPart.substr(slash);
        }
        request.path = pathPart.substr(0, pathPart.find('?'));

        std::size_t bodyLength = 0;
        std::string lengthText = request.Header("Content-Length");
        if (!lengthText.empty()) bodyLength = std::stoull(lengthText);
        // 100 Continue goes out only while the body is still missing from buffer.
        if (text::EqualsIgnoreCase(request.Header("Expect"), "100-continue") &&
            buffer.size() < headEnd + 4 + bodyLength) {
            if (!SendAll(conn, "HTTP/1.1 100 Continue\r\n\r\n")) return;
        }
        while (buffer.size() < headEnd + 4 + bodyLength) {
            if (!readMore()) return;
        }
        // raw holds the head and the body; erasing them leaves any pipelined request for the next
        // round.
        request.raw = buffer.substr(0, headEnd + 4 + bodyLength);
        request.body = buffer.substr(headEnd + 4, bodyLength);
        buffer.erase(0, headEnd + 4 + bodyLength);
        {
            std::lock_guard lock(mutex_);
            // Recorded before the reply is made, so a test waiting for it sees it even when the
            // reply is Silent or never ends.
            requests_.push_back(request);
            changed_.notify_all();
        }

        Reply reply = Answer(request);
        // Only HTTP/1.1 keeps the connection, and only when neither the client's Connection header
        // nor reply.close asks to close.
        bool keepAlive = !reply.close &&
                         !text::EqualsIgnoreCase(request.Header("Connection"), "close") &&
                         request.version == "HTTP/1.1";
        const bool headOnly = request.method == "HEAD";
        std::string out;
        switch (reply.kind) {
            case Reply::Kind::Normal:
                WriteHead(out, reply.status, reply.contentType, reply.extraHeaders);
                out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n";
                if (!keepAlive) out += "Connection: close\r\n";
                out += "\r\n";
                // A HEAD reply still carries the Content-Length of the full body.
                if (!headOnly) out += reply.body;
                if (!SendAll(conn, out)) return;
                break;
            case Reply::Kind::Chunked: {
                WriteHead(out, reply.status, reply.contentType, reply.extraHeaders);
                out += "Transfer-Encoding: chunked\r\n";
                if (!keepAlive) out += "Connection: close\r\n";
                out += "\r\n";
                // Uneven chunk sizes, so that chunk edges fall anywhere in a client's buffer.
                std::size_t pos = 0, size = 1;
                while (pos < reply.body.size()) {
                    std::size_t n = std::min(size, reply.body.size() - pos);
                    char hex[32];
                    std::snprintf(hex, sizeof hex, "%zx\r\n", n);
                    out += hex;
                    out.append(reply.body, pos, n);
                    out += "\r\n";
                    pos += n;
                    size = size * 3 + 7;
                }
                out += "0\r\n\r\n";
                if (!SendAll(conn, out)) return;
                break;
            }
            // No reply is written; socket bytes are read and thrown away until the client closes,
            // reading fails or the server stops.
            case Reply::Kind::Silent:
                for (;;) {
                    pollfd fds[2] = {{fd, POLLIN, 0}, {wakeRead_, POLLIN, 0}};
                    if (poll(fds, 2, -1) < 0 && errno != EINTR) return;
                    if (fds[1].revents) return;
                    if (fds[0].revents) {
                        ssize_t n = recv(fd, chunk, sizeof chunk, MSG_DONTWAIT);
                        if (n == 0 || (n < 0 && errno != EAGAIN && errno != EINTR)) return;
                    }
                }
            case Reply::Kind::Trickle:
                WriteHead(out, reply.status, reply.contentType, reply.extraHeaders);
                out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
                if (!SendAll(conn, out)) return;
                for (char c : reply.body) {
                    // The wait comes before each byte, so a stopping server ends the body early.
                    if (WaitStop(reply.trickleInterval)) return;
                    if (!SendAll(conn, std::string_view(&c, 1))) return;
                }
                break;
            case Reply::Kind::Endless: {
                WriteHead(out, reply.status, reply.contentType, reply.extraHeaders);
                out += "Connection: close\r\n\r\n";
                if (!SendAll(conn, out)) return;
                const std::string block(65536, 'z');
                // Ends when the client closes, sending fails or the server stops.
                while (SendAll(conn, block)) {
                }
                return;
            }
            case Reply::Kind::CutMidBody:
                WriteHead(out, reply.status, reply.contentType, reply.extraHeaders);
                out += "Content-Length: " + std::to_string(reply.body.size()) + "\r\n\r\n";
                // min keeps a cutAfter beyond the body to the whole body.
                out.append(reply.body, 0, std::min(reply.cutAfter, reply.body.size()));
                // This kind, Raw and SlowHeaders never serve a second request on the connection.
                if (SendAll(conn, out)) Finish(conn, reply.end);
                return;
            case Reply::Kind::Raw:
                if (SendAll(conn, reply.body)) Finish(conn, reply.end);
                return;
            case Reply::Kind::SlowHeaders:
                // The given bytes go out one at a time with a wait after each and no framing
                // added, so the head itself arrives slowly.
                for (char c : reply.body) {
                    if (!SendAll(conn, std::string_view(&c, 1))) return;
                    if (WaitStop(reply.trickleInterval)) return;
                }
                Finish(conn, reply.end);
                return;
        }
        // Otherwise the loop reads the next request on the same connection.
        if (!keepAlive) return;
    }
}

ClosedPort::ClosedPort() {
    // Port 0 in the zeroed address makes bind pick a free port, read back by getsockname.
    fd_ = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Bound but not listening: connections to it are refused, and no one else can take it.
    if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        throw std::runtime_error("bind on 127.0.0.1");
    }
    socklen_t len = sizeof addr;
    getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len);
    port_ = ntohs(addr.sin_port);
}

ClosedPort::~ClosedPort() {
    close(fd_);
}

std::string ClosedPort::Url(std::string_view path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + std::string(path);
}

}  // namespace vantrel::testing
