// Any bytes as a rule file for the lint: it names the sections the reader
// names, in the same order, and every problem is one "** " line.
#include <cstdint>
#include <string_view>

#include "fuzz/require.h"
#include "platform/portable/ini_document.h"
#include "tool/authoring/rule_file_lint.h"

using quelvane::fuzzing::require;

namespace {

void requireOneProblemLine(const std::u16string& aLine) {
    require(aLine.starts_with(u"** "));
    require(aLine.find_first_of(u"\r\n") == std::u16string::npos);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* someData, std::size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(someData), aSize);
    const quelvane::RuleFileLint lint = quelvane::lintRuleFile(bytes);
    const auto rules = platform::portable::parseIniFile(bytes);
    const std::vector<std::u16string> names = rules->sectionNames();
    require(names.size() == lint.sections.size());
    for (std::size_t i = 0; i < names.size(); ++i) {
        require(quelvane::sectionKey(names[i]) == lint.sections[i].nameKey);
    }
    for (const std::u16string& line : lint.fileProblems) requireOneProblemLine(line);
    for (const std::u16string& line : lint.sectionProblems) requireOneProblemLine(line);
    require(lint.fileProblems.size() + lint.sectionProblems.size() <= quelvane::kLintLinesKept + 1);
    return 0;
}
