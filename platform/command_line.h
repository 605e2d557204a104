// The command line as the tool's UTF-16 texts.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// The arguments after the program's own name, from main's (UTF-8) or
// wmain's (UTF-16) argv.
#ifdef _WIN32
std::vector<std::u16string> commandLineArguments(int anArgumentCount, wchar_t** someArguments);
#else
std::vector<std::u16string> commandLineArguments(int anArgumentCount, char** someArguments);
#endif

// The file an argument names, as the system gave it: on POSIX the argument's
// own bytes, also where they are not UTF-8 (commandLineArguments keeps each
// byte that is not as a lone surrogate, U+DC80 to U+DCFF, which this turns
// back); on Windows its UTF-16 text.
std::filesystem::path argumentPath(std::u16string_view anArgument);

}  // namespace platform
