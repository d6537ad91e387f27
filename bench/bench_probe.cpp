// The probes that learn a picture's kind and size before its download, over the loopback server.
//
//   vantrel_bench_probe [RECORDS [LATENCY_MS [MIXED]]]
//
// 1. Throughput: RECORDS (10000) pictures on a server that answers every request LATENCY_MS (40)
//    after it came, probed with 8 at once and 8 to the one host, as the download's options
//    同时下载数 = 8 and 每个网站最多 = 8 would have it. One request per picture at 8 at once
//    takes RECORDS / 8 * LATENCY_MS; the figure to beat is 60 s for 10,000.
// 2. Accuracy: MIXED (1000) pictures of every kind and size the header reader knows (JPEG
//    baseline, progressive, with an EXIF thumbnail, with metadata past 64 KB; PNG, GIF, WebP,
//    AVIF, HEIF, BMP, SVG), each served by one of three kinds of server: one that honours Range,
//    one that ignores it and sends the whole file, one that ignores it and sends the file chunked
//    without a length. Prints the share of pictures whose kind, width, height and byte size (where
//    the server told it) came out right, and the median and largest bytes read per picture.
//
// Prints "name: value" lines. Needs ImageMagick's convert for part 2.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "download/picture_probe.h"
#include "download/probe_runner.h"
#include "support/ranged_reply.h"
#include "support/sample_pictures.h"
#include "support/test_server.h"

