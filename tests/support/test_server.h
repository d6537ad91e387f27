#pragma once

// A small HTTP/1.1 server on 127.0.0.1 for tests. It binds port 0 (the kernel picks a free
// port), answers each connection on a thread of its own and keeps connections alive, so that
// connection reuse shows in ConnectionCount(). Every request is recorded with its raw bytes.
//
// Routes are looked up by the exact request target first, then by the target without its query;
// an absolute-form target ("GET http://pics.test/a.jpg HTTP/1.1", as sent to a proxy) is also
// tried by its path, so the same server can play the proxy. Anything else gets a 404 page.
//
// The destructor returns promptly even while connections hang in a silent, trickling or endless
// reply: every blocking wait also watches a stop signal.

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace vantrel::testing {

struct Request {
    std::string raw;  // request line, header lines and body exactly as received
    std::string method;
    std::string target;         // as written in the request line
    std::string version;        // "HTTP/1.1"
    std::string path;           // target without query; for an absolute-form target, its path part
    bool absoluteForm = false;  // target starts with a scheme ("http://...")
    std::vector<std::pair<std::string, std::string>> headers;  // in order, values trimmed
    std::string body;
    int connection = 0;  // 1-based number of the connection the request came on

    // The first header of that name (case-blind), or empty.
    std::string Header(std::string_view name) const;
    bool HasHeader(std::string_view name) const;
    // How many header lines carry that name (case-blind).
    int HeaderCount(std::string_view name) const;
};

struct Reply {
    enum class Kind {
        Normal,       // status line, headers, Content-Length, body
        Chunked,      // body sent in chunked transfer coding
        Silent,       // read the request, never answer, keep the connection open
        Trickle,      // headers at once, then the body one byte per trickleInterval
        Endless,      // headers without a length, then body bytes until the client goes away
        CutMidBody,   // full Content-Length announced, cutAfter bytes sent, then `end`
        Raw,          // `body` is the whole response, sent verbatim, then `end`
        SlowHeaders,  // `body` is the whole response, sent one byte per trickleInterval, then `end`
    };
    // How a CutMidBody, Raw or SlowHeaders reply leaves the connection.
    enum class End {
        Close,  // an orderly close
        Hold,   // kept open, silent, until the client goes or the server stops
        Reset,  // closed with a reset (RST) instead of an orderly close
    };
    int status = 200;
    std::string body;
    std::string contentType = "text/html";
    std::string extraHeaders;  // whole header lines, each ending in "\r\n"
    Kind kind = Kind::Normal;
    std::size_t cutAfter = 0;
    std::chrono::milliseconds trickleInterval{1000};
    bool close = false;  // close the connection after this reply
    End end = End::Close;
};

using Handler = std::function<Reply(const Request&)>;

class TestServer {
  public:
    enum class Security {
        Plain,
        Tls,  // https with a fresh self-signed certificate for 127.0.0.1; see CertificateFile()
    };

    enum class Address {
        Ipv4,  // 127.0.0.1
        Ipv6,  // ::1; Url() then reads "http://[::1]:PORT"
    };

    explicit TestServer(Security security = Security::Plain, Address address = Address::Ipv4);
    ~TestServer();
    TestServer(const TestServer&) = delete;
    TestServer& operator=(const TestServer&) = delete;

    int port() const { return port_; }
    // "http://127.0.0.1:PORT" (https for a TLS server) followed by path.
    std::string Url(std::string_view path = "/") const;
    // "127.0.0.1:PORT" ("[::1]:PORT" for an IPv6 server), e.g. for a proxy setting.
    std::string HostPort() const;
    // PEM file of the TLS server's certificate, for a client to trust; empty for a plain server.
    const std::string& CertificateFile() const { return certificateFile_; }

    // Scripted replies; a later call for the same route replaces the earlier one.
    void Serve(std::string_view route, std::string body, std::string contentType = "text/html",
               int status = 200, std::string extraHeaders = {});
    void ServeReply(std::string_view route, Reply reply);
    void Handle(std::string_view route, Handler handler);
    // Files below dirOnDisk answer for urlPrefix + relative path ("/pics/" + "a.jpg").
    void ServeDirectory(std::string_view urlPrefix, std::string dirOnDisk);
    // Called for requests that match no route (instead of the 404 page).
    void SetFallback(Handler handler);

    void Redirect(std::string_view route, std::string location, int status = 302);
    void Chunked(std::string_view route, std::string body);
    void Silent(std::string_view route);
    void Trickle(std::string_view route, std::string body,
                 std::chrono::milliseconds interval = std::chrono::milliseconds(1000));
    void Endless(std::string_view route);
    void CutMidBody(std::string_view route, std::string body, std::size_t cutAfter,
                    Reply::End end = Reply::End::Close);
    // The whole response as given, byte for byte, then `end`.
    void Raw(std::string_view route, std::string response, Reply::End end = Reply::End::Close);
    // 401 with a Basic (or Digest, MD5 with qop=auth) challenge until the right credentials come.
    void RequireBasicAuth(std::string_view route, std::string user, std::string password,
                          std::string body);
    void RequireDigestAuth(std::string_view route, std::string user, std::string password,
                           std::string body);

    // Recorded traffic.
    std::vector<Request> Requests() const;
    std::size_t RequestCount() const;
    Request LastRequest() const;  // empty when none came
    int ConnectionCount() const;
    // Waits until at least n requests have come in; false after the timeout.
    bool WaitForRequests(std::size_t n, std::chrono::milliseconds timeout) const;
    // Waits until at least n connections have been accepted; false after the timeout.
    bool WaitForConnections(int n, std::chrono::milliseconds timeout) const;

  private:
    struct Connection;
    void AcceptLoop();
    void Serve(Connection& conn);
    Reply Answer(const Request& request);
    bool SendAll(Connection& conn, std::string_view data);
    bool ReadMore(Connection& conn, std::string& buffer);
    bool Handshake(Connection& conn);
    // Waits until fd is ready for `events` or the server stops; false when stopping.
    bool WaitFd(int fd, short events);
    bool WaitStop(std::chrono::milliseconds timeout);  // true when stopping
    // Leaves the connection as `end` says; the caller returns from Serve afterwards.
    void Finish(Connection& conn, Reply::End end);
    void Reap(bool all);

    void* tlsContext_ = nullptr;  // SSL_CTX*
    std::string certificateFile_;
    int listenFd_ = -1;
    int wakeRead_ = -1;
    int wakeWrite_ = -1;
    int port_ = 0;
    Address address_ = Address::Ipv4;
    std::thread acceptThread_;

    mutable std::mutex mutex_;
    mutable std::condition_variable changed_;
    bool stopping_ = false;
    std::map<std::string, Handler, std::less<>> routes_;
    std::vector<std::pair<std::string, std::string>> directories_;
    Handler fallback_;
    std::vector<Request> requests_;
    int connections_ = 0;
    std::list<std::unique_ptr<Connection>> live_;
};

// A loopback port that refuses connections: bound, never listening, for as long as it lives.
class ClosedPort {
  public:
    ClosedPort();
    ~ClosedPort();
    ClosedPort(const ClosedPort&) = delete;
    ClosedPort& operator=(const ClosedPort&) = delete;
    int port() const { return port_; }
    std::string Url(std::string_view path = "/") const;

  private:
    int fd_ = -1;
    int port_ = 0;
};

}  // namespace vantrel::testing
