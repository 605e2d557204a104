// Following a symbolic link to the file it names, so that a file written whole
// replaces the file the link points at and the link stays a link.
#pragma once

#include <filesystem>
#include <optional>

namespace platform {

// The file aPath names once every link on the way is followed (relative
// targets taken from the link's own folder); aPath itself when it is no link
// or cannot be read as one. None when the links go round in a loop or run
// past the hops any system allows, for the caller to report in its own terms.
std::optional<std::filesystem::path> followLinks(const std::filesystem::path& aPath);

}  // namespace platform
