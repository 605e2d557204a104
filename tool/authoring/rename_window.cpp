#include "tool/authoring/rename_window.h"

#include <algorithm>
#include <cstdio>
#include <system_error>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "platform/ini_file.h"
#include "platform/replace_file.h"
#include "platform/rule_file_text.h"
#include "platform/text_encoding.h"
#include "tool/authoring/pick_section.h"
#include "tool/authoring/pick_window.h"
#include "tool/authoring/rule_file_edit.h"
#include "tool/rules/display_text.h"
#include "tool/rules/rename_and_report.h"
#include "tool/rules/rule.h"
#include "tool/rules/rule_file.h"
#include "tool/rules/rule_processing.h"
#include "tool/title_memory/app_title_view.h"
#include "tool/title_memory/title_records.h"
#include "window_catalogue/ascii_text.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using unitWindowFinder::TExclusion;
using unitWindowFinder::TVisitedWindow;

std::u16string renamedWindowHandleText(platform::WindowHandle aHandle) {
    char digits[2 + 2 * sizeof(platform::WindowHandle) + 1];
    std::snprintf(digits, sizeof(digits), "0x%llx", static_cast<unsigned long long>(aHandle));
    return platform::fromUtf8(digits);
}

std::u16string markLine(platform::WindowHandle aWindow) {
    return std::u16string(kRenameMark) + renamedWindowHandleText(aWindow) + u": renaming it again replaces this section";
}

// The window a section's mark names; nullopt for a section /RENAME did not write.
std::optional<platform::WindowHandle> markedWindow(const RuleFileEdit::Section& aSection) {
    for (const std::u16string& line : aSection.lines) {
        if (!line.starts_with(kRenameMark)) continue;
        const std::u16string_view rest = std::u16string_view(line).substr(kRenameMark.size());
        return parseWindowHandle(rest.substr(0, rest.find(u':')));
    }
    return std::nullopt;
}

// Whether aRule's executable and class criteria match aWindow.
bool sameApplication(Rule aRule, const unitWindowFinder::TWindowFinder& aFinder, platform::WindowHandle aWindow) {
    aRule.criteria.windowTitle.clear();
    aRule.criteria.commandLine.clear();
    aRule.criteria.regexes.reset();
    if (aRule.criteria.compile() || aRule.criteria.empty()) return false;
    const std::vector<const unitWindowFinder::TWindowRec*> matching = aFinder.getWindows(aRule.criteria);
    return std::any_of(matching.begin(), matching.end(),
                       [&](const unitWindowFinder::TWindowRec* aRecord) { return aRecord->currentHandle() == aWindow; });
}

// The section an earlier /RENAME wrote for aWindow: the one whose mark names
// it, or one whose rule takes it alone now (the window started again).
const RuleFileEdit::Section* earlierSection(const RuleFileEdit& aFile, const platform::IniFile* aRules,
                                             const unitWindowFinder::TWindowFinder& aFinder,
                                             platform::WindowHandle aWindow) {
    const RuleFileEdit::Section* takingIt = nullptr;
    for (const RuleFileEdit::Section& section : aFile.sections()) {
        const std::optional<platform::WindowHandle> marked = markedWindow(section);
        if (!marked || aRules == nullptr) continue;
        const std::optional<Rule> rule = readRule(*aRules, section.name);
        if (!rule) continue;
        // A window's id may have been another's before (X11 gives ids out
        // again): the mark counts where the section's executable and class
        // are this window's.
        if (*marked == aWindow && sameApplication(*rule, aFinder, aWindow)) return &section;
        if (takingIt == nullptr && takesOnly(*rule, aFinder, aWindow)) takingIt = &section;
    }
    return takingIt;
}

std::u16string problemWithWindow(const TVisitedWindow* aWindow) {
    if (aWindow == nullptr) return u"** That window is not one that quelvane lists";
    switch (aWindow->reason) {
        case TExclusion::gone: return u"** That window has closed";
        case TExclusion::child: return u"** That window is a child window: rules never take it";
        case TExclusion::tool: return u"** That window is a tool window: rules never take it";
        case TExclusion::windowManager: return u"** That window is the window manager's own: rules never take it";
        case TExclusion::none:
        case TExclusion::ambiguous: break;
    }
    return u"";
}

