// The command line read once: what the run is to do, or what in it was not
// understood.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

// A run's mode, named by its first argument in any letter case.
enum class ProgramMode {
    rules,    // no argument: apply the rule file's rules once
    list,     // /LIST
    json,     // /JSON
    watch,    // /WATCH
    reload,   // /RELOAD: the running keeper reads its rule file again
    stop,     // /STOP: the running keeper ends
    restore,  // /RESTORE: every window showing a title the tool wrote gets its own back
    check,    // /CHECK [PATH]: what a run would do, renaming nothing, and what is wrong in the rule file
    pick,     // /PICK: a rule section for the window the user clicks
    rename,   // /RENAME [/ACTIVE | /WINDOW HANDLE] [TITLE]: a window renamed, and kept so by its section
    help,     // /?, -h, --help
    version,  // /VERSION, --version: the banner alone
    unknown,  // a command line that is not understood
};

struct CommandLine {
    ProgramMode mode = ProgramMode::rules;
    // The mode the first argument names, also when the rest refuses it:
    // a mode whose standard output is data keeps its refusal off it.
    ProgramMode named = ProgramMode::rules;
    std::optional<std::filesystem::path> ruleFile;  // /CHECK's PATH
    // With mode unknown: the "** " line that names what was not understood
    // and points at the help.
    std::u16string notUnderstood;
};

// The first argument names the mode. /LIST ignores the words after it, help
// takes anything after it, /CHECK one rule file, every other mode nothing;
// a second option that names a mode is never ignored.
CommandLine readCommandLine(const std::vector<std::u16string>& someArguments);

ProgramMode programMode(const std::vector<std::u16string>& someArguments);

// The rule file /CHECK is given (its second argument); nullopt for the one a
// run would use, and in every other mode.
std::optional<std::filesystem::path> namedRuleFile(const std::vector<std::u16string>& someArguments);

// Whether the mode applies the rule file, and so needs to find it.
bool readsRuleFile(ProgramMode aMode);

// Whether the mode's standard output is data for a program to read (the
// JSON document, the picked section): its problems go to standard error.
bool writesDataOnly(ProgramMode aMode);

}  // namespace quelvane
