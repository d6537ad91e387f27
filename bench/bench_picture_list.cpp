// Appending to the picture list: a capture of a large series of pages may bring a million
// pictures, and each append must still check the address against every earlier one.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "pictures/picture_list.h"

namespace {

constexpr std::size_t kAppends = 1000000;

std::vector<std::string> MakeAddresses() {
    std::vector<std::string> addresses;
    addresses.reserve(kAppends);
    for (std::size_t i = 0; i < kAppends; ++i)
        addresses.push_back("http://img.example.test/pictures/2024/" + std::to_string(i) + ".jpg");
    return addresses;
}

void BM_AppendPicture(benchmark::State& state) {
    const std::vector<std::string> addresses = MakeAddresses();
    for (auto _ : state) {
        state.PauseTiming();
        auto list = std::make_unique<vantrel::pictures::PictureList>();
        state.ResumeTiming();

        for (const std::string& a : addresses) list->AppendPicture(a, "Picture of the set");

        state.PauseTiming();
        if (list->Size() != kAppends) state.SkipWithError("appends were lost");
        list.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAppends));
}
BENCHMARK(BM_AppendPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

// Appending addresses that are all listed already: the check alone, on a full list.
void BM_AppendKnownPicture(benchmark::State& state) {
    const std::vector<std::string> addresses = MakeAddresses();
    vantrel::pictures::PictureList list;
    for (const std::string& a : addresses) list.AppendPicture(a, "");
    for (auto _ : state) {
        for (const std::string& a : addresses) list.AppendPicture(a, "again");
    }
    state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * kAppends));
}
BENCHMARK(BM_AppendKnownPicture)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