std::u16string couldNot(std::u16string_view aWhat, const std::filesystem::path& aPath, const std::system_error& anError) {
    return u"** Could not " + std::u16string(aWhat) + u" configuration file " + platform::displayPath(aPath) + u" - " +
           platform::errorText(anError);
}

// Without a keeper, the window's own title back by the record left on it.
// aDesktop is the desktop itself, whose titles are the ones shown.
void giveBack(platform::Desktop& aDesktop, const TVisitedWindow& aWindow, platform::LineWriter& anOutput) {
    const std::optional<platform::WindowFacts> facts = aDesktop.windowFacts(aWindow.handle);
    if (!facts) return;
    const std::u16string& title = facts->title;
    const std::optional<platform::TitleRecord> record = aDesktop.titleRecord(aWindow.handle);
    const std::optional<std::u16string> appTitle = recordedAppTitle(record, title);
    if (!appTitle) return;
    const platform::SetTitleResult result = aDesktop.giveBackTitle(aWindow.handle, *appTitle, &*record);
    if (result.succeeded()) {
        aDesktop.eraseTitleRecord(aWindow.handle);
        anOutput.writeLine(u"-- Given back: " + changeLine(aWindow.exeName, title, *appTitle));
    } else {
        anOutput.writeLine(u"** Not given back: " + changeLine(aWindow.exeName, title, *appTitle) + u" - " +
                           lastErrorText(result.errorCode()));
    }
}

// The keeper would see the save too, but only once the file has been quiet a
// while (editors write in steps); this file was written whole, so it is told
// to read it now. One that does not answer still sees the save.
void tellKeeperToRead(const KeeperLink& aKeeper) {
    try {
        aKeeper.tell(platform::KeeperCommand::reload);
    } catch (const std::system_error&) {
    }
}

// A twin no rule can name: the running keeper is told to hold it (or let it
// go) by its handle; the title is on the record left on the window. The
// line says whether it took the request.
void tellKeeperAboutTwin(const KeeperLink& aKeeper, platform::WindowHandle aWindow, bool aHold,
                         platform::LineWriter& anOutput) {
    platform::KeeperAnswer answer = platform::KeeperAnswer::noKeeper;
    try {
        answer = aKeeper.tellAboutWindow({aWindow, aHold});
    } catch (const std::system_error& anError) {
        anOutput.writeLine(u"** Could not reach the running keeper - " + displayText(platform::exceptionText(anError)));
        return;
    }
    if (!aHold) return;
    switch (answer) {
    case platform::KeeperAnswer::done:
    case platform::KeeperAnswer::stillRunning:
        anOutput.writeLine(u"-- The running keeper holds this window for as long as it is open");
        break;
    case platform::KeeperAnswer::noAnswer:
        anOutput.writeLine(std::u16string(kKeeperDoesNotAnswer));
        break;
    case platform::KeeperAnswer::noKeeper:
        anOutput.writeLine(u"-- The keeper has ended meanwhile: nothing keeps this title");
        break;
    }
}

constexpr std::u16string_view kNoKeeperKeepsIt =
    u"-- No keeper is running: a keeper (quelvane /WATCH, or quelvanew.exe on Windows) keeps this title from now on";
constexpr std::u16string_view kKeeperKeepsIt = u"-- The running keeper reads the saved rule file and holds the window";

}  // namespace

