// The command line as the tool's UTF-16 texts.
#pragma once

#include <string>
#include <vector>

namespace platform {

// The arguments after the program's own name, from main's (UTF-8) or
// wmain's (UTF-16) argv.
#ifdef _WIN32
std::vector<std::u16string> commandLineArguments(int anArgumentCount, wchar_t** someArguments);
#else
std::vector<std::u16string> commandLineArguments(int anArgumentCount, char** someArguments);
#endif

}  // namespace platform
