// Serves the demo gallery on a free loopback port and prints the address of its first list page,
// then runs until it receives SIGINT or SIGTERM.
//   vantrel_demo_server [gallery-folder]

#include <signal.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "support/test_server.h"

int main(int argc, char** argv) {
    if (argc > 2) {
        std::fprintf(stderr, "usage: vantrel_demo_server [gallery-folder]\n");
        return 2;
    }
    const std::string folder = argc == 2 ? argv[1] : VANTREL_GALLERY_DIR;
    if (!std::filesystem::is_regular_file(std::filesystem::path(folder) / "list_1.html")) {
        std::fprintf(stderr, "vantrel_demo_server: no list_1.html in %s\n", folder.c_str());
        return 1;
    }

    // Blocked before the server starts its threads, so that they inherit the mask and the
    // signals wait here for sigwait.
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    sigaddset(&stop, SIGHUP);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);

    vantrel::testing::TestServer server;
    server.ServeDirectory("/", folder);
    std::printf("%s\n", server.Url("/list_1.html").c_str());
    std::fflush(stdout);

    int received = 0;
    sigwait(&stop, &received);
    return 0;
}
