// A large picture whose body is cut three times on its way, fetched to the end within one run by
// the retries: how many bytes crossed the wire for it, against the picture's own size.
//
//   vantrel_bench_resume [MIB [ROOT]]
//
// The loopback server sends a picture of MIB (200) MiB with an ETag and cuts it three times: a
// reset after 30% of it, an orderly close after 55%, a stall past the limit after 80%; each
// request for the rest with a matching If-Range gets a 206 from where the part ends. The run has 3
// retries and a limit of 2 s on silence. ROOT (a fresh folder under /tmp) receives the picture.
//
// Prints "name: value" lines; "bytes_ratio" is the bytes the server sent over the picture's size
// (1.0: nothing was sent twice).

#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "download/download_manager.h"
#include "support/test_server.h"
#include "text/sha256.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

class QuietWindow : public download::DownloadWindow {
  public:
    std::int64_t DelayMs() override { return 0; }
    std::string CurrentPageAddress() override { return "http://pics.test/gallery.html"; }
    void ShowProgress() override {}
    void SetProgressMaximum(std::size_t) override {}
    void SetProgressPosition(std::size_t) override {}
    void HideProgress() override {}
    void OpenFolder(const std::string&) override {}
    void RefreshPictureView() override {}
};

}  // namespace

int main(int argc, char** argv) {
    const std::size_t mib = argc > 1 ? std::strtoul(argv[1], nullptr, 10) : 200;
    std::string root = argc > 2 ? argv[2] : std::string();
    if (root.empty()) {
        std::string pattern = (std::filesystem::temp_directory_path() / "vantrel-resume-XXXXXX");
        if (::mkdtemp(pattern.data()) == nullptr) return 1;
        root = pattern;
    }
    std::string picture(mib << 20, '\0');
    for (std::size_t i = 0; i < picture.size(); ++i) {
        picture[i] = static_cast<char>((i * 2654435761u) >> 13);
    }
    const double cuts[] = {0.30, 0.55, 0.80};
    const testing::Reply::End ends[] = {testing::Reply::End::Reset, testing::Reply::End::Close,
                                        testing::Reply::End::Hold};
    std::atomic<int> served{0};
    std::atomic<unsigned long long> sent{0};
    testing::TestServer server;
    server.Handle("/big.jpg", [&](const testing::Request& request) {
        testing::Reply reply;
        reply.contentType = "image/jpeg";
        reply.extraHeaders = "ETag: \"big-1\"\r\n";
        std::size_t from = 0;
        const std::string range = request.Header("Range");
        if (range.size() > 6 && request.Header("If-Range") == "\"big-1\"") {
            from = std::stoul(range.substr(6));
            reply.status = 206;
            reply.extraHeaders += "Content-Range: bytes " + std::to_string(from) + "-" +
                                  std::to_string(picture.size() - 1) + "/" +
                                  std::to_string(picture.size()) + "\r\n";
        }
        reply.body = picture.substr(from);
        const int n = served++;
        if (n < 3) {
            const std::size_t at = static_cast<std::size_t>(picture.size() * cuts[n]);
            reply.kind = testing::Reply::Kind::CutMidBody;
            reply.cutAfter = at > from ? at - from : 0;
            reply.end = ends[n];
            sent += reply.cutAfter;
        } else {
            sent += reply.body.size();
        }
        return reply;
    });
    pictures::PictureList list;
    list.AppendPicture(server.Url("/big.jpg"), "big");
    QuietWindow window;
    download::RunSettings settings{root, 2, {}};
    settings.retryUnit = std::chrono::milliseconds(10);
    settings.choices.retries = 3;
    settings.choices.limitOnlyStalls = true;
    const auto start = Clock::now();
    {
        download::DownloadManager manager(list, window, settings);
        manager.StartDownload();
        manager.WaitForRuns();
    }
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    std::ifstream in(root + "/pics.test/big1.jpg", std::ios::binary);
    const std::string saved((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const bool same = text::Sha256Hex(saved) == text::Sha256Hex(picture);
    std::printf("picture_mib: %zu\nrequests: %d\nbytes_sent: %llu\nbytes_ratio: %.4f\n", mib,
                served.load(), sent.load(),
                static_cast<double>(sent.load()) / static_cast<double>(picture.size()));
    std::printf("saved_whole: %s\nseconds: %.2f\n", same ? "yes" : "no", seconds);
    if (argc <= 2) std::filesystem::remove_all(root);
    return same ? 0 : 1;
}
