// What a rule file's regular expressions may take together. RE2 bounds each
// pattern on its own, but a file of many large patterns would still cost
// gigabytes and seconds of compiling at every read; the budget is spent in
// file order, and the patterns past it are not compiled at all.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>

namespace unitWindowFinder {

class TRegexPattern;

// Enough for hundreds of ordinary patterns (a few kilobytes each) and for a
// few very large ones; a read stays well under a second of compiling.
inline constexpr std::int64_t kRulePatternBudget = 32 << 20;
// Which is how the rule file's lines name it.
inline constexpr std::int64_t kRulePatternBudgetMiB = kRulePatternBudget >> 20;

class TPatternBudget {
public:
    explicit TPatternBudget(std::int64_t aBytes = kRulePatternBudget) : fLeft(aBytes) {}

    // The most the next pattern may take: RE2's own limit for one pattern,
    // or what is left when that is less.
    std::int64_t limitForNext() const;
    // Nothing is left: later patterns are not even tried.
    bool spent() const { return fLeft <= 0; }
    // Charges aPattern's cost, once however many rules share it; false (and
    // nothing charged) when it costs more than is left. Holds what it
    // charged, so that a pattern freed and compiled again is charged again.
    bool charge(const std::shared_ptr<const TRegexPattern>& aPattern);
    // A pattern did not fit in what was left: the rest goes, so that no
    // later pattern is compiled up to the limit only to be refused too.
    void spendAll() { fLeft = 0; }

private:
    std::int64_t fLeft;
    std::set<std::shared_ptr<const TRegexPattern>> fCharged;
};

}  // namespace unitWindowFinder
