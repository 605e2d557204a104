#pragma once

#include <string>
#include <system_error>

namespace platform {

// The operating system's own words for anError's code, e.g. "Permission denied".
std::u16string errorText(const std::system_error& anError);

}  // namespace platform
