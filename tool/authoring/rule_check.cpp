#include "tool/authoring/rule_check.h"

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/error_text.h"
#include "platform/file_system.h"
#include "tool/rules/display_text.h"
#include "tool/authoring/dry_run.h"
#include "tool/rules/rule.h"
#include "tool/rules/rule_file.h"
#include "tool/authoring/rule_file_lint.h"
#include "tool/rules/rule_processing.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

using unitWindowFinder::sameTextAscii;

const std::uint64_t kDefaultSectionKey = sectionKey(kDefaultSection);

// Writes problem lines, and counts them.
class ProblemWriter {
public:
    explicit ProblemWriter(platform::LineWriter& anOutput) : fOutput(anOutput) {}
    void write(const std::u16string& aLine) {
        fOutput.writeLine(aLine);
        ++fCount;
    }
    void write(const std::vector<std::u16string>& someLines) {
        for (const std::u16string& line : someLines) write(line);
    }
    // Written already, or not written at all.
    void count(std::size_t aCount = 1) { fCount += aCount; }
    void writeUncounted(const std::u16string& aLine) { fOutput.writeLine(aLine); }
    std::size_t total() const { return fCount; }

private:
    platform::LineWriter& fOutput;
    std::size_t fCount = 0;
};

// Goes through the rules in file order, each with the index of its section
// of the lint (nullopt when they cannot be paired), writing the problems of
// the lint's sections that are no rule where they stand and, when the
// sections and the rules cannot be paired (a reader that took the file
// otherwise), every section's problems after the last rule; last, the line
// for the problems the lint did not keep. aVisit writes a rule's lines. The
// rules are read one at a time, each let go once visited.
template <typename Visit>
void walkSections(const RuleFileLint& aLint, const platform::IniFile& aRules, ProblemWriter& aProblems,
                  Visit aVisit) {
    // The lint's sections that are rules, by index.
    std::vector<std::uint32_t> ruleSections;
    for (std::size_t i = 0; i < aLint.sections.size(); ++i) {
        if (aLint.sections[i].nameKey != kDefaultSectionKey) ruleSections.push_back(static_cast<std::uint32_t>(i));
    }
    bool paired = true;
    std::size_t rules = 0;
    aRules.forEachSectionName([&](std::u16string_view aName) {
        if (sameTextAscii(aName, kDefaultSection)) return;
        paired = paired && rules < ruleSections.size() && aLint.sections[ruleSections[rules]].nameKey == sectionKey(aName);
        ++rules;
    });
    paired = paired && rules == ruleSections.size();
    const auto writeSection = [&](std::size_t anIndex) {
        for (const std::u16string& line : aLint.problemsOf(anIndex)) aProblems.write(line);
    };
    if (!paired) {
        forEachRule(aRules, [&](Rule&& aRule) { aVisit(aRule, std::optional<std::size_t>{}); });
        for (std::size_t i = 0; i < aLint.sections.size(); ++i) writeSection(i);
    } else {
        std::size_t section = 0;
        forEachRule(aRules, [&](Rule&& aRule) {
            for (; aLint.sections[section].nameKey == kDefaultSectionKey; ++section) writeSection(section);
            aVisit(aRule, std::optional<std::size_t>{section++});
        });
        for (; section < aLint.sections.size(); ++section) writeSection(section);
    }
    if (aLint.untold != 0) {
        aProblems.writeUncounted(aLint.untoldLine());
        aProblems.count(aLint.untold);
    }
}

// A value a run stops at with a line of its own. A section left without
// criteria or a new title gets the run's outcome line alone at each pass, as
// "not found" does; but unlike it, it never renames a window whatever is
// open, so /CHECK counts it (see writeRuleProblems).
bool hasBadValue(const Rule& aRule) {
    switch (aRule.problem) {
        case Rule::Problem::noCriteria:
        case Rule::Problem::noNewTitle:
        case Rule::Problem::none:
            return false;
        default:
            return true;
    }
}

