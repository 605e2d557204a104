// Where the user's configuration directory lies, as the environment places it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// What places the user's own configuration directory: on Linux the
// environment variables of the XDG base directories, on Windows the user's
// roaming application data folder; nullopt when it is not set.
struct ConfigEnvironment {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
    std::optional<std::filesystem::path> appData;  // Windows alone
};

// This process's XDG_CONFIG_HOME and HOME on Linux; on Windows %APPDATA%
// (the known folder when the variable is unset or not absolute), where
// neither XDG variable counts.
ConfigEnvironment configEnvironmentOfThisProcess();

}  // namespace platform