std::optional<platform::WindowHandle> parseWindowHandle(std::u16string_view aText) {
    if (aText.size() < 3 || aText[0] != u'0' || (aText[1] != u'x' && aText[1] != u'X') || aText.size() > 2 + 16) {
        return std::nullopt;
    }
    std::uint64_t value = 0;
    for (const char16_t unit : aText.substr(2)) {
        int digit = -1;
        if (unit >= u'0' && unit <= u'9') digit = unit - u'0';
        if (unit >= u'a' && unit <= u'f') digit = unit - u'a' + 10;
        if (unit >= u'A' && unit <= u'F') digit = unit - u'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * 16 + static_cast<std::uint64_t>(digit);
    }
    if (value == 0 || value > static_cast<std::uint64_t>(static_cast<platform::WindowHandle>(-1))) return std::nullopt;
    return static_cast<platform::WindowHandle>(value);
}

RenameArguments renameArguments(const std::vector<std::u16string>& someArguments) {
    RenameArguments arguments;
    std::size_t next = 0;
    if (next < someArguments.size()) {
        const std::u16string option = unitWindowFinder::asciiUpperCase(someArguments[next]);
        if (option == u"/ACTIVE") {
            arguments.target = RenameArguments::Target::active;
            ++next;
        } else if (option == u"/WINDOW") {
            arguments.target = RenameArguments::Target::handle;
            ++next;
            const std::optional<platform::WindowHandle> handle =
                next < someArguments.size() ? parseWindowHandle(someArguments[next]) : std::nullopt;
            if (!handle) {
                arguments.problem = u"** /RENAME /WINDOW needs a window handle as /JSON writes it (0x...), then the title";
                return arguments;
            }
            arguments.handle = *handle;
            ++next;
        }
    }
    if (next < someArguments.size()) arguments.title = someArguments[next++];
    if (next < someArguments.size()) {
        arguments.problem = u"** /RENAME takes one title (in quotes if it has spaces), not also '" +
                            displayText(someArguments[next]) + u"'";
    }
    return arguments;
}

int runRenameCommand(const std::vector<std::u16string>& someArguments, const DesktopOpener& anOpenDesktop,
                     const WindowPickerOpener& anOpenPicker, const TitlePromptOpener& anOpenPrompt,
                     const std::function<std::filesystem::path()>& aRuleFile, const KeeperLink& aKeeper,
                     platform::LineWriter& anOutput) {
    anOutput.writeLine(kBanner);
    const RenameArguments arguments = renameArguments(someArguments);
    if (!arguments.problem.empty()) {
        anOutput.writeLine(arguments.problem);
        return 1;
    }
    try {
        const std::filesystem::path ruleFile = aRuleFile();
        platform::Desktop& desktop = anOpenDesktop();
        platform::WindowHandle window = arguments.handle;
        if (arguments.target == RenameArguments::Target::picked) {
            const platform::PickedWindow pick =
                anOpenPicker().pick(kPickLimit, [&anOutput] { anOutput.writeLine(kPickPrompt); });
            if (const std::u16string problem = pickProblem(pick); !problem.empty()) {
                anOutput.writeLine(problem);
                return 1;
            }
            window = pick.window;
        } else if (arguments.target == RenameArguments::Target::active) {
            const std::optional<platform::WindowHandle> active = desktop.activeWindow();
            if (!active) {
                anOutput.writeLine(u"** No window is active");
                return 1;
            }
            window = *active;
        }
        std::unique_ptr<platform::TitlePrompt> prompt;
        if (!arguments.title && anOpenPrompt) prompt = anOpenPrompt();
        return runRename(desktop, window, arguments.title, prompt.get(), ruleFile, aKeeper, anOutput);
    } catch (const platform::DesktopUnavailable& anError) {
        anOutput.writeLine(u"** " + displayText(platform::fromUtf8(anError.what())));
    } catch (const platform::PickUnavailable& anError) {
        anOutput.writeLine(u"** " + displayText(platform::fromUtf8(anError.what())));
    } catch (const std::system_error& anError) {
        anOutput.writeLine(u"** " + platform::exceptionText(anError));
    }
    return 1;
}

std::filesystem::path ruleFileToWrite(const std::vector<std::filesystem::path>& someCandidates,
                                      std::optional<std::size_t> aFound) {
    return someCandidates.at(aFound.value_or(someCandidates.size() - 1));
}

