#include "tool/authoring/pick_window.h"

#include <algorithm>
#include <string>

#include "platform/ini_file.h"
#include "tool/title_memory/app_title_view.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rule.h"
#include "window_catalogue/window_finder.h"
#include "window_catalogue/window_key.h"

namespace quelvane {
namespace {

using unitWindowFinder::TExclusion;
using unitWindowFinder::TVisitedWindow;

std::size_t twinsOf(const TVisitedWindow& aWindow, const std::vector<TVisitedWindow>& someVisited) {
    if (aWindow.reason != TExclusion::ambiguous) return 0;
    const std::string key = unitWindowFinder::windowSortKey(aWindow.exeName, aWindow.windowTitle, aWindow.windowClass);
    return static_cast<std::size_t>(std::count_if(someVisited.begin(), someVisited.end(), [&](const TVisitedWindow& anOther) {
        return anOther.handle != aWindow.handle && anOther.reason == TExclusion::ambiguous &&
               unitWindowFinder::windowSortKey(anOther.exeName, anOther.windowTitle, anOther.windowClass) == key;
    }));
}

// The rule the section's exe, title and class make, as the run reads them back.
Rule asWritten(const PickedWindowTexts& someTexts, const WritableCharacter& aWritable) {
    Rule rule;
    const bool plain = carriedAsIs(someTexts.exeName, aWritable) && carriedAsIs(someTexts.windowTitle, aWritable) &&
                       carriedAsIs(someTexts.windowClass, aWritable);
    rule.criteria.mode = plain ? unitWindowFinder::TMatchMode::exact : unitWindowFinder::TMatchMode::regex;
    const auto value = [&](const std::u16string& aText) {
        return plain || aText.empty() ? aText : u"^" + regexLiteralFor(aText, aWritable) + u"$";
    };
    rule.criteria.exeName = value(someTexts.exeName);
    rule.criteria.windowTitle = value(someTexts.windowTitle);
    rule.criteria.windowClass = value(someTexts.windowClass);
    rule.hidden = Rule::Hidden::skip;
    rule.newTitle = u"x";
    if (rule.criteria.compile()) rule.problem = Rule::Problem::invalidRegex;
    return rule;
}

}  // namespace

RuleFileFacts readRuleFileFacts(const std::optional<std::filesystem::path>& aRuleFile) {
    RuleFileFacts facts;
    if (!aRuleFile) return facts;
    try {
        const std::unique_ptr<platform::IniFile> rules = platform::openIniFile(*aRuleFile);
        facts.sectionNames = rules->sectionNames();
        facts.defaultCommandLine = !rules->readString(kDefaultSection, u"cmdline", u"").empty();
        facts.defaultWindows = !rules->readString(kDefaultSection, u"windows", u"").empty();
        facts.defaultTitle = !rules->readString(kDefaultSection, u"title", u"").empty();
        facts.defaultHidden = !rules->readString(kDefaultSection, u"hidden", u"").empty();
        for (const unitWindowFinder::TCriterion criterion : unitWindowFinder::kCriteria) {
            const std::u16string key = unitWindowFinder::exclusionKeyOf(criterion);
            if (isRuleKey(key) && !rules->readString(kDefaultSection, key, u"").empty()) {
                facts.defaultExclusions.push_back(key);
            }
        }
    } catch (const std::exception&) {
        // Not there or not readable: a run would say so; the section is whole without it.
    }
    return facts;
}

PickedSection sectionForWindow(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                               const RuleFileFacts& someFacts, const WritableCharacter& aWritable) {
    // Rules see the applications' own titles, not ones a keeper wrote.
    AppTitleView asRulesSeeIt(aDesktop);
    unitWindowFinder::TWindowFinder finder(asRulesSeeIt);
    finder.loadWindowList();
    const std::vector<TVisitedWindow>& visited = finder.visitedWindows();
    const auto picked = std::find_if(visited.begin(), visited.end(),
                                     [&](const TVisitedWindow& aVisit) { return aVisit.handle == aWindow; });
    if (picked == visited.end()) return {{}, u"** The window under the click is not one that quelvane lists"};
    switch (picked->reason) {
        case TExclusion::gone:
            return {{}, u"** The window picked has closed"};
        case TExclusion::child:
            return {{}, u"** The window picked is a child window: rules never take it"};
        case TExclusion::tool:
            return {{}, u"** The window picked is a tool window: rules never take it"};
        case TExclusion::windowManager:
            return {{}, u"** The window picked is the window manager's own: rules never take it"};
        case TExclusion::none:
        case TExclusion::ambiguous:
            break;
    }
    PickedWindowTexts texts;
    texts.exeName = picked->exeName;
    texts.windowTitle = picked->windowTitle;
    texts.windowClass = picked->windowClass;
    // A title the keeper holds is described by its application's own, as rules see it.
    texts.shownTitle = asRulesSeeIt.wholeTitle(aWindow).value_or(u"");
    texts.twins = twinsOf(*picked, visited);
    // The section is checked as the run would read it: by exe, title and
    // class it must take this window and no other; where it would not (windows
    // alike), what else names it alone is written instead, when anything does.
    if (texts.twins > 0 || !takesOnly(asWritten(texts, aWritable), finder, aWindow)) {
        texts.namingLines = nameWindow(finder, aWindow, someFacts, aWritable).lines;
    }
    return {pickedSection(texts, someFacts, aWritable), u""};
}

std::u16string pickProblem(const platform::PickedWindow& aPick) {
    switch (aPick.outcome) {
        case platform::PickedWindow::Outcome::picked:
            return u"";
        case platform::PickedWindow::Outcome::nothing:
            return u"** No window under the click";
        case platform::PickedWindow::Outcome::cancelled:
            return u"** Cancelled: no window picked";
        case platform::PickedWindow::Outcome::timedOut:
            return u"** No window picked within " + platform::fromUtf8(std::to_string(kPickLimit.count())) + u" s";
    }
    return u"";
}

int runPick(const DesktopOpener& anOpenDesktop, const WindowPickerOpener& anOpenPicker,
            const std::optional<std::filesystem::path>& aRuleFile, const WritableCharacter& aWritable,
            platform::LineWriter& aSection, platform::LineWriter& aProgress) {
    try {
        platform::Desktop& desktop = anOpenDesktop();
        const platform::PickedWindow pick =
            anOpenPicker().pick(kPickLimit, [&aProgress] { aProgress.writeLine(kPickPrompt); });
        if (const std::u16string problem = pickProblem(pick); !problem.empty()) {
            aProgress.writeLine(problem);
            return 1;
        }
        const PickedSection section = sectionForWindow(desktop, pick.window, readRuleFileFacts(aRuleFile), aWritable);
        if (!section.problem.empty()) {
            aProgress.writeLine(section.problem);
            return 1;
        }
        for (const std::u16string& line : section.lines) aSection.writeLine(line);
        return 0;
    } catch (const platform::DesktopUnavailable& anError) {
        aProgress.writeLine(u"** " + displayText(platform::fromUtf8(anError.what())));
        return 1;
    } catch (const platform::PickUnavailable& anError) {
        aProgress.writeLine(u"** " + displayText(platform::fromUtf8(anError.what())));
        return 1;
    }
}

}  // namespace quelvane
