// quelvane's entry point, shared by the platforms' main functions: the real
// desktop, standard output, the exit status.
#pragma once

#include <string>
#include <vector>

namespace quelvane {

// Runs the tool with the command-line arguments after the program's own
// name; returns the process's exit status.
int runOnThisDesktop(const std::vector<std::u16string>& someArguments);

}  // namespace quelvane
