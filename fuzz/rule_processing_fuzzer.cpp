// Any bytes as the rule file of a run on a small desktop: every rule section
// gets its progress line and exactly one outcome, and a window is only ever
// given a title some rule asked for (with its placeholders filled from a
// catalogued window).
#include <cstdint>
#include <set>
#include <string_view>

#include "fuzz/require.h"
#include "platform/portable/ini_document.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/test_desktop.h"
#include "tool/rule_processing.h"
#include "tool/title_placeholders.h"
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
        if (unitWindowFinder::asciiUpperCase(section) == u"_DEFAULT") continue;
        const std::u16string newTitle = rules->readString(section, u"settitle", u"");
        for (std::int32_t i = 0; i < finder.count(); ++i) {
            const auto& record = finder.getItem(i);
            newTitles.insert(
                quelvane::expandTitle(newTitle, record.windowTitle(), record.exeName(), record.windowClass()));
        }
        require(output.lines().at(expectedLines) == u"Processing " + section);
        const std::u16string& outcome = output.lines().at(expectedLines + 1);
        require(outcome == u"-- Success" || outcome.starts_with(u"** "));
        expectedLines += 2;
    }
    require(output.lines().size() == expectedLines);
    for (const platform::WindowHandle window : windows) {
        const std::u16string& title = desktop.window(window).spec.title;
        require(title == u"Untitled - Notepad" || title == u"" || title == u"T" || newTitles.count(title) != 0);
    }
    return 0;
}
