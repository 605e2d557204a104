#include "tool/program.h"

#include <system_error>

#include "platform/text_encoding.h"
#include "tool/rule_processing.h"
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

int runProgram(const std::vector<std::u16string>& someArguments, const ExecutablePathSource& anExecutablePath,
               platform::Desktop& aDesktop, platform::LineWriter& anOutput) {
    anOutput.writeLine(kBanner);
    anOutput.writeLine(u"Finding windows...");
    TWindowFinder finder(aDesktop);
    finder.loadWindowList();

    if (!someArguments.empty()) {
        if (unitWindowFinder::asciiUpperCase(someArguments.front()) == u"/LIST") {
            writeWindowList(finder, anOutput);
        } else {
            anOutput.writeLine(u"Unknown option - Use /list to get a list of windows");
        }
    } else {
        std::filesystem::path executable;
        try {
            executable = anExecutablePath();
        } catch (const std::system_error& anError) {
            // what() names where the path was looked for, e.g. /proc/self/exe.
            anOutput.writeLine(u"** Could not find the application directory - " + platform::fromUtf8(anError.what()));
            return 0;
        }
        processRules(executable.parent_path(), finder, aDesktop, anOutput);
    }
    return 0;
}

}  // namespace quelvane
