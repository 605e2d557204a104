// Changes to one file, seen through inotify on the directory that holds it:
// editors often save by writing a new file and renaming it over the old one,
// which a watch on the file itself would not follow.
#pragma once

#include <filesystem>
#include <string>

#include "platform/posix/unique_fd.h"

namespace platform::posix {

class FileWatch {
public:
    // Throws std::system_error when the directory cannot be watched.
    explicit FileWatch(const std::filesystem::path& aFile);

    int descriptor() const noexcept { return fDescriptor.get(); }
    // Reads every pending notification; true when one may concern the file:
    // it was written, created, replaced, removed or had its attributes
    // changed, the directory itself went, or notifications were lost.
    bool takeTouched();

private:
    UniqueFd fDescriptor;
    std::string fName;
};

}  // namespace platform::posix
