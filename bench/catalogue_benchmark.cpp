// Building the catalogue from an in-memory desktop, at growing sizes: the
// cost per window should stay level as the desktop grows.
#include <benchmark/benchmark.h>

#include "bench/realistic_desktop.h"
#include "window_catalogue/window_finder.h"

namespace {

void loadWindowList(benchmark::State& aState) {
    quelvane::testing::TestDesktop desktop;
    const auto windows = static_cast<std::size_t>(aState.range(0));
    quelvane::bench::fillRealisticDesktop(desktop, windows);
    unitWindowFinder::TWindowFinder finder(desktop);
    for (auto _ : aState) {
        finder.loadWindowList();
        benchmark::DoNotOptimize(finder.count());
    }
    aState.counters["catalogued"] = finder.count();
    aState.counters["ns_per_window"] = benchmark::Counter(
        static_cast<double>(windows) * static_cast<double>(aState.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(loadWindowList)->Arg(100)->Arg(1000)->Arg(10000)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
