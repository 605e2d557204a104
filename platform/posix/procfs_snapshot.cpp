#include "platform/posix/procfs_snapshot.h"

#include <unistd.h>

#include <fstream>
#include <string>

#include "platform/text_encoding.h"

namespace platform::posix {
namespace {

std::string exeFileName(ProcessId aProcessId) {
    const std::string directory = "/proc/" + std::to_string(aProcessId);
    char target[4096];
    const ssize_t length = readlink((directory + "/exe").c_str(), target, sizeof(target));
    if (length > 0 && static_cast<std::size_t>(length) < sizeof(target)) {
        std::string path(target, static_cast<std::size_t>(length));
        constexpr std::string_view kDeleted = " (deleted)";  // the executable was replaced while running
        if (path.ends_with(kDeleted)) path.resize(path.size() - kDeleted.size());
        return path.substr(path.rfind('/') + 1);
    }
    // Another user's process: its exe link cannot be read, but its name can.
    std::ifstream comm(directory + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

}  // namespace

std::u16string ProcfsSnapshot::exeNameOf(ProcessId aProcessId) const {
    if (aProcessId == 0) return {};
    const auto known = fKnown.find(aProcessId);
    if (known != fKnown.end()) return known->second;
    return fKnown.emplace(aProcessId, fromUtf8(exeFileName(aProcessId))).first->second;
}

}  // namespace platform::posix
