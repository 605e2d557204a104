#include "tool/program.h"

#include "platform/executable_path.h"
#include "tool/rule_processing.h"
#include "tool/watch_mode.h"
#include "window_catalogue/ascii_text.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using unitWindowFinder::TWindowFinder;

void writeWindowList(const TWindowFinder& aFinder, platform::LineWriter& anOutput) {
    anOutput.writeLine(u"Window List (Entries => [EXE] - TITLE - {CLASS})");
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const unitWindowFinder::TWindowRec& record = aFinder.getItem(i);
        anOutput.writeLine(unitWindowFinder::formatPlaceholders(
            u"[%s] - %s - {%s}", {record.exeName(), record.windowTitle(), record.windowClass()}));
    }
}

}  // namespace

std::u16string applicationDirectory(std::u16string_view anExecutablePath) {
    std::size_t end = anExecutablePath.size();
    while (end > 0 && !platform::isPathDelimiter(anExecutablePath[end - 1])) --end;
    return std::u16string(anExecutablePath.substr(0, end));
}

int runProgram(const std::vector<std::u16string>& someArguments, std::u16string_view anExecutablePath,
               platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    anOutput.writeLine(kBanner);
    anOutput.writeLine(u"Finding windows...");
    const std::u16string directory = applicationDirectory(anExecutablePath);
    const std::u16string option = someArguments.empty() ? u"" : unitWindowFinder::asciiUpperCase(someArguments.front());
    // Listening starts before the catalogue is read, so that no change
    // between the two goes unseen.
    std::unique_ptr<platform::DesktopWatch> watch;
    if (option == u"/WATCH") watch = aDesktop.watch(ruleFilePath(directory));
    TWindowFinder finder(aDesktop);
    finder.loadWindowList();

    if (!someArguments.empty()) {
        if (option == u"/LIST") {
            writeWindowList(finder, anOutput);
        } else if (watch) {
            return runWatch(ruleFilePath(directory), finder, aDesktop, *watch, anOutput);
        } else {
            anOutput.writeLine(u"Unknown option - Use /list to get a list of windows");
        }
    } else {
        processRules(directory, finder, aDesktop, anOutput);
    }
    return 0;
}

}  // namespace quelvane