// A rule's problems: its section's lines', and a value a run stops at (a
// repeated section has the first one's, said there already). The run's own
// outcome line says the latter where it stands (aShown, in /CHECK): then it
// is only counted, and so is a rule that lacks criteria or a new title.
void writeRuleProblems(const Rule& aRule, const RuleFileLint& aLint, std::optional<std::size_t> aSection,
                       bool aShown, ProblemWriter& aProblems) {
    if (aSection) {
        for (const std::u16string& line : aLint.problemsOf(*aSection)) aProblems.write(line);
    }
    if (aSection && aLint.sections[*aSection].repeat) return;
    if (aShown) {
        if (aRule.problem != Rule::Problem::none) aProblems.count();
    } else if (hasBadValue(aRule)) {
        aProblems.write(problemLine(aRule, SectionNamed::yes));
    }
}

// A line for each key of aRule that names what the desktop's windows never
// have (the X11 instance and role, on Windows): such a criterion takes no
// window, and such an exclusion keeps none out.
std::vector<std::u16string> keysNoWindowHas(const Rule& aRule, const platform::Desktop& aDesktop) {
    std::vector<std::u16string> lines;
    if (aDesktop.hasInstanceAndRole()) return lines;
    for (const unitWindowFinder::TCriterion criterion :
         {unitWindowFinder::TCriterion::instanceName, unitWindowFinder::TCriterion::windowRole}) {
        const std::u16string start = u"** Section [" + displayText(aRule.section) + u"] names '";
        const std::u16string never = u"', which no window on Windows has (X11 alone has instance and role): ";
        if (!aRule.criteria.text(criterion).empty()) {
            lines.push_back(start + std::u16string(unitWindowFinder::keyOf(criterion)) + never + u"it takes no window");
        }
        if (!aRule.criteria.exclusion(criterion).empty()) {
            lines.push_back(start + unitWindowFinder::exclusionKeyOf(criterion) + never + u"it keeps no window out");
        }
    }
    return lines;
}

}  // namespace

