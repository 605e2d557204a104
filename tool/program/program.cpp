#include "tool/program/program.h"

#include <memory>
#include <optional>

#include "platform/error_text.h"
#include "platform/text_encoding.h"
#include "tool/title_memory/app_title_view.h"
#include "tool/rules/display_text.h"
#include "tool/program/help.h"
#include "tool/rules/placeholder_format.h"
#include "tool/title_memory/restore_titles.h"
#include "tool/authoring/rule_check.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_file_location.h"
#include "tool/rules/rule_processing.h"
#include "tool/keeper/watch_mode.h"
#include "tool/program/window_list_json.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

std::u16string twinsLeftOutLine(const unitWindowFinder::TWindowFinder& aFinder) {
    std::size_t twins = 0;
    for (const unitWindowFinder::TVisitedWindow& window : aFinder.visitedWindows()) {
        if (window.reason == unitWindowFinder::TExclusion::ambiguous) ++twins;
    }
    if (twins == 0) return {};
    const std::string count = std::to_string(twins);
    return u"-- " + std::u16string(count.begin(), count.end()) +
           u" windows alike (the same executable, title and class) are left out; quelvane /JSON lists them";
}

namespace {

using unitWindowFinder::TWindowFinder;

void writeWindowList(const TWindowFinder& aFinder, platform::LineWriter& anOutput, platform::LineWriter* aNotes) {
    anOutput.writeLine(u"Window List (Entries => [EXE] - TITLE - {CLASS})");
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const unitWindowFinder::TWindowRec& record = aFinder.getItem(i);
        // The texts are the windows' own: shown escaped, one line per window.
        anOutput.writeLine(formatPlaceholders(
            u"[%s] - %s - {%s}",
            {displayText(record.exeName()), displayText(record.windowTitle()), displayText(record.windowClass())}));
    }
    // Beside the list, not in it: a script reads the window lines alone.
    if (aNotes != nullptr) {
        const std::u16string twins = twinsLeftOutLine(aFinder);
        if (!twins.empty()) aNotes->writeLine(twins);
    }
}

// The rule file a mode with rules reads, found once for the whole run, or
// the "** " line that says why it cannot be.
struct RuleFileChoice {
    std::optional<std::filesystem::path> path;
    std::filesystem::path applicationDirectory;  // where it was looked for first
    std::u16string problem;
};

RuleFileChoice chooseRuleFile(const ExecutablePathSource& anExecutablePath) {
    const ApplicationDirectory directory = findApplicationDirectory(anExecutablePath);
    if (!directory.path) return {std::nullopt, {}, u"** Could not find the application directory - " + directory.whyUnknown};
    return {ruleFilePath(*directory.path), *directory.path, u""};
}

// The run once the desktop is open.
int runOnDesktop(ProgramMode aMode, const ExecutablePathSource& anExecutablePath, platform::Desktop& aDesktop,
                 platform::LineWriter& anOutput, const std::optional<std::filesystem::path>& aRuleFile,
                 std::u16string_view aNotUnderstood, platform::LineWriter* aNotes) {
    const RuleFileChoice ruleFile = aRuleFile              ? RuleFileChoice{*aRuleFile, {}, u""}
                                    : readsRuleFile(aMode) ? chooseRuleFile(anExecutablePath)
                                                           : RuleFileChoice{};
    // Listening starts before the catalogue is read, so that no change
    // between the two goes unseen.
    std::unique_ptr<platform::DesktopWatch> watch;
    if (aMode == ProgramMode::watch && ruleFile.path) {
        // Every place a rule file is looked for: one made later takes over.
        watch = aDesktop.watch(locateRuleFile(ruleFile.applicationDirectory).candidates);
    }
    // Rules see the titles the applications set, not the ones an earlier
    // run left (by the records on the windows): a run repeated changes nothing.
    AppTitleView asTheApplicationsHaveThem(aDesktop);
    TWindowFinder finder(readsRuleFile(aMode) ? static_cast<platform::Desktop&>(asTheApplicationsHaveThem) : aDesktop);
    finder.loadWindowList();

    if (readsRuleFile(aMode) && !ruleFile.path) {
        anOutput.writeLine(ruleFile.problem);
        return aMode == ProgramMode::check ? 1 : 0;
    }
    switch (aMode) {
        case ProgramMode::rules:
            processRules(*ruleFile.path, finder, asTheApplicationsHaveThem, anOutput);
            return 0;
        case ProgramMode::check:
            return checkRuleFile(*ruleFile.path, aRuleFile ? RuleFileNaming::named : RuleFileNaming::lookedFor, finder,
                                 asTheApplicationsHaveThem, anOutput);
        case ProgramMode::watch:
            return runWatch(ruleFile.applicationDirectory, finder, aDesktop, *watch, anOutput);
        case ProgramMode::list:
            writeWindowList(finder, anOutput, aNotes);
            return 0;
        case ProgramMode::json:
            anOutput.writeUtf8(windowListJson(finder));
            return 0;
        case ProgramMode::restore:
            restoreTitles(finder, aDesktop, anOutput);
            return 0;
        case ProgramMode::pick:
        case ProgramMode::rename:
        case ProgramMode::help:
        case ProgramMode::version:
        case ProgramMode::reload:
        case ProgramMode::stop:
        case ProgramMode::unknown:
            break;
    }
    anOutput.writeLine(kUnknownOptionLine);
    if (!aNotUnderstood.empty()) anOutput.writeLine(aNotUnderstood);
    return kUnknownOptionStatus;
}

