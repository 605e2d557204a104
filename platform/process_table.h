// A process snapshot held as a table of process ids to executable names.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/desktop.h"

namespace platform {

class ProcessTable final : public ProcessSnapshot {
public:
    explicit ProcessTable(std::unordered_map<ProcessId, std::u16string> someExeNames)
        : fExeNames(std::move(someExeNames)) {}

    std::u16string exeNameOf(ProcessId aProcessId) const override {
        const auto found = fExeNames.find(aProcessId);
        return found == fExeNames.end() ? std::u16string() : found->second;
    }

private:
    std::unordered_map<ProcessId, std::u16string> fExeNames;
};

}  // namespace platform
