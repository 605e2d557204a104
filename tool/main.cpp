// quelvane's entry point: the real desktop, standard output, the exit status.
#include <cstdio>
#include <exception>
#include <memory>
#include <string>
#include <vector>

#include "platform/command_line.h"
#include "platform/desktop_selection.h"
#include "platform/executable_path.h"
#include "platform/line_writer.h"
#include "platform/standard_streams.h"
#include "tool/program.h"

#ifndef _WIN32
#include <csignal>
#endif

namespace {

int runOnThisDesktop(const std::vector<std::u16string>& someArguments) {
    try {
        platform::StdoutLineWriter output(platform::occupyMissingStandardStreams());
        std::unique_ptr<platform::Desktop> desktop;
        const quelvane::DesktopOpener openDesktop = [&desktop]() -> platform::Desktop& {
            desktop = platform::openDesktop();
            return *desktop;
        };
        return quelvane::runProgram(someArguments, quelvane::ExecutablePathSource(platform::executablePath),
                                    openDesktop, output);
    } catch (const platform::DesktopUnavailable& anError) {
        // Only with /JSON: standard output stays one JSON document or nothing.
        std::fprintf(stderr, "** %s\n", anError.what());
        return 1;
    } catch (const std::exception& anError) {
        // Standard output may be what failed: the report goes to standard error.
        std::fprintf(stderr, "quelvane: %s\n", anError.what());
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) { return runOnThisDesktop(platform::commandLineArguments(argc, argv)); }
#else
int main(int argc, char** argv) {
    // A closed pipe must fail the write with EPIPE, not kill the process unseen.
    std::signal(SIGPIPE, SIG_IGN);
    return runOnThisDesktop(platform::commandLineArguments(argc, argv));
}
#endif
