// A loopback HTTP/1.1 server that waits before every response, standing in for a distant site:
// each answer comes MIN_MS to MAX_MS (evenly spread) after its request. Connections are kept
// alive and served on a thread each. "/p/<n>.jpg" for n in 1..COUNT answers with SIZE_KIB KiB of
// bytes that differ from picture to picture; anything else gets a 404.
//
//   vantrel_bench_delay_server COUNT SIZE_KIB MIN_MS MAX_MS
//
// Prints "port <n>" on its first line once it listens on 127.0.0.1, then serves until killed.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

struct Site {
    int count = 0;
    std::size_t bytes = 0;
    int minMs = 0;
    int maxMs = 0;
    std::string body;  // the bytes of every picture, shifted by its number
};

bool SendAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t n = ::send(fd, data, size, MSG_NOSIGNAL);
        if (n <= 0) return false;
        data += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

// The number of "/p/<n>.jpg" in a request line, or 0.
int PictureNumber(const std::string& request) {
    const std::size_t at = request.find(" /p/");
    if (at == std::string::npos) return 0;
    return std::atoi(request.c_str() + at + 4);
}

void Serve(int fd, const Site& site, unsigned seed) {
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> wait(site.minMs, site.maxMs);
    std::string pending;
    char buffer[16384];
    for (;;) {
        std::size_t end;
        while ((end = pending.find("\r\n\r\n")) == std::string::npos) {
            const ssize_t n = ::recv(fd, buffer, sizeof buffer, 0);
            if (n <= 0) {
                ::close(fd);
                return;
            }
            pending.append(buffer, static_cast<std::size_t>(n));
        }
        const std::string request = pending.substr(0, end);
        pending.erase(0, end + 4);
        std::this_thread::sleep_for(std::chrono::milliseconds(wait(random)));
        const int number = PictureNumber(request);
        std::string head;
        if (number >= 1 && number <= site.count) {
            head = "HTTP/1.1 200 OK\r\nContent-Type: image/jpeg\r\nContent-Length: " +
                   std::to_string(site.bytes) + "\r\n\r\n";
            const std::size_t shift = static_cast<std::size_t>(number) % site.bytes;
            if (!SendAll(fd, head.data(), head.size()) ||
                !SendAll(fd, site.body.data() + shift, site.bytes)) {
                break;
            }
        } else {
            head = "HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n";
            if (!SendAll(fd, head.data(), head.size())) break;
        }
    }
    ::close(fd);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: %s COUNT SIZE_KIB MIN_MS MAX_MS\n", argv[0]);
        return 2;
    }
    Site site;
    site.count = std::atoi(argv[1]);
    site.bytes = static_cast<std::size_t>(std::atol(argv[2])) * 1024;
    site.minMs = std::atoi(argv[3]);
    site.maxMs = std::max(site.minMs, std::atoi(argv[4]));
    if (site.count <= 0 || site.bytes == 0) return 2;
    // Twice the size, so that every picture is a different window of it.
    std::mt19937 random(12345);
    site.body.resize(2 * site.bytes);
    for (char& c : site.body) c = static_cast<char>(random());

    const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int on = 1;
    ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (::bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
        ::listen(listener, 256) != 0 ||
        ::getsockname(listener, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        std::perror("listen");
        return 1;
    }
    std::printf("port %d\n", ntohs(address.sin_port));
    std::fflush(stdout);
    for (unsigned connection = 1;; ++connection) {
        const int fd = ::accept4(listener, nullptr, nullptr, SOCK_CLOEXEC);
        if (fd < 0) continue;
        ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
        std::thread(Serve, fd, std::cref(site), connection).detach();
    }
}
