#include "platform/config_environment.h"

namespace platform {

ConfigEnvironment configEnvironmentOfThisProcess() { return {}; }

}  // namespace platform
