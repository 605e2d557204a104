// quelvane copied into a directory of its own, where a rule file can lie
// beside it and any user can run it, and run against one X display.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"

namespace quelvane::x11test {

// Lets every user read aPath, and run or enter it, whatever the umask.
inline void openToEveryone(const std::filesystem::path& aPath) {
    using std::filesystem::perms;
    std::filesystem::permissions(aPath, perms::owner_all | perms::group_read | perms::group_exec | perms::others_read |
                                            perms::others_exec);
}

class ToolCopy {
public:
    explicit ToolCopy(std::string aDisplay) : fDisplay(std::move(aDisplay)), fExecutable(fDirectory.path() / "quelvane") {
        std::filesystem::copy_file(QUELVANE_BINARY, fExecutable);
        openToEveryone(fDirectory.path());
        openToEveryone(fExecutable);
    }

    // Runs the copy with someArguments; someLauncher (e.g. setpriv and its
    // options) comes first when given.
    testing::ChildResult run(const std::vector<std::string>& someArguments,
                             const std::vector<std::string>& someLauncher = {},
                             const testing::EnvironmentChanges& someChanges = {}) const {
        std::vector<std::string> command = someLauncher;
        command.push_back(fExecutable.string());
        command.insert(command.end(), someArguments.begin(), someArguments.end());
        testing::EnvironmentChanges changes = someChanges;
        changes.emplace("DISPLAY", fDisplay);
        return testing::runChild(command, changes);
    }

    void writeRules(const std::string& aText) const {
        using std::filesystem::perms;
        std::filesystem::permissions(fDirectory.write("quelvane.ini", aText),
                                     perms::owner_read | perms::owner_write | perms::group_read | perms::others_read);
    }

private:
    std::string fDisplay;
    testing::TempDirectory fDirectory;
    std::filesystem::path fExecutable;
};

// The lines of anOutput that begin with aPrefix, in order.
inline std::vector<std::string> linesStartingWith(const std::string& anOutput, const std::string& aPrefix) {
    std::vector<std::string> selected;
    std::size_t start = 0;
    while (start < anOutput.size()) {
        std::size_t end = anOutput.find('\n', start);
        if (end == std::string::npos) end = anOutput.size();
        if (anOutput.compare(start, aPrefix.size(), aPrefix) == 0 && end - start >= aPrefix.size()) {
            selected.push_back(anOutput.substr(start, end - start));
        }
        start = end + 1;
    }
    return selected;
}

}  // namespace quelvane::x11test
