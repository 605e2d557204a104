// Rules of regular expressions against the same rules as wildcards and as
// exact texts (the default), RE2's linear time on the pattern that makes
// backtracking engines blow up, and what rules on the command line cost: how
// often one is read, and converted for the regular expressions.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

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

enum class RuleKind { wildcard, regex, exact };

// 20 rules, each finding one document late in the catalogue: as wildcards
// (range 0), as the regular expressions that say the same (range 1), as the
// exact executable and title (range 4); with range 2 and 3 wildcards and
// regular expressions again, each with an exclusion of the executable that
// never excludes, so that it is compared for every window the rule sees.
std::string rules(RuleKind aKind, bool anExclusion) {
    const bool regex = aKind == RuleKind::regex;
    std::string text = regex                         ? "[_default]\nmatch=regex\n"
                       : aKind == RuleKind::wildcard ? "[_default]\nmatch=wildcard\n"
                                                     : "[_default]\nmatch=exact\n";
    for (int rule = 0; rule < 20; ++rule) {
        const int documentNumber = 900 + rule * 5;
        const std::string document = std::to_string(documentNumber);
        text += "[Rule " + std::to_string(rule) + "]\n";
        if (anExclusion) text += regex ? "notexe=^viewer\\d+\\.exe$\n" : "notexe=viewer*.exe\n";
        if (aKind == RuleKind::exact) {
            text += "exe=app" + std::to_string(documentNumber % 100) + ".exe\ntitle=Document " + document +
                    " - Editor " + std::to_string(documentNumber % 7);
        } else {
            text += std::string("exe=") + (regex ? "^app\\d+\\.exe$" : "app*.exe") + "\ntitle=" +
                    (regex ? "^Document " + document + " - Editor \\d$" : "Document " + document + " - Editor ?");
        }
        text += "\nsettitle=Doc " + document + "\n";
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
    const RuleKind kind = aState.range(0) == 4 ? RuleKind::exact
                          : aState.range(0) % 2 == 1 ? RuleKind::regex
                                                     : RuleKind::wildcard;
    const bool exclusion = aState.range(0) == 2 || aState.range(0) == 3;
    const auto file = directory.write("quelvane.ini", rules(kind, exclusion));
    NoLines lines;
    std::size_t renamed = 0;
    for (auto _ : aState) {
        const quelvane::RuleFile opened = quelvane::openRuleFile(file);
        const std::vector<quelvane::RuleOutcome> outcomes = quelvane::processRuleFile(*opened.rules, finder, desktop, lines);
        for (const quelvane::RuleOutcome& outcome : outcomes) renamed += outcome.renamed.size();
    }
    // Each of the 20 rules must find its window, or the kinds are not compared on the same work.
    if (renamed != 20 * static_cast<std::size_t>(aState.iterations())) aState.SkipWithError("a rule found no window");
    aState.SetLabel(std::string(kind == RuleKind::regex      ? "regex"
                                : kind == RuleKind::wildcard ? "wildcard"
                                                             : "exact") +
                    (exclusion ? " with an exclusion each" : ""));
}

// (x+x+)+y against a command line of nothing but x, which it never matches:
// 1 KiB, and the longest a command line is read at (32,767 units). The time
// per character must stay level. Titles are read to 255 units, so only a
// command line can be this long.
void pathologicalPattern(benchmark::State& aState) {
    const auto length = static_cast<std::size_t>(aState.range(0));
    const std::u16string text(length, u'x');
    const unitWindowFinder::TRegexPattern pattern(u"(x+x+)+y");
    for (auto _ : aState) benchmark::DoNotOptimize(pattern.search(text));
    aState.counters["ns_per_char"] = benchmark::Counter(
        static_cast<double>(length) * static_cast<double>(aState.iterations()),
        benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// A rule run's catalogue and rules: 1,000 windows of 100 processes, each
// command line about 8 KB (a long class path, say) ending in the process's id.
void commandLineRules(benchmark::State& aState) {
    quelvane::testing::TestDesktop desktop;
    addDesktop(desktop);
    std::u16string options;
    for (int option = 0; options.size() < 8000; ++option) options += u" --option" + number(option) + u"=/usr/share/java/lib.jar";
    int index = 0;
    for (const auto& [process, exe] : desktop.processes()) {
        desktop.setCommandLine(process, {exe + options + u" --id " + number(index++), u""});
    }
    const quelvane::testing::TempDirectory directory;
    const auto file = directory.write("quelvane.ini",
                                      "[_default]\nmatch=regex\nwindows=all\n"
                                      "[Forties]\ncmdline=--id 4\\d$\nsettitle=forty\n"
                                      "[Nineties]\ncmdline=--option1=\\S+ .* --id (?P<id>9\\d)$\nsettitle=%id%\n");
    NoLines lines;
    std::size_t conversions = 0;
    std::size_t renamed = 0;
    for (auto _ : aState) {
        unitWindowFinder::TWindowFinder finder(desktop);
        finder.loadWindowList();
        const quelvane::RuleFile opened = quelvane::openRuleFile(file);
        for (const quelvane::RuleOutcome& outcome : quelvane::processRuleFile(*opened.rules, finder, desktop, lines)) {
            renamed += outcome.renamed.size();
        }
        conversions += finder.commandLines().utf8Conversions();
    }
    // Ten processes of ten windows each for either rule.
    if (renamed != 200 * static_cast<std::size_t>(aState.iterations())) aState.SkipWithError("the rules found other windows");
    aState.counters["utf8_conversions_per_process_per_run"] =
        static_cast<double>(conversions) / static_cast<double>(desktop.processes().size()) /
        static_cast<double>(aState.iterations());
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

BENCHMARK(ruleRun)->Arg(0)->Arg(1)->Arg(2)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
BENCHMARK(pathologicalPattern)->Arg(1024)->Arg(32767)->Unit(benchmark::kMicrosecond);
BENCHMARK(commandLineRules)->Unit(benchmark::kMillisecond);
BENCHMARK(commandLineReads)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
