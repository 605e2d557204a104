#include "platform/run_identity.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/text_encoding.h"

namespace platform {

std::u16string hostNameOfThisMachine() {
    char name[256] = {};
    if (gethostname(name, sizeof(name) - 1) != 0) return {};
    return fromUtf8(name);
}

std::u16string userNameOfThisProcess() {
    // The account, not $USER: a variable anyone may set says nothing of who runs.
    const long suggested = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(suggested > 0 ? static_cast<std::size_t>(suggested) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(geteuid(), &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) return {};
    return fromUtf8(found->pw_name);
}

std::optional<std::u16string> environmentVariableOfThisProcess(std::u16string_view aName) {
    const std::string name = toUtf8(aName);
    // A name with "=" or a zero byte names no variable.
    if (name.empty() || name.find_first_of(std::string_view("=\0", 2)) != std::string::npos) return std::nullopt;
    const char* value = std::getenv(name.c_str());
    if (value == nullptr) return std::nullopt;
    return fromUtf8(value);
}

}  // namespace platform
