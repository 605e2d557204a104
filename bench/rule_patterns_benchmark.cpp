// Reading a rule file of 300 rules, each a regular expression RE2 accepts on
// its own but that takes megabytes ((\pL|\pN){300} and the rule's number):
// the time and the peak heap of reading its rules, each pattern compiled on
// its own limit alone (range 0) against all of them within the file's one
// budget (range 1), as every run, /CHECK and keeper read does. The heap is
// counted by replacing the global allocation functions in this program; the
// process's peak resident set is given too.
#include <benchmark/benchmark.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <optional>
#include <string>
#include <vector>

#include "bench/heap_peak.h"
#include "platform/ini_file.h"
#include "tests/support/temp_directory.h"
#include "tool/rules/rule.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_processing.h"

namespace {

std::string largePatternRules() {
    std::string text;
    for (int rule = 1; rule <= 300; ++rule) {
        const std::string number = std::to_string(rule);
        text += "[R" + number + "]\nmatch=regex\ntitle=(\\pL|\\pN){300}" + number + "\nsettitle=Renamed " + number + "\n";
    }
    return text;
}

// Every rule read on its own, with nothing to share a budget: each pattern
// is bounded by RE2's limit for one pattern alone.
std::vector<quelvane::Rule> eachOnItsOwn(const platform::IniFile& aRules) {
    std::vector<quelvane::Rule> rules;
    for (const std::u16string& section : aRules.sectionNames()) {
        if (std::optional<quelvane::Rule> rule = quelvane::readRule(aRules, section)) rules.push_back(std::move(*rule));
    }
    return rules;
}

void readLargePatterns(benchmark::State& aState) {
    const bool budgeted = aState.range(0) == 1;
    const quelvane::testing::TempDirectory directory;
    const std::string text = largePatternRules();
    const auto path = directory.write("quelvane.ini", text);
    std::size_t peak = 0;
    std::size_t compiled = 0;
    for (auto _ : aState) {
        const std::size_t before = bench::startHeapPeak();
        const quelvane::RuleFile file = quelvane::openRuleFile(path);
        const std::vector<quelvane::Rule> rules = budgeted ? quelvane::readRules(*file.rules) : eachOnItsOwn(*file.rules);
        compiled = static_cast<std::size_t>(std::count_if(rules.begin(), rules.end(), [](const quelvane::Rule& aRule) {
            return aRule.problem == quelvane::Rule::Problem::none;
        }));
        peak = std::max(peak, bench::heapPeak() - before);
    }
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    aState.SetLabel(budgeted ? "one budget for the file" : "each pattern on its own");
    aState.counters["file_bytes"] = static_cast<double>(text.size());
    aState.counters["rules_compiled"] = static_cast<double>(compiled);
    aState.counters["peak_heap_MiB"] = static_cast<double>(peak) / (1 << 20);
    aState.counters["peak_rss_MiB"] = static_cast<double>(usage.ru_maxrss) / 1024;
}

// The budgeted read first: the process's peak resident set only grows.
BENCHMARK(readLargePatterns)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond)->Iterations(1);

}  // namespace

BENCHMARK_MAIN();
