#include "tool/rule_processing.h"

#include <cstdio>

#include "platform/ini_file.h"
#include "tool/rule_file.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

constexpr std::u16string_view kDefaultSection = u"_default";

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

void processSection(const std::u16string& aSection, const platform::IniFile& aRules,
                    const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                    platform::LineWriter& anOutput) {
    if (unitWindowFinder::asciiUpperCase(aSection) == u"_DEFAULT") return;
    anOutput.writeLine(u"Processing " + aSection);

    const auto withDefault = [&](std::u16string_view aKey) {
        return aRules.readString(aSection, aKey, aRules.readString(kDefaultSection, aKey, u""));
    };
    const std::u16string exe = withDefault(u"exe");
    const std::u16string title = withDefault(u"title");
    const std::u16string windowClass = withDefault(u"class");
    const std::u16string newTitle = aRules.readString(aSection, u"settitle", u"");

    if (exe.empty() && title.empty() && windowClass.empty()) {
        anOutput.writeLine(u"** No search criteria specified for section");
        return;
    }
    if (newTitle.empty()) {
        anOutput.writeLine(u"** Not 'settitle' for section");
        return;
    }
    const unitWindowFinder::TWindowRec* window = aFinder.getWindow(exe, title, windowClass);
    if (window == nullptr) {
        anOutput.writeLine(u"** Could not find window for this section");
        return;
    }
    const std::optional<std::uint32_t> failure = aDesktop.setWindowText(window->currentHandle(), newTitle);
    if (failure) {
        anOutput.writeLine(u"** Failed to set title - Last Error 0x" + hexErrorCode(*failure));
    } else {
        anOutput.writeLine(u"-- Success");
    }
}

}  // namespace

void processRules(const std::filesystem::path& anApplicationDirectory, const unitWindowFinder::TWindowFinder& aFinder,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const RuleFile file = openRuleFile(ruleFilePath(anApplicationDirectory));
    if (!file.rules) {
        anOutput.writeLine(file.problem);
        return;
    }
    processRuleFile(*file.rules, aFinder, aDesktop, anOutput);
}

void processRuleFile(const platform::IniFile& aRules, const unitWindowFinder::TWindowFinder& aFinder,
                     platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    for (const std::u16string& section : aRules.sectionNames()) {
        processSection(section, aRules, aFinder, aDesktop, anOutput);
    }
}

}  // namespace quelvane