namespace {

using namespace vantrel;
using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

void Throughput(int records, int latencyMs) {
    testing::TestServer server;
    const std::string picture = testing::JpegWithLargeMetadata(1920, 1080, 0) +
                                std::string(200 * 1024, 'x');  // a 200 KB picture
    server.SetFallback([&](const testing::Request& request) {
        std::this_thread::sleep_for(std::chrono::milliseconds(latencyMs));
        return testing::RangedReply(request, picture, "image/jpeg");
    });
    std::atomic<int> known{0};
    std::atomic<long long> bytes{0};
    download::ProbeRunner runner([&](const download::ProbeJob&, const download::ProbeResult& r) {
        if (r.facts.HasDimensions()) ++known;
        bytes += static_cast<long long>(r.bytesRead);
    });
    runner.SetLimits({8, 8});
    std::vector<download::ProbeJob> jobs;
    for (int k = 0; k < records; ++k) {
        const std::string url = server.Url("/p/" + std::to_string(k) + ".jpg");
        jobs.push_back({url, url, {}});
    }
    const auto start = Clock::now();
    runner.Add(std::move(jobs));
    runner.WaitIdle();
    const double took = Seconds(Clock::now() - start);
    std::printf("throughput.records: %d\n", records);
    std::printf("throughput.latency_ms: %d\n", latencyMs);
    std::printf("throughput.seconds: %.2f\n", took);
    std::printf("throughput.one_round_trip_each_seconds: %.2f\n",
                records / 8.0 * latencyMs / 1000.0);
    std::printf("throughput.known: %d\n", known.load());
    std::printf("throughput.requests: %zu\n", server.RequestCount());
    std::printf("throughput.connections: %d\n", server.ConnectionCount());
    std::printf("throughput.bytes_per_probe: %.0f\n", static_cast<double>(bytes) / records);
}

struct Expected {
    testing::SamplePicture picture;
    int serving = 0;  // 0 ranged, 1 whole file, 2 chunked without a length
};

void Accuracy(int mixed) {
    std::vector<testing::SamplePicture> kinds = testing::MakeSamplePictures();
    if (kinds.empty()) {
        std::printf("accuracy: convert is not installed\n");
        return;
    }
    // Larger pictures of every kind, and metadata larger than a probe's first range.
    const auto add = [&](std::string name, std::string bytes, pictures::PictureType type,
                         std::uint32_t w, std::uint32_t h) {
        if (!bytes.empty()) kinds.push_back({std::move(name), std::move(bytes), type, w, h});
    };
    const std::string big = "-size 2400x1600 plasma:fractal -seed 7";
    add("jpeg 2400", testing::Convert(big, ".jpg"), pictures::PictureType::Jpeg, 2400, 1600);
    add("jpeg 2400 progressive", testing::Convert(big + " -interlace Plane", ".jpg"),
        pictures::PictureType::Jpeg, 2400, 1600);
    add("png 1000", testing::Convert("-size 1000x700 plasma:", ".png"), pictures::PictureType::Png,
        1000, 700);
    add("jpeg with 130 KB of profile", testing::JpegWithLargeMetadata(3000, 2000, 2),
        pictures::PictureType::Jpeg, 3000, 2000);
    add("jpeg with exif thumbnail 2400",
        testing::WithExifThumbnail(testing::Convert(big, ".jpg"),
                                   testing::Convert("-size 160x120 xc:gray", ".jpg")),
        pictures::PictureType::Jpeg, 2400, 1600);

    testing::TestServer server;
    std::vector<Expected> expected;
    for (int k = 0; k < mixed; ++k) {
        Expected e{kinds[static_cast<std::size_t>(k) % kinds.size()], k % 3};
        const std::string route = "/m/" + std::to_string(k);
        if (e.serving == 0) {
            testing::ServeRanged(server, route, e.picture.bytes, "image/*");
        } else {
            testing::Reply reply;
            reply.body = e.picture.bytes;
            reply.contentType = "image/*";
            if (e.serving == 2) reply.kind = testing::Reply::Kind::Chunked;
            server.ServeReply(route, reply);
        }
        expected.push_back(std::move(e));
    }
    std::mutex mutex;
    std::vector<std::size_t> bytesRead;
    int right = 0;
    std::vector<std::string> wrong;
    download::ProbeRunner runner(
        [&](const download::ProbeJob& job, const download::ProbeResult& r) {
            const int k = std::atoi(job.address.c_str() + job.address.rfind('/') + 1);
            const Expected& e = expected[static_cast<std::size_t>(k)];
            const std::int64_t size =
                e.serving == 2 ? -1 : static_cast<std::int64_t>(e.picture.bytes.size());
            const bool ok = r.facts.type == e.picture.type && r.facts.width == e.picture.width &&
                            r.facts.height == e.picture.height && r.facts.bytes == size;
            std::lock_guard lock(mutex);
            bytesRead.push_back(r.bytesRead);
            if (ok)
                ++right;
            else
                wrong.push_back(e.picture.name + " served " + std::to_string(e.serving));
        });
    runner.SetLimits({8, 8});
    std::vector<download::ProbeJob> jobs;
    for (int k = 0; k < mixed; ++k) {
        const std::string url = server.Url("/m/" + std::to_string(k));
        jobs.push_back({url, url, {}});
    }
    const auto start = Clock::now();
    runner.Add(std::move(jobs));
    runner.WaitIdle();
    std::sort(bytesRead.begin(), bytesRead.end());
    std::printf("accuracy.pictures: %d\n", mixed);
    std::printf("accuracy.kinds: %zu\n", kinds.size());
    std::printf("accuracy.right_percent: %.2f\n", 100.0 * right / mixed);
    std::printf("accuracy.median_bytes_per_probe: %zu\n", bytesRead[bytesRead.size() / 2]);
    std::printf("accuracy.largest_bytes_per_probe: %zu\n", bytesRead.back());
    std::printf("accuracy.seconds: %.2f\n", Seconds(Clock::now() - start));
    for (std::size_t k = 0; k < wrong.size() && k < 10; ++k)
        std::printf("accuracy.wrong: %s\n", wrong[k].c_str());
}

}  // namespace

int main(int argc, char** argv) {
    const int records = argc > 1 ? std::atoi(argv[1]) : 10000;
    const int latency = argc > 2 ? std::atoi(argv[2]) : 40;
    const int mixed = argc > 3 ? std::atoi(argv[3]) : 1000;
    if (records > 0) Throughput(records, latency);
    if (mixed > 0) Accuracy(mixed);
    return 0;
}
