// The loopback server that the HTTP and download tests rely on, driven over plain sockets.

#include "support/test_server.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

namespace vantrel::testing {
namespace {

using namespace std::chrono_literals;

class Client {
  public:
    explicit Client(int port) {
        fd_ = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(static_cast<uint16_t>(port));
        connected_ = connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    }
    ~Client() { close(fd_); }
    bool connected() const { return connected_; }
    void Send(const std::string& data) {
        ASSERT_EQ(send(fd_, data.data(), data.size(), MSG_NOSIGNAL),
                  static_cast<ssize_t>(data.size()));
    }
    // Reads until `count` bytes came, the peer closed, or nothing arrived for `quiet`.
    std::string Read(std::size_t count = SIZE_MAX, std::chrono::milliseconds quiet = 500ms) {
        std::string out;
        char buf[4096];
        while (out.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (poll(&p, 1, static_cast<int>(quiet.count())) <= 0) break;
            ssize_t n = recv(fd_, buf, sizeof buf, 0);
            if (n <= 0) {
                closed_ = true;
                break;
            }
            out.append(buf, static_cast<std::size_t>(n));
        }
        return out;
    }
    bool closed() const { return closed_; }

  private:
    int fd_ = -1;
    bool connected_ = false;
    bool closed_ = false;
};

std::string Get(const std::string& target, const std::string& extra = "") {
    return "GET " + target + " HTTP/1.1\r\nHost: x\r\n" + extra + "\r\n";
}

TEST(TestServer, ServesRoutesRecordsRequestsAndKeepsConnectionsAlive) {
    TestServer server;
    server.Serve("/a", "hello", "text/plain", 200, "X-Test: 1\r\n");
    server.Serve("/q?x=1", "with query");
    Client client(server.port());
    ASSERT_TRUE(client.connected());
    client.Send(Get("/a"));
    std::string reply = client.Read(5 + 80, 150ms);
    EXPECT_EQ(reply.rfind("HTTP/1.1 200 OK\r\n", 0), 0u) << reply;
    EXPECT_NE(reply.find("X-Test: 1\r\n"), std::string::npos);
    EXPECT_NE(reply.find("\r\n\r\nhello"), std::string::npos);

    client.Send(Get("/q?x=1"));
    EXPECT_NE(client.Read(SIZE_MAX, 150ms).find("with query"), std::string::npos);
    client.Send(Get("/a?other"));  // no exact route: falls back to the path
    EXPECT_NE(client.Read(SIZE_MAX, 150ms).find("hello"), std::string::npos);
    client.Send(Get("/missing"));
    EXPECT_NE(client.Read(SIZE_MAX, 150ms).find("HTTP/1.1 404 Not Found"), std::string::npos);

    EXPECT_EQ(server.ConnectionCount(), 1);
    auto requests = server.Requests();
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].raw, Get("/a"));
    EXPECT_EQ(requests[1].path, "/q");
    EXPECT_EQ(requests[1].target, "/q?x=1");
    EXPECT_EQ(requests[3].connection, 1);
}

TEST(TestServer, RecordsPostBodiesAndAbsoluteFormTargets) {
    TestServer server;
    server.Serve("/p", "ok");
    Client client(server.port());
    client.Send(
        "POST http://pics.test/p?z HTTP/1.1\r\nHost: pics.test\r\nContent-Length: 3\r\n\r\nabc");
    EXPECT_NE(client.Read(SIZE_MAX, 150ms).find("\r\n\r\nok"), std::string::npos);
    Request r = server.LastRequest();
    EXPECT_TRUE(r.absoluteForm);
    EXPECT_EQ(r.path, "/p");
    EXPECT_EQ(r.body, "abc");
    EXPECT_EQ(r.Header("content-length"), "3");
}

TEST(TestServer, ScriptedBehaviours) {
    TestServer server;
    server.Chunked("/chunked", std::string(5000, 'c'));
    server.CutMidBody("/cut", std::string(1000, 'k'), 100);
    server.Redirect("/r", "/target");
    server.Trickle("/trickle", "ab", 50ms);
    {
        Client client(server.port());
        client.Send(Get("/chunked"));
        std::string reply = client.Read(SIZE_MAX, 150ms);
        EXPECT_NE(reply.find("Transfer-Encoding: chunked"), std::string::npos);
        EXPECT_EQ(reply.substr(reply.size() - 5), "0\r\n\r\n");
    }
    {
        Client client(server.port());
        client.Send(Get("/cut"));
        std::string reply = client.Read(SIZE_MAX, 2000ms);
        EXPECT_TRUE(client.closed());
        EXPECT_NE(reply.find("Content-Length: 1000"), std::string::npos);
        EXPECT_EQ(reply.substr(reply.find("\r\n\r\n") + 4), std::string(100, 'k'));
    }
    {
        Client client(server.port());
        client.Send(Get("/r"));
        EXPECT_NE(client.Read(SIZE_MAX, 150ms).find("HTTP/1.1 302 Found\r\n"), std::string::npos);
    }
    {
        Client client(server.port());
        client.Send(Get("/trickle"));
        std::string reply = client.Read(SIZE_MAX, 500ms);
        EXPECT_EQ(reply.substr(reply.size() - 4), "\r\nab");
    }
}

TEST(TestServer, ServesFilesFromADirectory) {
    TestServer server;
    std::string dir = ::testing::TempDir();
    std::ofstream(dir + "/vantrel_ts.jpg", std::ios::binary) << "JPEGDATA";
    server.ServeDirectory("/pics/", dir);
    Client client(server.port());
    client.Send(Get("/pics/vantrel_ts.jpg"));
    std::string reply = client.Read(SIZE_MAX, 150ms);
    EXPECT_NE(reply.find("Content-Type: image/jpeg"), std::string::npos);
    EXPECT_NE(reply.find("\r\n\r\nJPEGDATA"), std::string::npos);
    client.Send(Get("/pics/../etc/passwd"));
    EXPECT_NE(client.Read(SIZE_MAX, 150ms).find(" 404 "), std::string::npos);
    std::remove((dir + "/vantrel_ts.jpg").c_str());
}

TEST(TestServer, ShutsDownPromptlyWithHangingConnections) {
    auto start = std::chrono::steady_clock::now();
    {
        TestServer server;
        server.Silent("/silent");
        server.Endless("/endless");
        Client silent(server.port());
        silent.Send(Get("/silent"));
        Client endless(server.port());
        endless.Send(Get("/endless"));  // never read: the server blocks on a full socket
        Client idle(server.port());     // connected, sends nothing
        ASSERT_TRUE(server.WaitForRequests(2, 2s));
        ASSERT_TRUE(server.WaitForConnections(3, 2s));
        std::this_thread::sleep_for(100ms);
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 2s);
}

TEST(TestServer, ClosedPortRefuses) {
    ClosedPort closed;
    Client client(closed.port());
    EXPECT_FALSE(client.connected());
}

}  // namespace
}  // namespace vantrel::testing
