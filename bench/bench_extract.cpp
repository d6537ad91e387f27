// The scanner over a large marked area: a list page of linked thumbnails with titles.
// Reports bytes per second; twice the fragment should take about twice the time.

#include <benchmark/benchmark.h>
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <string_view>

#include "picking/extract.h"
#include "pictures/picture_list.h"

namespace {

// Each iteration frees the previous list, tens of thousands of small blocks. The C library would
// hand that memory back to the system and fault it in again on the next iteration, a cost that
// grows with how much was freed at once, not with the scan. A long-running program keeps its heap,
// so the benchmark keeps it too.
const bool kHeapKept = [] {
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    mallopt(M_MMAP_THRESHOLD, 1 << 30);
    return true;
}();

constexpr std::string_view kFiller =
    "Added 2024-05-01 by a visitor, 1234 views, 56 comments, 7 likes. More of this set below. "
    "Added 2024-05-02 by a visitor, 4321 views, 65 comments, 8 likes. More of this set below. ";

// About `megabytes` MB of HTML holding `thumbnails` linked thumbnails, each with a title, padded
// with ordinary text between them.
std::string MakeFragment(std::size_t megabytes, std::size_t thumbnails) {
    const std::size_t target = megabytes * 1000 * 1000;
    std::string html;
    html.reserve(target + 1024);
    html += "<div class=\"gallery\"><ul>";
    const std::size_t perItem = target / thumbnails;
    char item[512];
    for (std::size_t i = 0; i < thumbnails; ++i) {
        const int n =
            std::snprintf(item, sizeof item,
                          "<li class=\"item\"><a href=\"/gallery/2024/page_%06zu.html\">"
                          "<IMG src=\"http://img.example.test/thumbs/%06zu_s.jpg\" "
                          "width=\"120\" height=\"90\" title=\"Picture %zu of the set\"></a>",
                          i, i, i);
        html.append(item, static_cast<std::size_t>(n));
        // Text up to the item's share of the size, as dates and counts would be.
        const std::size_t used = static_cast<std::size_t>(n) + 5;
        if (perItem > used + 13) {
            html += "<span>";
            html.append(kFiller.substr(0, std::min(kFiller.size(), perItem - used - 13)));
            html += "</span>";
        }
        html += "</li>";
    }
    html += "</ul></div>";
    return html;
}

void BM_ExtractFromHtml(benchmark::State& state) {
    const std::string html = MakeFragment(static_cast<std::size_t>(state.range(0)),
                                          static_cast<std::size_t>(state.range(1)));
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<vantrel::pictures::PictureList>();
        state.ResumeTiming();

        auto result = std::make_unique<vantrel::picking::ExtractResult>(
            vantrel::picking::ExtractFromHtml(html, true, *list, vantrel::text::CodePage::Utf8));
        benchmark::DoNotOptimize(result);

        state.PauseTiming();
        if (list->Size() != static_cast<std::size_t>(state.range(1)) ||
            result->links.size() != static_cast<std::size_t>(state.range(1))) {
            state.SkipWithError("the scanner missed pictures or links");
        }
        // Freed outside the timing, as the program keeps them past the scan.
        result.reset();
        list.reset();
        state.ResumeTiming();
    }
    state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                            static_cast<std::int64_t>(html.size()));
    state.counters["fragment_MB"] = static_cast<double>(html.size()) / 1e6;
}

BENCHMARK(BM_ExtractFromHtml)
    ->Args({10, 50000})
    ->Args({20, 100000})
    ->Unit(benchmark::kMillisecond)
    ->MinTime(2.0);

}  // namespace
