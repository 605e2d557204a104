// Processes as Linux's /proc shows them: the executable's file name of a
// process id, read on first ask and remembered for the snapshot's life.
#pragma once

#include <filesystem>
#include <map>
#include <string>

#include "platform/desktop.h"

namespace platform::posix {

class ProcfsSnapshot final : public ProcessSnapshot {
public:
    // aProcRoot is where proc is mounted; tests give a directory laid out like it.
    explicit ProcfsSnapshot(std::filesystem::path aProcRoot = "/proc") : fProcRoot(std::move(aProcRoot)) {}

    std::u16string exeNameOf(ProcessId aProcessId) const override;

private:
    std::filesystem::path fProcRoot;
    mutable std::map<ProcessId, std::u16string> fKnown;  // each process is read once
};

// The executable's file name of the process whose /proc directory is
// aProcessDirectory, as bytes; empty when it cannot be known.
std::string exeFileNameIn(const std::filesystem::path& aProcessDirectory);

}  // namespace platform::posix
