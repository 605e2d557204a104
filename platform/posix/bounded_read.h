// Reading a small file that another process's state is shown in (/proc):
// at most a given number of bytes, whatever the file's length.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>

namespace platform::posix {

struct BoundedRead {
    std::string bytes;
    int error = 0;  // errno when the file could not be opened or read
};

// At most aLimit bytes of aFile.
BoundedRead readAtMost(const std::filesystem::path& aFile, std::size_t aLimit);

}  // namespace platform::posix
