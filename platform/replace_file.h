// Writing a file whole, so that no reader ever sees half of it: the new bytes
// go to a temporary file beside it, which then takes its place in one rename.
// A reader has the old file or the new one, never a mix, and a failure on the
// way leaves the old one as it was.
#pragma once

#include <filesystem>
#include <functional>
#include <string_view>

namespace platform {

// Reads the new file, written whole but not yet in place, and says whether it
// may take the old one's place.
using ReplacementCheck = std::function<bool(const std::filesystem::path& aWritten)>;

// Puts someBytes in place of the file at aPath (made when missing), once
// aCheck, when given, has passed the new file: false leaves the old file as it
// was and returns false. A symbolic link stays a link: the file it points at
// is replaced. The file's permissions are kept (POSIX). Throws
// std::system_error with the system's reason; the file is then unchanged and
// no temporary file is left.
bool replaceFileWhole(const std::filesystem::path& aPath, std::string_view someBytes,
                      const ReplacementCheck& aCheck = {});

}  // namespace platform
