// Changes to the files a rule file may be, seen through inotify on the
// directories that hold them: editors often save by writing a new file and
// renaming it over the old one, which a watch on the file itself would not
// follow. A directory that does not exist yet (~/.config/quelvane before the
// user makes it) is waited for on its nearest existing parent.
#pragma once

#include <filesystem>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/posix/unique_fd.h"

namespace platform::posix {

class FileWatch {
public:
    // Throws std::system_error when the first file's directory cannot be
    // watched; the others are watched as far as they can be.
    explicit FileWatch(const std::vector<std::filesystem::path>& someFiles);

    int descriptor() const noexcept { return fDescriptor.get(); }
    // Reads every pending notification; true when one may concern a file:
    // it was written, created, replaced, removed or had its attributes
    // changed, a directory on the way to it appeared or went, or
    // notifications were lost.
    bool takeTouched();

private:
    struct Target {
        std::filesystem::path directory;
        std::string name;
        bool watched = false;  // its directory itself, not a parent
    };
    // Watches every target's directory that exists now, and the nearest
    // existing parent of every one that does not.
    void arm(bool aFirstMustWork);

    UniqueFd fDescriptor;
    std::vector<Target> fTargets;
    std::unordered_map<int, std::vector<std::size_t>> fDirectoryOf;  // watch -> the targets in that directory
};

}  // namespace platform::posix
