#include "window_catalogue/regex_pattern.h"

#include <re2/re2.h>

#include <algorithm>

#include "platform/text_encoding.h"

namespace unitWindowFinder {
namespace {

re2::RE2::Options ruleOptions(std::int64_t aMemoryLimit) {
    re2::RE2::Options options;
    options.set_max_mem(aMemoryLimit);
    options.set_case_sensitive(false);
    // A bad pattern is the rule's error line, never a message on stderr.
    options.set_log_errors(false);
    return options;
}

// aText in UTF-8, in a buffer each thread keeps: a rule run searches
// thousands of values, and an allocation for each would cost more than RE2's
// search of a title.
const std::string& utf8Of(std::u16string_view aText) {
    thread_local std::string buffer;
    platform::toUtf8(aText, buffer);
    return buffer;
}

// An instruction of RE2's program is 8 bytes; as much again for the reverse
// program a search for groups builds, and for what compiling keeps beside.
constexpr std::int64_t kBytesPerInstruction = 16;

}  // namespace

TRegexPattern::TRegexPattern(std::u16string_view aPattern, std::int64_t aMemoryLimit)
    : fRegex(std::make_unique<re2::RE2>(platform::toUtf8(aPattern), ruleOptions(aMemoryLimit))) {
    if (!fRegex->ok()) {
        fError = platform::fromUtf8(fRegex->error());
        fTooLarge = fRegex->error_code() == re2::RE2::ErrorPatternTooLarge;
        return;
    }
    fCost = static_cast<std::int64_t>(fRegex->ProgramSize()) * kBytesPerInstruction;
    std::vector<std::pair<int, std::string>> groups;
    for (const auto& [name, index] : fRegex->NamedCapturingGroups()) groups.emplace_back(index, name);
    std::sort(groups.begin(), groups.end());
    for (const auto& [index, name] : groups) {
        fGroupNames.push_back(platform::fromUtf8(name));
        fGroupIndexes.push_back(index);
    }
}

TRegexPattern::~TRegexPattern() = default;
TRegexPattern::TRegexPattern(TRegexPattern&&) noexcept = default;
TRegexPattern& TRegexPattern::operator=(TRegexPattern&&) noexcept = default;

bool TRegexPattern::search(std::u16string_view aText) const { return searchUtf8(utf8Of(aText)); }

bool TRegexPattern::searchUtf8(std::string_view aText) const {
    if (!ok()) return false;
    return fRegex->Match(re2::StringPiece(aText.data(), aText.size()), 0, aText.size(), re2::RE2::UNANCHORED, nullptr,
                         0);
}

std::optional<TNamedGroups> TRegexPattern::searchGroups(std::u16string_view aText) const {
    return searchGroupsUtf8(utf8Of(aText));
}

std::optional<TNamedGroups> TRegexPattern::searchGroupsUtf8(std::string_view aText) const {
    if (!ok()) return std::nullopt;
    const re2::StringPiece text(aText.data(), aText.size());
    const int highest = fGroupIndexes.empty() ? 0 : *std::max_element(fGroupIndexes.begin(), fGroupIndexes.end());
    std::vector<re2::StringPiece> found(static_cast<std::size_t>(highest) + 1);
    if (!fRegex->Match(text, 0, text.size(), re2::RE2::UNANCHORED, found.data(),
                       static_cast<int>(found.size()))) {
        return std::nullopt;
    }
    TNamedGroups groups;
    for (std::size_t i = 0; i < fGroupNames.size(); ++i) {
        const re2::StringPiece& piece = found[static_cast<std::size_t>(fGroupIndexes[i])];
        // A group that took no part has no data: it stands for nothing.
        groups.emplace_back(fGroupNames[i], piece.data() == nullptr
                                                ? std::u16string()
                                                : platform::fromUtf8(std::string_view(piece.data(), piece.size())));
    }
    return groups;
}

}  // namespace unitWindowFinder
