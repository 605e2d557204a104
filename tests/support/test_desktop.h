// An in-memory desktop with a short way to add a window of a named executable.
#pragma once

#include <map>
#include <string>

#include "platform/memory/memory_desktop.h"

namespace quelvane::testing {

class TestDesktop : public platform::memory::MemoryDesktop {
public:
    // A window owned by a process of anExeName (one process per name; an empty
    // name gives a process the snapshot does not know).
    platform::WindowHandle add(const std::u16string& anExeName, std::u16string aTitle, std::u16string aClass,
                               platform::memory::WindowKind aKind = {}) {
        return addWindow({std::move(aTitle), std::move(aClass), processOf(anExeName), aKind});
    }

    platform::ProcessId processOf(const std::u16string& anExeName) {
        if (anExeName.empty()) return 999999;  // a process that is not in the snapshot
        const auto found = fProcessIds.find(anExeName);
        if (found != fProcessIds.end()) return found->second;
        const platform::ProcessId id = fNextProcessId;
        fNextProcessId += 4;
        fProcessIds.emplace(anExeName, id);
        addProcess(id, anExeName);
        return id;
    }

private:
    std::map<std::u16string, platform::ProcessId> fProcessIds;
    platform::ProcessId fNextProcessId = 1000;
};

}  // namespace quelvane::testing