int runMode(ProgramMode aMode, const ExecutablePathSource& anExecutablePath, const DesktopOpener& anOpenDesktop,
            platform::LineWriter& anOutput, const KeeperLink& aKeeper,
            const std::optional<std::filesystem::path>& aRuleFile, std::u16string_view aNotUnderstood,
            platform::LineWriter* aNotes) {
    // The JSON document is all a script reads: no banner, no progress.
    const bool json = aMode == ProgramMode::json;
    if (!json) anOutput.writeLine(kBanner);
    if (aMode == ProgramMode::version) return 0;
    if (aMode == ProgramMode::help) {
        writeHelp(anExecutablePath, anOutput);
        return 0;
    }
    if (aMode == ProgramMode::reload) return askKeeper(platform::KeeperCommand::reload, aKeeper, anOutput);
    if (aMode == ProgramMode::stop) return askKeeper(platform::KeeperCommand::stop, aKeeper, anOutput);
    // Held until the watch ends: one keeper per session.
    WatchClaim claim;
    if (aMode == ProgramMode::watch) {
        claim = claimOrReload(aKeeper, anOutput);
        if (!claim.claim) return claim.exitStatus;
    }
    // A running keeper would take the windows straight back: it is paused
    // (and gives its own back); otherwise the claim, held while the titles
    // are given back, keeps one from starting meanwhile.
    if (aMode == ProgramMode::restore) {
        RestoreClaim restoring = claimOrPause(aKeeper, anOutput);
        if (!restoring.goesOn()) return 1;
        claim.claim = std::move(restoring.claim);
    }
    if (!json) anOutput.writeLine(u"Finding windows...");
    try {
        return runOnDesktop(aMode, anExecutablePath, anOpenDesktop(), anOutput, aRuleFile, aNotUnderstood, aNotes);
    } catch (const platform::DesktopUnavailable& anError) {
        // Standard output stays one JSON document or nothing: the caller
        // reports this on standard error.
        if (json) throw;
        // No desktop is no empty desktop: say so, and fail.
        // It may quote DISPLAY, which is anybody's text.
        anOutput.writeLine(u"** " + displayText(platform::fromUtf8(anError.what())));
        return 1;
    }
}

}  // namespace

int runProgram(ProgramMode aMode, const ExecutablePathSource& anExecutablePath, const DesktopOpener& anOpenDesktop,
               platform::LineWriter& anOutput, const KeeperLink& aKeeper,
               const std::optional<std::filesystem::path>& aRuleFile, platform::LineWriter* aNotes) {
    return runMode(aMode, anExecutablePath, anOpenDesktop, anOutput, aKeeper, aRuleFile, {}, aNotes);
}

int runProgram(const CommandLine& aCommandLine, const ExecutablePathSource& anExecutablePath,
               const DesktopOpener& anOpenDesktop, platform::LineWriter& anOutput, const KeeperLink& aKeeper,
               platform::LineWriter* aNotes) {
    return runMode(aCommandLine.mode, anExecutablePath, anOpenDesktop, anOutput, aKeeper, aCommandLine.ruleFile,
                   aCommandLine.notUnderstood, aNotes);
}

int refuseCommandLine(const CommandLine& aCommandLine, platform::LineWriter& anErrors) {
    anErrors.writeLine(kUnknownOptionLine);
    anErrors.writeLine(aCommandLine.notUnderstood);
    return kUnknownOptionStatus;
}

}  // namespace quelvane

