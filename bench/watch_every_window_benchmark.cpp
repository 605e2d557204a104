// quelvane /WATCH on the in-memory desktop with a rule of every window that
// holds N windows: the time to handle one event (a newcomer taken and
// renamed, the newcomer before it closed) must not grow with N.
// The clock runs from the first event to the last, so the first pass over
// the desktop, which does grow with N, is not in the figure.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "platform/line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/keeper/watch_mode.h"
#include "window_catalogue/window_finder.h"

namespace {

using namespace std::chrono_literals;

class NoLines final : public platform::LineWriter {
public:
    void writeLine(std::u16string_view) override {}
};

constexpr int kEvents = 2000;

void newcomerWithEveryWindowHeld(benchmark::State& aState) {
    const auto held = static_cast<int>(aState.range(0));
    for (auto _ : aState) {
        quelvane::testing::TempDirectory directory;
        directory.write("quelvane.ini", "[Terminals]\ntitle=Terminal\nwindows=all\nsettitle=Terminal %n%\n");
        quelvane::testing::TestDesktop desktop;
        for (int i = 0; i < held; ++i) desktop.add(u"term.exe", u"Terminal", u"Term");
        std::chrono::steady_clock::time_point first;
        std::chrono::steady_clock::time_point last;
        platform::WindowHandle previous = 0;
        for (int event = 0; event < kEvents; ++event) {
            desktop.at(1s + event * 1ms, [&, event] {
                if (event == 0) first = std::chrono::steady_clock::now();
                if (event == kEvents - 1) last = std::chrono::steady_clock::now();
                if (previous != 0) desktop.destroyWindow(previous);
                previous = desktop.add(u"term.exe", u"Terminal", u"Term");
            });
        }
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        const auto watch = desktop.watch({directory.path() / "quelvane.ini"});
        NoLines output;
        quelvane::runWatch(directory.path(), finder, desktop, *watch, output);
        aState.SetIterationTime(std::chrono::duration<double>(last - first).count());
        // Each newcomer takes the number the one before it freed.
        const std::string number = std::to_string(held + 1);
        // As it was when the watch was asked to stop: a keeper gives titles back as it ends.
        if (desktop.titleAtStop(previous) != u"Terminal " + std::u16string(number.begin(), number.end())) {
            aState.SkipWithError("the newcomer was not renamed as expected");
        }
    }
    aState.counters["held"] = held;
    aState.counters["ns_per_event"] =
        benchmark::Counter(static_cast<double>(kEvents - 1) * static_cast<double>(aState.iterations()),
                           benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

BENCHMARK(newcomerWithEveryWindowHeld)->Arg(10)->Arg(1000)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
