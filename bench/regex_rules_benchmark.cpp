// Rules of regular expressions against the same rules as wildcards, RE2's
// linear time on the pattern that makes backtracking engines blow up, and how
// often a rule on the command line reads one.
#include <benchmark/benchmark.h>

#include <string>

#include "platform/line_writer.h"
#include "platform/text_encoding.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_processing.h"
#include "window_catalogue/regex_pattern.h"
#include "window_catalogue/window_finder.h"

namespace {

class NoLines final : public platform::LineWriter {
public:
    void writeLine(std::u16string_view) override {}
};

std::u16string number(int aValue) { return platform::fromUtf8(std::to_string(aValue)); }

// 1,000 windows of 100 executables, ten each, "Document N - Editor K".
void addDesktop(quelvane::testing::TestDesktop& aDesktop) {
    for (int window = 0; window < 1000; ++window) {
        aDesktop.add(u"app" + number(window % 100) + u".exe",
                     u"Document " + number(window) + u" - Editor " + number(window % 7), u"Frame");
    }
}

// 20 rules, each finding one document late in the catalogue: as wildcards
// (range 0) or as the regular expressions that say the same (range 1); with
// range 2 and 3 the same, each with an exclusion of the executable that
// never excludes, so that it is compared for every window the rule sees.
std::string rules(bool aRegex, bool anExclusion) {
    std::string text = aRegex ? "[_default]\nmatch=regex\n" : "[_default]\nmatch=wildcard\n";
    for (int rule = 0; rule < 20; ++rule) {
        const std::string document = std::to_string(900 + rule * 5);
        text += "[Rule " + std::to_string(rule) + "]\n";
        if (anExclusion) text += aRegex ? "notexe=^viewer\\d+\\.exe$\n" : "notexe=viewer*.exe\n";
        text += std::string("exe=") + (aRegex ? "^app\\d+\\.exe$" : "app*.exe") +
                "\ntitle=" + (aRegex ? "^Document " + document + " - Editor \\d$" : "Document " + document + " - Editor ?") +
                "\nsettitle=Doc " + document + "\n";
    }
    return text;
}

// A whole rule run on a loaded catalogue: the rule file read, its patterns
// compiled, each rule matched against the catalogue and its window renamed.
void ruleRun(benchmark::State& aState) {
    quelvane::testing::TestDesktop desktop;
    addDesktop(desktop);
    unitWindowFinder::TWindowFinder finder(desktop);
    finder.loadWindowList();
    const quelvane::testing::TempDirectory directory;
    const bool regex = aState.range(0) % 2 == 1;
    const bool exclusion = aState.range(0) >= 2;
    const auto file = directory.write("quelvane.ini", rules(regex, exclusion));
    NoLines lines;
    for (auto _ : aState) {
        const quelvane::RuleFile opened = quelvane::openRuleFile(file);
        benchmark::DoNotOptimize(quelvane::processRuleFile(*opened.rules, finder, desktop, lines));
    }
    aState.SetLabel(std::string(regex ? "regex" : "wildcard") + (exclusion ? " with an exclusion each" : ""));
}

// (x+x+)+y against a text of nothing but x, which it never matches: a title
// of the longest length a title is read at, and command lines of 1 KiB and
// 32 KiB. The time per character must stay level.
void pathologicalPattern(benchmark::State& aState) {
    const auto length = static_cast<std::size_t>(aState.range(0));
    const std::u16string text(length, u'x');
    const unitWindowFinder::TRegexPattern pattern(u"(x+x+)+y");
    for (auto _ : aState) benchmark::DoNotOptimize(pattern.search(text));
    aState.counters["ns_per_char"] = benchmark::Counter(
        static_cast<double>(length) * static_cast<double>(aState.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// One rule on the command line over 1,000 windows of 100 processes.
void commandLineReads(benchmark::State& aState) {
    quelvane::testing::TestDesktop desktop;
    addDesktop(desktop);
    const quelvane::testing::TempDirectory directory;
    const auto file = directory.write(
        "quelvane.ini", "[Workers]\nmatch=regex\ncmdline=--id (?P<id>\\d+)\nwindows=all\nsettitle=%id%\n");
    NoLines lines;
    for (const auto& [process, exe] : desktop.processes()) {
        desktop.setCommandLine(process, {exe + u" --id " + number(static_cast<int>(process)), u""});
    }
    for (auto _ : aState) {
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        const quelvane::RuleFile opened = quelvane::openRuleFile(file);
        benchmark::DoNotOptimize(quelvane::processRuleFile(*opened.rules, finder, desktop, lines));
    }
    int reads = 0;
    for (const auto& [process, exe] : desktop.processes()) reads += desktop.commandLineReads(process);
    aState.counters["reads_per_process_per_run"] =
        static_cast<double>(reads) / static_cast<double>(desktop.processes().size()) /
        static_cast<double>(aState.iterations());
}

BENCHMARK(ruleRun)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Unit(benchmark::kMicrosecond);
BENCHMARK(pathologicalPattern)->Arg(1024)->Arg(32767)->Arg(32768)->Unit(benchmark::kMicrosecond);
BENCHMARK(commandLineReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
