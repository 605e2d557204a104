// wmain on Windows: the arguments in UTF-16, as the system keeps them.
#include "platform/command_line.h"
#include "tool/program/main.h"

int wmain(int argc, wchar_t** argv) { return quelvane::runOnThisDesktop(platform::commandLineArguments(argc, argv)); }
