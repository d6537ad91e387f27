// Fetches every address of a list one after another through FetchWithTimeLimit (each on a request
// thread of its own, all options at their defaults, as the download does) and times the whole run.
// Driven by fetch_vs_curl.sh.
//
//   vantrel_bench_fetch_driver LIST_FILE
//
// Prints one line: "vantrel <pictures> <bytes> <seconds>". Exits non-zero when a fetch came back
// empty.

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "download/fetch.h"

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: %s LIST_FILE\n", argv[0]);
        return 2;
    }
    std::vector<std::string> urls;
    std::ifstream list(argv[1]);
    for (std::string line; std::getline(list, line);) {
        if (!line.empty()) urls.push_back(line);
    }
    std::size_t bytes = 0;
    int failed = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const std::string& url : urls) {
        const std::string body = vantrel::download::FetchWithTimeLimit(url);
        if (body.empty()) ++failed;
        bytes += body.size();
    }
    const std::chrono::duration<double> took = std::chrono::steady_clock::now() - start;
    std::printf("vantrel %zu %zu %.6f\n", urls.size(), bytes, took.count());
    if (failed != 0) {
        std::fprintf(stderr, "%d fetches came back empty\n", failed);
        return 1;
    }
    return 0;
}
