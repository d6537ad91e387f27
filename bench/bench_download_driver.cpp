// One whole download run over a list of addresses, timed: the worker thread, address resolution,
// folder creation, the fetches and the atomic writes. Driven by download_vs_curl.sh and
// parallel_vs_peers.sh.
//
//   vantrel_bench_download_driver LIST_FILE ROOT_DIR [PAGE_ADDRESS] [OPTION ...]
//
// Options: --parallel N (fetches at once, as "同时下载数"; default 1), --per-host N (as
// "每个网站最多"; default N of --parallel), --no-sync (leave out the sync before each rename, to
// measure what it costs).
//
// Prints one line: "vantrel <pictures> <seconds> <pictures per second>". Exits non-zero when a
// picture was not saved.

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "download/download_worker.h"
#include "pictures/picture_list.h"

namespace {

using namespace vantrel::download;

class HeadlessWindow : public DownloadWindow {
  public:
    explicit HeadlessWindow(std::string page) : page_(std::move(page)) {}
    std::int64_t DelayMs() override { return 0; }
    std::string CurrentPageAddress() override { return page_; }
    void ShowProgress() override {}
    void SetProgressMaximum(std::size_t) override {}
    void SetProgressPosition(std::size_t) override {}
    void HideProgress() override {}
    void OpenFolder(const std::string&) override {}
    void RefreshPictureView() override {}

  private:
    std::string page_;
};

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr,
                     "usage: %s LIST_FILE ROOT_DIR [PAGE_ADDRESS] [--parallel N] [--per-host N] "
                     "[--no-sync]\n",
                     argv[0]);
        return 2;
    }
    std::string page = "http://pics.test/gallery.html";
    Parallelism parallelism;
    parallelism.perHost = 0;
    bool sync = true;
    for (int i = 3; i < argc; ++i) {
        if (std::strcmp(argv[i], "--parallel") == 0 && i + 1 < argc) {
            parallelism.total = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--per-host") == 0 && i + 1 < argc) {
            parallelism.perHost = std::atoi(argv[++i]);
        } else if (std::strcmp(argv[i], "--no-sync") == 0) {
            sync = false;
        } else {
            page = argv[i];
        }
    }
    if (parallelism.perHost == 0) parallelism.perHost = parallelism.total;

    vantrel::pictures::PictureList list;
    std::ifstream addresses(argv[1]);
    std::string line;
    while (std::getline(addresses, line)) {
        if (!line.empty()) list.AppendPicture(line, "p");
    }
    HeadlessWindow window(page);

    const auto start = std::chrono::steady_clock::now();
    std::vector<RunReport> reports;
    {
        RunSettings settings{argv[2], 0, {}};
        settings.syncWrites = sync;
        settings.parallelism = parallelism;
        DownloadManager manager(list, window, std::move(settings));
        manager.StartDownload();
        reports = manager.WaitForRuns();
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();

    const std::size_t saved = reports.empty() ? 0 : reports.front().saved;
    std::printf("vantrel %zu %.3f %.1f\n", saved, seconds, saved / seconds);
    if (saved != list.Size()) {
        std::fprintf(stderr, "only %zu of %zu pictures saved\n", saved, list.Size());
        return 1;
    }
    return 0;
}
