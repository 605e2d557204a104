#include "tool/program.h"

#include <optional>
#include <system_error>

#include "platform/text_encoding.h"
#include "tool/display_text.h"
#include "tool/help.h"
#include "tool/rule_file.h"
#include "tool/rule_file_location.h"
#include "tool/rule_processing.h"
#include "tool/watch_mode.h"
#include "tool/window_list_json.h"
#include "window_catalogue/ascii_text.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {
namespace {

using unitWindowFinder::TWindowFinder;

void writeWindowList(const TWindowFinder& aFinder, platform::LineWriter& anOutput) {
    anOutput.writeLine(u"Window List (Entries => [EXE] - TITLE - {CLASS})");
    for (std::int32_t i = 0; i < aFinder.count(); ++i) {
        const unitWindowFinder::TWindowRec& record = aFinder.getItem(i);
        // The texts are the windows' own: shown escaped, one line per window.
        anOutput.writeLine(unitWindowFinder::formatPlaceholders(
            u"[%s] - %s - {%s}",
            {displayText(record.exeName()), displayText(record.windowTitle()), displayText(record.windowClass())}));
    }
}

// "/JSON" in any case: the document alone on standard output.
bool wantsJson(const std::vector<std::u16string>& someArguments) {
    return !someArguments.empty() && unitWindowFinder::asciiUpperCase(someArguments.front()) == u"/JSON";
}

}  // namespace

int runProgram(const std::vector<std::u16string>& someArguments, const ExecutablePathSource& anExecutablePath,
               const DesktopOpener& anOpenDesktop, platform::LineWriter& anOutput) {
    // The JSON document is all a script reads: no banner, no progress.
    const bool json = wantsJson(someArguments);
    if (!json) anOutput.writeLine(kBanner);
    if (asksForHelp(someArguments)) {
        writeHelp(anExecutablePath, anOutput);
        return 0;
    }
    if (!json) anOutput.writeLine(u"Finding windows...");
    try {
        platform::Desktop& desktop = anOpenDesktop();
        const std::u16string option =
            someArguments.empty() ? u"" : unitWindowFinder::asciiUpperCase(someArguments.front());
        const bool usesRules = someArguments.empty() || option == u"/WATCH";
        // The executable's path serves only to find the rule file: only the
        // modes with rules ask for it.
        std::optional<std::filesystem::path> directory;
        std::u16string noDirectory;
        if (usesRules) {
            try {
                directory = anExecutablePath().parent_path();
            } catch (const std::system_error& anError) {
                // what() names where the path was looked for, e.g. /proc/self/exe.
                noDirectory = u"** Could not find the application directory - " + platform::fromUtf8(anError.what());
            }
        }
        // Listening starts before the catalogue is read, so that no change
        // between the two goes unseen.
        std::unique_ptr<platform::DesktopWatch> watch;
        if (option == u"/WATCH" && directory) watch = desktop.watch(locateRuleFile(*directory).candidates);
        TWindowFinder finder(desktop);
        finder.loadWindowList();

        if (usesRules && !directory) {
            anOutput.writeLine(noDirectory);
        } else if (someArguments.empty()) {
            processRules(*directory, finder, desktop, anOutput);
        } else if (json) {
            anOutput.writeUtf8(windowListJson(finder));
        } else if (option == u"/LIST") {
            writeWindowList(finder, anOutput);
        } else if (watch) {
            return runWatch(*directory, finder, desktop, *watch, anOutput);
        } else {
            anOutput.writeLine(u"Unknown option - Use /list to get a list of windows");
        }
    } catch (const platform::DesktopUnavailable& anError) {
        // Standard output stays one JSON document or nothing: the caller
        // reports this on standard error.
        if (json) throw;
        // No desktop is no empty desktop: say so, and fail.
        anOutput.writeLine(u"** " + platform::fromUtf8(anError.what()));
        return 1;
    }
    return 0;
}

}  // namespace quelvane
