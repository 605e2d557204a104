#include "tool/program/main.h"

#include <cerrno>
#include <cstdio>
#include <exception>
#include <filesystem>
#include <memory>
#include <optional>
#include <system_error>

#include "platform/desktop_selection.h"
#include "platform/executable_path.h"
#include "platform/line_writer.h"
#include "platform/rule_file_text.h"
#include "platform/standard_streams.h"
#include "platform/text_encoding.h"
#include "platform/title_prompt.h"
#include "platform/window_picker.h"
#include "tool/rules/display_text.h"
#include "tool/authoring/pick_window.h"
#include "tool/authoring/rename_window.h"
#include "tool/program/program.h"

namespace quelvane {
namespace {

// A message may quote texts from anywhere (DISPLAY, a path): shown as window texts are.
std::string shown(const std::exception& anError) {
    return platform::toUtf8(displayText(platform::fromUtf8(anError.what())));
}

// Progress and problems of a mode whose standard output is data (/PICK).
class StderrLineWriter final : public platform::LineWriter {
public:
    void writeLine(std::u16string_view aLine) override {
        const std::string line = platform::toUtf8(aLine) + "\n";
        if (std::fputs(line.c_str(), stderr) == EOF || std::fflush(stderr) != 0) {
            throw std::system_error(errno, std::generic_category(), "write to standard error");
        }
    }
};

// The rule file a run would read, when there is one: a picked section must
// not take a name it uses.
std::optional<std::filesystem::path> ruleFileInUse() {
    const ApplicationDirectory directory = findApplicationDirectory(ExecutablePathSource(platform::executablePath));
    if (!directory.path) return std::nullopt;
    const RuleFileLocation location = locateRuleFile(*directory.path);
    return location.found ? std::optional(location.path()) : std::nullopt;
}

int pickOnThisDesktop(platform::LineWriter& anOutput) {
    StderrLineWriter progress;
    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<platform::WindowPicker> picker;
    return runPick([&desktop]() -> platform::Desktop& {
                       desktop = platform::openDesktop();
                       return *desktop;
                   },
                   [&picker]() -> platform::WindowPicker& {
                       picker = platform::openWindowPicker();
                       return *picker;
                   },
                   ruleFileInUse(), platform::carriedByRuleFile, anOutput, progress);
}

// The rule file /RENAME writes; throws std::system_error when the
// executable's own directory cannot be known.
std::filesystem::path ruleFileForRename() {
    const std::filesystem::path executable = platform::executablePath();
    const RuleFileLocation location = locateRuleFile(executable.parent_path());
    return ruleFileToWrite(location.candidates, location.found);
}

int renameOnThisDesktop(const std::vector<std::u16string>& someArguments, platform::LineWriter& anOutput) {
    std::unique_ptr<platform::Desktop> desktop;
    std::unique_ptr<platform::WindowPicker> picker;
    return runRenameCommand(
        std::vector<std::u16string>(someArguments.begin() + 1, someArguments.end()),
        [&desktop]() -> platform::Desktop& {
            desktop = platform::openDesktop();
            return *desktop;
        },
        [&picker]() -> platform::WindowPicker& {
            picker = platform::openWindowPicker();
            return *picker;
        },
        [] { return platform::openUsersTitlePrompt(); }, ruleFileForRename, KeeperLink{}, anOutput);
}

}  // namespace

int runOnThisDesktop(const std::vector<std::u16string>& someArguments) {
    try {
        platform::StdoutLineWriter output(platform::occupyMissingStandardStreams());
        const CommandLine commandLine = readCommandLine(someArguments);
        // Standard output is the JSON document or the section alone, or nothing.
        if (commandLine.mode == ProgramMode::unknown && writesDataOnly(commandLine.named)) {
            StderrLineWriter errors;
            return refuseCommandLine(commandLine, errors);
        }
        if (commandLine.mode == ProgramMode::pick) return pickOnThisDesktop(output);
        if (commandLine.mode == ProgramMode::rename) return renameOnThisDesktop(someArguments, output);
        std::unique_ptr<platform::Desktop> desktop;
        const DesktopOpener openDesktop = [&desktop]() -> platform::Desktop& {
            desktop = platform::openDesktop();
            return *desktop;
        };
        StderrLineWriter notes;
        return runProgram(commandLine, ExecutablePathSource(platform::executablePath), openDesktop, output,
                          KeeperLink{}, &notes);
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
