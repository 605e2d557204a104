// Any bytes as the rule file of a run on a small desktop: every rule section
// gets its progress line and one outcome (one per matching window for a rule
// of every window), and a window is only ever given a title some rule asked
// for (with its placeholders filled from a window a rule may take).
#include <algorithm>
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz/require.h"
#include "platform/portable/ini_document.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/test_desktop.h"
#include "tool/rules/rule.h"
#include "tool/rules/rule_processing.h"
#include "tool/rules/title_placeholders.h"
#include "window_catalogue/ascii_text.h"
#include "window_catalogue/window_finder.h"

using quelvane::fuzzing::require;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* someData, std::size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(someData), aSize);
    quelvane::testing::TestDesktop desktop;
    const std::vector<platform::WindowHandle> windows = {
        desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad"),
        desktop.add(u"a.exe", u"", u"Frame"),
        desktop.add(u"a.exe", u"T", u"Frame"),
        desktop.add(u"b.exe", u"T", u"Frame"),
        desktop.add(u"b.exe", u"Twin", u"Frame"),
        desktop.add(u"b.exe", u"Twin", u"Frame"),
    };
    desktop.refuseTitleChanges(windows[3], 5);
    unitWindowFinder::TWindowFinder finder(desktop);
    finder.loadWindowList();
    const auto rules = platform::portable::parseIniFile(bytes);
    quelvane::testing::RecordingLineWriter output;
    quelvane::processRuleFile(*rules, finder, desktop, output);

    std::set<std::u16string> newTitles;
    std::size_t expectedLines = 0;
    for (const std::u16string& section : rules->sectionNames()) {
        const std::optional<quelvane::Rule> rule = quelvane::readRule(*rules, section);
        if (!rule) continue;  // the defaults section
        // A rule of every window may take twins too, and numbers its windows
        // 1, 2, ...; any other takes one catalogued window, number 1.
        const bool every = rule->windows == quelvane::Rule::Windows::all;
        std::vector<const unitWindowFinder::TWindowRec*> candidates = finder.getWindows({});
        if (!every) {
            candidates.clear();
            for (std::int32_t i = 0; i < finder.count(); ++i) candidates.push_back(&finder.getItem(i));
        }
        const std::uint32_t numbers = every ? static_cast<std::uint32_t>(windows.size()) : 1;
        for (const unitWindowFinder::TWindowRec* record : candidates) {
            for (std::uint32_t number = 1; number <= numbers; ++number) {
                // Named groups of regular expressions and the command line too.
                newTitles.insert(quelvane::makeTitle(
                    quelvane::TitleRecipe(rule->newTitle, rule->criteria, finder.commandLines(), &rule->run),
                    finder.textsOf(*record), number));
            }
        }
        require(output.lines().at(expectedLines) == quelvane::processingLine(section));
        std::size_t outcomes = 1;
        if (rule->problem == quelvane::Rule::Problem::none && every) {
            outcomes = std::max<std::size_t>(1, finder.getWindows(rule->criteria).size());
        }
        for (std::size_t i = 1; i <= outcomes; ++i) {
            const std::u16string& outcome = output.lines().at(expectedLines + i);
            require(outcome == u"-- Success" || outcome.starts_with(u"** "));
        }
        expectedLines += 1 + outcomes;
    }
    require(output.lines().size() == expectedLines);
    for (const platform::WindowHandle window : windows) {
        const std::u16string& title = desktop.window(window).spec.title;
        require(title == u"Untitled - Notepad" || title == u"" || title == u"T" || title == u"Twin" ||
                newTitles.count(title) != 0);
    }
    return 0;
}
