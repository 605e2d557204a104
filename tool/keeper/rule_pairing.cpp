#include "tool/keeper/rule_pairing.h"

#include <algorithm>
#include <functional>
#include <numeric>
#include <string_view>

namespace quelvane {

std::uint64_t contentHash(const Rule& aRule) {
    std::uint64_t hash = 0;
    const auto mix = [&hash](std::u16string_view aText) {
        hash = (hash ^ std::hash<std::u16string_view>{}(aText)) * 1099511628211ull + 0x9E3779B97F4A7C15ull;
    };
    mix(aRule.newTitle);
    for (const unitWindowFinder::TCriterion criterion : unitWindowFinder::kCriteria) {
        mix(aRule.criteria.text(criterion));
        mix(aRule.criteria.exclusion(criterion));
    }
    mix(aRule.matchValue);
    mix(aRule.windowsValue);
    mix(aRule.hiddenValue);
    return hash;
}

RulePairing::RulePairing(std::span<const Rule> someOld)
    : fOld(someOld), fHashes(someOld.size()), fPaired(someOld.size(), false) {
    for (std::size_t old = 0; old < someOld.size(); ++old) fHashes[old] = contentHash(someOld[old]);
    for (Groups* groups : {&fByName, &fByContent}) {
        groups->order.resize(someOld.size());
        std::iota(groups->order.begin(), groups->order.end(), std::size_t{0});
        groups->resume.resize(someOld.size());
        std::iota(groups->resume.begin(), groups->resume.end(), std::size_t{0});
    }
    std::stable_sort(fByName.order.begin(), fByName.order.end(),
                     [&](std::size_t a, std::size_t b) { return fOld[a].section < fOld[b].section; });
    std::stable_sort(fByContent.order.begin(), fByContent.order.end(), [&](std::size_t a, std::size_t b) {
        const int names = fOld[a].section.compare(fOld[b].section);
        return names != 0 ? names < 0 : fHashes[a] < fHashes[b];
    });
}

std::size_t RulePairing::firstIn(Groups& someGroups, std::size_t aStart, const Rule* aSame) {
    const std::size_t first = someGroups.order[aStart];
    const auto inGroup = [&](std::size_t aPlace) {
        if (aPlace >= someGroups.order.size()) return false;
        const std::size_t old = someGroups.order[aPlace];
        return fOld[old].section == fOld[first].section && (aSame == nullptr || fHashes[old] == fHashes[first]);
    };
    // Paired ones at the front are passed once for all; past them, rules of
    // one name and hash are the same but for a collision.
    std::size_t& resume = someGroups.resume[aStart];
    while (inGroup(resume) && fPaired[someGroups.order[resume]]) ++resume;
    for (std::size_t place = resume; inGroup(place); ++place) {
        const std::size_t old = someGroups.order[place];
        if (!fPaired[old] && (aSame == nullptr || fOld[old] == *aSame)) return old;
    }
    return kNone;
}

std::size_t RulePairing::firstSame(const Rule& aRule) {
    const std::uint64_t hash = contentHash(aRule);
    const auto start = std::lower_bound(fByContent.order.begin(), fByContent.order.end(), aRule,
                                        [&](std::size_t anOld, const Rule& aNew) {
                                            const int names = fOld[anOld].section.compare(aNew.section);
                                            return names != 0 ? names < 0 : fHashes[anOld] < hash;
                                        });
    if (start == fByContent.order.end() || fOld[*start].section != aRule.section || fHashes[*start] != hash) {
        return kNone;
    }
    return firstIn(fByContent, static_cast<std::size_t>(start - fByContent.order.begin()), &aRule);
}

std::size_t RulePairing::firstNamed(const Rule& aRule) {
    const auto start = std::lower_bound(
        fByName.order.begin(), fByName.order.end(), aRule,
        [&](std::size_t anOld, const Rule& aNew) { return fOld[anOld].section < aNew.section; });
    if (start == fByName.order.end() || fOld[*start].section != aRule.section) return kNone;
    return firstIn(fByName, static_cast<std::size_t>(start - fByName.order.begin()), nullptr);
}

}  // namespace quelvane
