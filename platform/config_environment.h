// Where the user's configuration directory lies, as the environment places it.
#pragma once

#include <optional>
#include <string>

namespace platform {

// The environment variables of the XDG base directories that place the
// user's configuration directory; nullopt when a variable is not set.
struct ConfigEnvironment {
    std::optional<std::string> xdgConfigHome;
    std::optional<std::string> home;
};

// This process's XDG_CONFIG_HOME and HOME. Empty on Windows, where a tool's
// settings are kept beside its executable and neither variable counts.
ConfigEnvironment configEnvironmentOfThisProcess();

}  // namespace platform
