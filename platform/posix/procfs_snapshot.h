// Processes as Linux's /proc shows them: the executable's file name of a
// process id, from /proc/PID/exe, else /proc/PID/comm.
#pragma once

#include <map>

#include "platform/desktop.h"

namespace platform::posix {

class ProcfsSnapshot final : public ProcessSnapshot {
public:
    std::u16string exeNameOf(ProcessId aProcessId) const override;

private:
    mutable std::map<ProcessId, std::u16string> fKnown;  // each process is read once
};

}  // namespace platform::posix
