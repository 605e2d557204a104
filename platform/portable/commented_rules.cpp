/*
 * Copies the rules line by line in one pass, carrying a flag from each section header down to the
 * lines under it.
 */
#include "platform/portable/commented_rules.h"

#include <cctype>

namespace platform {
namespace {

std::string_view trimmed(std::string_view aLine) {
    while (!aLine.empty() && std::isspace(static_cast<unsigned char>(aLine.front()))) aLine.remove_prefix(1);
    while (!aLine.empty() && std::isspace(static_cast<unsigned char>(aLine.back()))) aLine.remove_suffix(1);
    return aLine;
}

bool namesTheDefaults(std::string_view aHeader) {
    constexpr std::string_view kDefaults = "[_default]";
    // Equal sizes keep the index into kDefaults within range below.
    if (aHeader.size() != kDefaults.size()) return false;
    for (std::size_t i = 0; i < aHeader.size(); ++i) {
        if (std::tolower(static_cast<unsigned char>(aHeader[i])) != kDefaults[i]) return false;
    }
    return true;
}

}  // namespace

std::string withRulesCommentedOut(std::string_view aRules) {
    std::string out =
        "; Every rule below is commented out, so that nothing is renamed before you\n"
        "; choose: remove the \";\" in front of a rule's lines to use it.\n";
    // Lines ahead of the first header are copied unchanged.
    bool inRule = false;
    while (!aRules.empty()) {
        const std::size_t end = aRules.find('\n');
        // The line keeps its newline, so even a blank one shortens aRules and the loop ends.
        const std::string_view line = aRules.substr(0, end == std::string_view::npos ? aRules.size() : end + 1);
        aRules.remove_prefix(line.size());
        const std::string_view text = trimmed(line);
        // Without a "]", npos + 1 wraps to 0 and the empty header counts as a rule; "[_DEFAULT] x"
        // is cut to "[_DEFAULT]" and clears the flag.
        if (text.starts_with('[')) inRule = !namesTheDefaults(text.substr(0, text.find(']') + 1));
        // The mark precedes any indentation: "  a=b" becomes ";  a=b".
        if (inRule && !text.empty() && !text.starts_with(';')) out += ';';
        out += line;
    }
    return out;
}

}  // namespace platform
