// quelvane's entry point: the real desktop, standard output, the exit status.
#include <cstdio>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "platform/desktop_selection.h"
#include "platform/executable_path.h"
#include "platform/line_writer.h"
#include "platform/text_encoding.h"
#include "tool/program.h"

#ifdef _WIN32
#include "platform/win32/wide_text.h"
#else
#include <csignal>
#endif

namespace {

int runOnThisDesktop(const std::vector<std::u16string>& someArguments) {
    platform::StdoutLineWriter output;
    try {
        try {
            const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
            return quelvane::runProgram(someArguments, quelvane::ExecutablePathSource(platform::executablePath), *desktop,
                                        output);
        } catch (const platform::DesktopUnavailable& anError) {
            // No desktop is no empty desktop: say so, and fail.
            output.writeLine(u"** " + platform::fromUtf8(anError.what()));
            return 1;
        }
    } catch (const std::exception& anError) {
        // Standard output may be what failed: the report goes to standard error.
        std::fprintf(stderr, "quelvane: %s\n", anError.what());
        return 1;
    }
}

}  // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::win32::fromWide(argv[i]));
    return runOnThisDesktop(arguments);
}
#else
int main(int argc, char** argv) {
    // A closed pipe must fail the write with EPIPE, not kill the process unseen.
    std::signal(SIGPIPE, SIG_IGN);
    std::vector<std::u16string> arguments;
    for (int i = 1; i < argc; ++i) arguments.push_back(platform::fromUtf8(argv[i]));
    return runOnThisDesktop(arguments);
}
#endif
