#include "platform/config_environment.h"

#include <cstdlib>

namespace platform {
namespace {

std::optional<std::string> environmentVariable(const char* aName) {
    const char* value = std::getenv(aName);
    if (value == nullptr) return std::nullopt;
    return std::string(value);
}

}  // namespace

ConfigEnvironment configEnvironmentOfThisProcess() {
    return {environmentVariable("XDG_CONFIG_HOME"), environmentVariable("HOME"), std::nullopt};
}

}  // namespace platform
