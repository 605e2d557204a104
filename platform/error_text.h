#pragma once

#include <exception>
#include <string>
#include <system_error>

namespace platform {

// The operating system's own words for anError's code, e.g. "Permission denied".
std::u16string errorText(const std::system_error& anError);

// anError's what() as text. A system error's words come from errorText: what()
// carries them as the C++ runtime wrote them, which on Windows is the ANSI code
// page, not UTF-8. The rest of what() is the tool's own text, in UTF-8.
std::u16string exceptionText(const std::exception& anError);

}  // namespace platform