int runRename(platform::Desktop& aDesktop, platform::WindowHandle aWindow, const std::optional<std::u16string>& aTitle,
              platform::TitlePrompt* aPrompt, const std::filesystem::path& aRuleFile, const KeeperLink& aKeeper,
              platform::LineWriter& anOutput) {
    // Rules see the applications' own titles, not the ones quelvane gave.
    AppTitleView asRulesSeeIt(aDesktop);
    unitWindowFinder::TWindowFinder finder(asRulesSeeIt);
    finder.loadWindowList();
    const std::vector<TVisitedWindow>& visited = finder.visitedWindows();
    const auto found = std::find_if(visited.begin(), visited.end(),
                                    [&](const TVisitedWindow& aVisit) { return aVisit.handle == aWindow; });
    const TVisitedWindow* window = found == visited.end() ? nullptr : &*found;
    if (const std::u16string problem = problemWithWindow(window); !problem.empty()) {
        anOutput.writeLine(problem);
        return 1;
    }
    const std::u16string ownTitle = asRulesSeeIt.wholeTitle(aWindow).value_or(u"");

    std::optional<std::u16string> title = aTitle;
    if (!title) {
        if (aPrompt == nullptr) {
            anOutput.writeLine(u"** No title given, and no way to ask for one: quelvane /RENAME \"NEW TITLE\"");
            return 1;
        }
        title = aPrompt->ask(u"New title for [" + displayText(window->exeName) + u"] '" + displayText(ownTitle) +
                                 u"' (empty: its own title back)",
                             ownTitle);
        if (!title) {
            anOutput.writeLine(u"** Cancelled: nothing renamed");
            return 1;
        }
    }

    // The file as it is, its bytes kept but for the one section.
    std::string bytes;
    std::error_code absent;
    const bool exists = std::filesystem::exists(aRuleFile, absent);
    try {
        if (exists) bytes = platform::readIniFileBytes(aRuleFile);
    } catch (const std::system_error& anError) {
        anOutput.writeLine(couldNot(u"read", aRuleFile, anError));
        return 1;
    }
    const RuleFileEdit file(bytes);
    const RuleFile rules = exists ? openRuleFile(aRuleFile) : RuleFile{};
    const RuleFileEdit::Section* earlier = earlierSection(file, rules.rules.get(), finder, aWindow);
    const platform::RuleFileEncoding encoding = file.encoding();
    const WritableCharacter writable = [encoding](std::u16string_view aCharacter) {
        return platform::carriedInEncoding(aCharacter, encoding);
    };
    // Held while the window is renamed: no keeper starts meanwhile.
    std::unique_ptr<platform::KeeperClaim> claim;
    try {
        claim = aKeeper.claim();
    } catch (const std::system_error& anError) {
        anOutput.writeLine(u"** Could not tell whether a keeper runs - " + displayText(platform::exceptionText(anError)));
        return 1;
    }
    const bool keeperRuns = claim == nullptr;
    const std::u16string shownPath = platform::displayPath(aRuleFile);

    if (title->empty()) {
        if (earlier == nullptr) {
            anOutput.writeLine(u"-- No section of " + shownPath + u" was written for this window by /RENAME");
        } else {
            try {
                platform::replaceFileWhole(aRuleFile, file.removed(*earlier));
            } catch (const std::system_error& anError) {
                anOutput.writeLine(couldNot(u"write", aRuleFile, anError));
                return 1;
            }
            anOutput.writeLine(u"-- Section [" + displayText(earlier->name) + u"] removed from " + shownPath);
        }
        if (keeperRuns && earlier != nullptr) {
            tellKeeperToRead(aKeeper);
            anOutput.writeLine(u"-- The running keeper reads the saved rule file and gives the window its own title back");
            return 0;
        }
        // A twin the keeper holds as /RENAME asked is let go first, so that
        // it does not set back the title given back here.
        if (keeperRuns) tellKeeperAboutTwin(aKeeper, aWindow, false, anOutput);
        giveBack(aDesktop, *window, anOutput);
        return 0;
    }

    if (!carriedAsIs(*title, writable) || title->size() + 2 >= platform::kIniValueBuffer) {
        anOutput.writeLine(u"** The title cannot be written into " + shownPath +
                           u" as it is (a line break, a control character, a character its encoding lacks, or too long): "
                           u"nothing renamed");
        return 1;
    }
    RuleFileFacts facts = readRuleFileFacts(exists ? std::optional(aRuleFile) : std::nullopt);
    if (earlier != nullptr) {
        std::erase_if(facts.sectionNames, [&](const std::u16string& aName) { return aName == earlier->name; });
    }
    const WindowNaming naming = nameWindow(finder, aWindow, facts, writable);
    if (naming.lines.empty()) {
        // Its twins are alike in every criterion: no section can name it
        // alone, so none is written; it is renamed all the same, with its
        // record, as a rule would rename it.
        anOutput.writeLine(u"** Nothing tells this window from " + platform::fromUtf8(std::to_string(naming.twins)) +
                           u" other open window(s) of the same executable, class, command line and title: it is "
                           u"renamed now, but no rule can name it again once it closes, and no section is written");
        const WindowIdentity identity{window->windowClass, window->processId.value_or(0)};
        const std::u16string appTitle = window->windowTitle;
        if (!retitleRecorded(asRulesSeeIt, aWindow, *title, appTitle, &identity, anOutput).succeeded()) return 1;
        if (keeperRuns) tellKeeperAboutTwin(aKeeper, aWindow, true, anOutput);
        return 0;
    }
    const std::u16string name = freeSectionName(*title, facts.sectionNames, writable);
    std::vector<std::u16string> lines{u"[" + name + u"]", markLine(aWindow)};
    lines.insert(lines.end(), naming.lines.begin(), naming.lines.end());
    lines.push_back(u"settitle=" + ruleFileValue(*title));

    // Read back as the run reads the file, against the windows open now,
    // before it takes the old one's place.
    Rule written;
    const platform::ReplacementCheck takesTheWindowAlone = [&](const std::filesystem::path& aWritten) {
        const RuleFile reread = openRuleFile(aWritten);
        if (!reread.rules) return false;
        const std::optional<Rule> rule = readRule(*reread.rules, name);
        if (!rule || rule->problem != Rule::Problem::none || rule->newTitle != *title) return false;
        if (!takesOnly(*rule, finder, aWindow)) return false;
        written = *rule;
        return true;
    };
    try {
        std::error_code ignored;
        if (aRuleFile.has_parent_path()) std::filesystem::create_directories(aRuleFile.parent_path(), ignored);
        const std::string newBytes = earlier != nullptr ? file.replaced(*earlier, lines) : file.appended(lines);
        if (!platform::replaceFileWhole(aRuleFile, newBytes, takesTheWindowAlone)) {
            anOutput.writeLine(u"** The section for this window, read back from " + shownPath +
                               u", would not take it alone: nothing written, nothing renamed");
            return 1;
        }
    } catch (const std::system_error& anError) {
        anOutput.writeLine(couldNot(u"write", aRuleFile, anError) + u": nothing renamed");
        return 1;
    }
    anOutput.writeLine(u"-- Section [" + displayText(name) + u"] " + (earlier != nullptr ? u"replaced in " : u"written to ") +
                       shownPath);
    // With a keeper, it is told first and takes the section as it comes; the
    // window shows its title at once all the same, renamed here as a plain
    // run of the section renames it, with the record that tells the keeper
    // whose the title is, and not only once the keeper has read the file
    // and looked at every window again.
    if (keeperRuns) tellKeeperToRead(aKeeper);
    const RuleOutcome outcome = applyRule(written, finder, asRulesSeeIt, anOutput);
    if (outcome.renamed.empty()) return 1;
    anOutput.writeLine(keeperRuns ? kKeeperKeepsIt : kNoKeeperKeepsIt);
    return 0;
}

}  // namespace quelvane