int checkRuleFile(const std::filesystem::path& aRuleFile, RuleFileNaming aNaming,
                  const unitWindowFinder::TWindowFinder& aFinder, platform::Desktop& aDesktop,
                  platform::LineWriter& anOutput, const RuleFileReader& aRead) {
    anOutput.writeLine(u"Checking rule file " + displayText(platform::displayPath(aRuleFile)));
    // Read once: the rules and the lint both come from these bytes, so that
    // a save meanwhile cannot give the lines of one version and the problems
    // of another.
    RuleFileBytes file = readRuleFile(aRuleFile, aNaming, aRead);
    if (!file.bytes) {
        anOutput.writeLine(file.problem);
        return 1;
    }
    // The lint first, its text let go before the reader takes its own.
    const RuleFileLint lint = lintRuleFile(*file.bytes);
    std::unique_ptr<platform::IniFile> rules;
    try {
        rules = platform::iniFileFromBytes(std::move(*file.bytes));
    } catch (const std::system_error& anError) {
        // Only where the reader reads files alone (the profile service): the
        // bytes go to it as a private copy in the temporary folder.
        anOutput.writeLine(u"** Could not check " + displayText(platform::displayPath(aRuleFile)) +
                           u": the copy of it the reader reads could not be made in the temporary folder - " +
                           platform::errorText(anError));
        return 1;
    }
    ProblemWriter problems(anOutput);
    problems.write(lint.fileProblems);
    DryRunDesktop dryRun(aDesktop);
    WouldRenameWriter wouldRename(dryRun, aFinder, anOutput);
    // The section that took each window first, and the windows as the catalogue shows them.
    std::unordered_map<platform::WindowHandle, std::u16string> takenBy;
    std::unordered_map<platform::WindowHandle, const unitWindowFinder::TWindowRec*> catalogued;
    for (const unitWindowFinder::TWindowRec* window : aFinder.getWindows(unitWindowFinder::TWindowCriteria{})) {
        catalogued.emplace(window->currentHandle(), window);
    }
    walkSections(lint, *rules, problems, [&](const Rule& aRule, std::optional<std::size_t> aSection) {
        const RuleOutcome outcome = applyRule(aRule, aFinder, dryRun, wouldRename);
        // Rules apply in file order, so the later one's title is the one that
        // stays, in a run as in the keeper. Like a hidden window taken, it
        // comes of the windows open now: said, not counted.
        // A repeated section has the first one's keys: its own line says so.
        const bool repeated = aSection && lint.sections[*aSection].repeat;
        for (const RenamedWindow& renamed : repeated ? std::vector<RenamedWindow>{} : outcome.renamed) {
            const auto [first, isNew] = takenBy.try_emplace(renamed.handle, aRule.section);
            const auto window = catalogued.find(renamed.handle);
            if (isNew || window == catalogued.end()) continue;
            anOutput.writeLine(u"** Sections [" + displayText(first->second) + u"] and [" + displayText(aRule.section) +
                               u"] both take [" + displayText(window->second->exeName()) + u"] - " +
                               displayText(window->second->windowTitle()) + u" - {" +
                               displayText(window->second->windowClass()) + u"}: the later one's title '" +
                               displayText(renamed.written) + u"' stands");
            first->second = aRule.section;
        }
        writeRuleProblems(aRule, lint, aSection, true, problems);
        problems.write(keysNoWindowHas(aRule, aDesktop));
        for (const std::u16string& name : aRule.run.unsetVariables) {
            problems.write(u"** Section [" + displayText(aRule.section) + u"] names the environment variable '" +
                           displayText(name) + u"', which is not set: %env:" + displayText(name) +
                           u"% puts in nothing");
        }
        // What the windows open now make of a rule is no fault of the file:
        // said, and left out of the count, so that the status stays the
        // file's own (a save hook must not fail by what happens to be open).
        if (takesHiddenBesideShown(aRule, aFinder)) {
            anOutput.writeLine(u"** Section [" + displayText(aRule.section) +
                               u"] would rename a hidden window while shown windows match too - hidden=skip takes "
                               u"shown windows alone");
        }
    });
    const std::size_t count = problems.total();
    anOutput.writeLine(count == 0   ? std::u16string(u"-- No problem found")
                       : count == 1 ? std::u16string(u"-- 1 problem found")
                                    : u"-- " + platform::fromUtf8(std::to_string(count)) + u" problems found");
    return count == 0 ? 0 : 1;
}

void writeRuleFileProblems(const RuleFileLint& aLint, const platform::IniFile& aRules, platform::LineWriter& anOutput) {
    ProblemWriter problems(anOutput);
    problems.write(aLint.fileProblems);
    walkSections(aLint, aRules, problems, [&](const Rule& aRule, std::optional<std::size_t> aSection) {
        writeRuleProblems(aRule, aLint, aSection, false, problems);
    });
}

CheckedRuleFile readCheckedRuleFile(const std::filesystem::path& aRuleFile, const RuleFileReader& aRead) {
    CheckedRuleFile checked;
    RuleFileBytes file = readRuleFile(aRuleFile, RuleFileNaming::lookedFor, aRead);
    if (!file.bytes) {
        checked.file.problem = file.problem;
        checked.file.missing = file.missing;
        return checked;
    }
    checked.lint = lintRuleFile(*file.bytes);
    try {
        checked.file.rules = platform::iniFileFromBytes(std::move(*file.bytes));
    } catch (const std::system_error& anError) {
        checked.file.problem = u"** Could not read configuration file " +
                               displayText(platform::displayPath(aRuleFile)) +
                               u": the copy of it the reader reads could not be made in the temporary folder - " +
                               platform::errorText(anError);
    }
    return checked;
}

}  // namespace quelvane
