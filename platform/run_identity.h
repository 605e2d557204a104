// What this process runs as, for titles that say where they are: the
// machine's host name, the user's name and the process's environment.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace platform {

// This machine's host name; empty when it cannot be read.
std::u16string hostNameOfThisMachine();

// The name of the user this process runs as; empty when it cannot be read.
std::u16string userNameOfThisProcess();

// The value of this process's environment variable aName (Windows: any
// letter case); nullopt when it is not set.
std::optional<std::u16string> environmentVariableOfThisProcess(std::u16string_view aName);

}  // namespace platform
