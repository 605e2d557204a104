#include "tool/main.h"

#include <cstdio>
#include <exception>
#include <memory>

#include "platform/desktop_selection.h"
#include "platform/executable_path.h"
#include "platform/line_writer.h"
#include "platform/standard_streams.h"
#include "platform/text_encoding.h"
#include "tool/display_text.h"
#include "tool/program.h"

namespace quelvane {
namespace {

// A message may quote texts from anywhere (DISPLAY, a path): shown as window texts are.
std::string shown(const std::exception& anError) {
    return platform::toUtf8(displayText(platform::fromUtf8(anError.what())));
}

}  // namespace

int runOnThisDesktop(const std::vector<std::u16string>& someArguments) {
    try {
        platform::StdoutLineWriter output(platform::occupyMissingStandardStreams());
        std::unique_ptr<platform::Desktop> desktop;
        const DesktopOpener openDesktop = [&desktop]() -> platform::Desktop& {
            desktop = platform::openDesktop();
            return *desktop;
        };
        return runProgram(programMode(someArguments), ExecutablePathSource(platform::executablePath), openDesktop,
                          output, KeeperLink{}, namedRuleFile(someArguments));
    } catch (const platform::DesktopUnavailable& anError) {
        // Only with /JSON: standard output stays one JSON document or nothing.
        std::fprintf(stderr, "** %s\n", shown(anError).c_str());
        return 1;
    } catch (const std::exception& anError) {
        // Standard output may be what failed: the report goes to standard error.
        std::fprintf(stderr, "quelvane: %s\n", shown(anError).c_str());
        return 1;
    }
}

}  // namespace quelvane
