// How a process was started, as Linux's /proc shows it: its arguments and
// its start time.
#pragma once

#include <cstdint>
#include <filesystem>

#include "platform/desktop.h"

namespace platform::posix {

// The arguments of the process whose /proc directory is aProcessDirectory,
// joined by single spaces, or why they cannot be read.
ProcessCommandLine commandLineIn(const std::filesystem::path& aProcessDirectory);

// The process's start time in clock ticks since boot; 0 when unknown.
std::uint64_t startTimeIn(const std::filesystem::path& aProcessDirectory);

}  // namespace platform::posix
