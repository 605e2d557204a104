#include "tool/rule_processing.h"

#include <cstdio>
#include <vector>

#include "platform/ini_file.h"
#include "tool/rule_file.h"
#include "tool/title_placeholders.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

// A closed window's handle may already name another application's window:
// the catalogued one is gone unless class and owning process are still its own.
bool isStillTheCataloguedWindow(platform::Desktop& aDesktop, const unitWindowFinder::TWindowRec& aWindow) {
    const std::optional<platform::WindowFacts> facts = aDesktop.windowFacts(aWindow.currentHandle());
    return facts && facts->windowClass == aWindow.windowClass() && facts->processId == aWindow.processId();
}

// Gives aWindow aRule's new title, as the aNumber-th window the rule renames,
// and writes the outcome line; true when the window has its new title.
bool renameWindow(const Rule& aRule, const unitWindowFinder::TWindowRec& aWindow, std::uint32_t aNumber,
                  platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    const std::u16string newTitle = expandTitle(
        aRule.newTitle, TitleFacts{aWindow.windowTitle(), aWindow.exeName(), aWindow.windowClass(), aNumber,
                                   aWindow.processId()});
    const std::optional<std::uint32_t> failure = isStillTheCataloguedWindow(aDesktop, aWindow)
                                                     ? aDesktop.setWindowText(aWindow.currentHandle(), newTitle)
                                                     : aDesktop.windowGoneError();
    if (failure) {
        anOutput.writeLine(setTitleFailureLine(*failure));
        return false;
    }
    anOutput.writeLine(u"-- Success");
    return true;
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

std::u16string setTitleFailureLine(std::uint32_t anErrorCode) {
    return u"** Failed to set title - Last Error 0x" + hexErrorCode(anErrorCode);
}

std::optional<platform::WindowHandle> applyRule(const Rule& aRule, const unitWindowFinder::TWindowFinder& aFinder,
                                                platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    if (aRule.problem != Rule::Problem::none) {
        anOutput.writeLine(problemLine(aRule));
        return std::nullopt;
    }
    std::vector<const unitWindowFinder::TWindowRec*> windows;
    if (aRule.windows == Rule::Windows::all) {
        windows = aFinder.getWindows(aRule.criteria);
    } else if (const unitWindowFinder::TWindowRec* first = aFinder.getWindow(aRule.criteria)) {
        windows.push_back(first);
    }
    if (windows.empty()) {
        anOutput.writeLine(u"** Could not find window for this section");
        return std::nullopt;
    }
    // A window that keeps its title takes no number: the renamed ones count 1, 2, 3... without gaps.
    std::optional<platform::WindowHandle> first;
    std::uint32_t renamed = 0;
    for (const unitWindowFinder::TWindowRec* window : windows) {
        if (!renameWindow(aRule, *window, renamed + 1, aDesktop, anOutput)) continue;
        if (renamed++ == 0) first = window->currentHandle();
    }
    return first;
}

std::vector<RuleOutcome> processRuleFile(const platform::IniFile& aRules,
                                         const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                                         platform::LineWriter& anOutput) {
    std::vector<RuleOutcome> outcomes;
    for (const std::u16string& section : aRules.sectionNames()) {
        std::optional<Rule> rule = readRule(aRules, section);
        if (!rule) continue;  // the defaults section
        anOutput.writeLine(u"Processing " + section);
        std::optional<platform::WindowHandle> renamed = applyRule(*rule, aFinder, aDesktop, anOutput);
        outcomes.push_back(RuleOutcome{std::move(*rule), renamed});
    }
    return outcomes;
}

}  // namespace quelvane
