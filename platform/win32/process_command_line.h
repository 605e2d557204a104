// How another process was started, read from outside it: the system's own
// query where it has one (Windows 8.1 and later), else the command line kept
// in the process's parameters block, read from its memory.
#pragma once

#include <windows.h>

#include <cstdint>
#include <optional>

#include "platform/desktop.h"

namespace platform::win32 {

// The command line by NtQueryInformationProcess(ProcessCommandLineInformation);
// nullopt when the system has no such query or it fails.
std::optional<std::u16string> commandLineByQuery(HANDLE aProcess);

// The command line in the process parameters of the process's PEB, read with
// ReadProcessMemory (aProcess needs PROCESS_VM_READ); nullopt when it cannot
// be read.
std::optional<std::u16string> commandLineFromProcessMemory(HANDLE aProcess);

// The first way that answers, in the order above. aQuery is the first way:
// tests pass one that fails, to show the second is taken.
using CommandLineQuery = std::optional<std::u16string> (*)(HANDLE);
ProcessCommandLine readCommandLine(DWORD aProcessId, CommandLineQuery aQuery = commandLineByQuery);

// When the process was created (FILETIME units); 0 when unknown.
std::uint64_t processCreationTime(DWORD aProcessId);

}  // namespace platform::win32
