// Pairing the rules of a rule file read again with those read before: each
// new rule with the first old one, not paired yet, that is the same, or that
// has its section's name. Looked up in the old rules sorted by name and
// content, not by comparing every rule with every other, so that a save of
// a file of millions of sections is paired in time that grows with the file,
// not its square, at a few words a rule.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "tool/rules/rule.h"

namespace quelvane {

class RulePairing {
public:
    // someOld must outlive the pairing.
    explicit RulePairing(std::span<const Rule> someOld);
    RulePairing(std::vector<Rule>&&) = delete;

    // The first old rule not paired yet that equals aRule; kNone when there is none.
    std::size_t firstSame(const Rule& aRule);
    // The first old rule not paired yet of aRule's section name; kNone when there is none.
    std::size_t firstNamed(const Rule& aRule);
    void pair(std::size_t anOld) { fPaired[anOld] = true; }
    bool paired(std::size_t anOld) const { return fPaired[anOld]; }

    static constexpr std::size_t kNone = SIZE_MAX;

private:
    // Old rules in an order of groups (one name, or one name and content),
    // each group in file order; a group's first place keeps where its
    // search for an unpaired rule goes on.
    struct Groups {
        std::vector<std::size_t> order;
        std::vector<std::size_t> resume;
    };
    std::size_t firstIn(Groups& someGroups, std::size_t aStart, const Rule* aSame);

    std::span<const Rule> fOld;
    std::vector<std::uint64_t> fHashes;  // contentHash of each old rule
    std::vector<bool> fPaired;
    Groups fByName;
    Groups fByContent;  // by name, then content hash
};

// A hash of what makes two rules of one name the same (equal rules hash alike).
std::uint64_t contentHash(const Rule& aRule);

}  // namespace quelvane
