// Loading the download history at start: with a million entries the first look-up, which reads
// the whole file, must stay within half a second; later look-ups are one hash probe each.

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "download/history.h"

namespace {

constexpr std::size_t kEntries = 1000000;

std::string Address(std::size_t i) {
    return "https://img.example.test/galleries/2024/06/" + std::to_string(i) + "/large.jpg";
}

// Written once per process: a file of kEntries lines, as a year of use would leave.
const std::string& HistoryFile() {
    static const std::string path = [] {
        const std::string file = (std::filesystem::temp_directory_path() /
                                  ("vantrel-bench-history-" + std::to_string(::getpid()) + ".txt"))
                                     .string();
        std::ofstream out(file, std::ios::binary);
        for (std::size_t i = 0; i < kEntries; ++i) {
            out << vantrel::download::HistoryLine(
                Address(i), "/home/someone/Pictures/Vantrel/img.example.test/" +
                                std::to_string(i % 500 + 1) + ".jpg");
        }
        // Removed when the process ends: the file is a hundred megabytes.
        static const struct Remover {
            std::string path;
            ~Remover() { std::remove(path.c_str()); }
        } remover{file};
        return file;
    }();
    return path;
}

void BM_HistoryLoad(benchmark::State& state) {
    const std::string& path = HistoryFile();
    for (auto _ : state) {
        vantrel::download::DownloadHistory history(path);
        if (!history.Find(Address(kEntries - 1))) state.SkipWithError("an entry was lost");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kEntries));
}
BENCHMARK(BM_HistoryLoad)->Unit(benchmark::kMillisecond)->MinTime(2.0);

void BM_HistoryFind(benchmark::State& state) {
    vantrel::download::DownloadHistory history(HistoryFile());
    history.Size();  // loaded before the timing
    std::size_t i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(history.Find(Address(i)));
        i = (i + 7919) % kEntries;
    }
}
BENCHMARK(BM_HistoryFind);

}  // namespace
