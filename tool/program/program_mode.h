// The command line read once: what the run is to do.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace quelvane {

// A run's mode, named by its first argument in any letter case; the arguments
// after it are not read, but for /CHECK's rule file.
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
    unknown,  // any other first argument
};

ProgramMode programMode(const std::vector<std::u16string>& someArguments);

// The rule file /CHECK is given (its second argument); nullopt for the one a
// run would use, and in every other mode.
std::optional<std::filesystem::path> namedRuleFile(const std::vector<std::u16string>& someArguments);

// Whether the mode applies the rule file, and so needs to find it.
bool readsRuleFile(ProgramMode aMode);

}  // namespace quelvane
