// Wildcard matching on the patterns that make backtracking matchers blow up:
// `*a*a*a*a*b` against a title of nothing but "a", which it never matches.
// The time per text character should stay level as the text grows (up to the
// 255 units of a window title, and beyond, to show the trend); a backtracking
// matcher's grows with the fourth power of the length here.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>

#include "window_catalogue/wildcard_match.h"

namespace {

void setPerCharacter(benchmark::State& aState, std::size_t aLength) {
    aState.SetComplexityN(static_cast<std::int64_t>(aLength));
    aState.counters["ns_per_char"] = benchmark::Counter(
        static_cast<double>(aLength) * static_cast<double>(aState.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The pattern taken apart for every text, as one catalogue search does per rule and field.
void manyStarsAgainstAllA(benchmark::State& aState) {
    const auto length = static_cast<std::size_t>(aState.range(0));
    const std::u16string title(length, u'a');
    for (auto _ : aState) benchmark::DoNotOptimize(unitWindowFinder::wildcardMatches(u"*a*a*a*a*b", title));
    setPerCharacter(aState, length);
}

// A middle segment of 200 characters with `?` in it spans four mask words,
// the most a segment that fits in a window title can; it almost matches at
// every place.
void longSegmentWithAnyOne(benchmark::State& aState) {
    const auto length = static_cast<std::size_t>(aState.range(0));
    const std::u16string title(length, u'a');
    std::u16string pattern = u"*";
    for (int i = 0; i < 200; ++i) pattern += (i % 10 == 5) ? u'?' : u'a';
    pattern += u"b*";
    const unitWindowFinder::TWildcardPattern compiled(pattern);
    for (auto _ : aState) benchmark::DoNotOptimize(compiled.matches(title));
    setPerCharacter(aState, length);
}

BENCHMARK(manyStarsAgainstAllA)->Arg(32)->Arg(64)->Arg(128)->Arg(255)->Arg(1024)->Arg(4096)->Complexity();
BENCHMARK(longSegmentWithAnyOne)->Arg(255)->Arg(1024)->Arg(4096)->Complexity();

}  // namespace

BENCHMARK_MAIN();
