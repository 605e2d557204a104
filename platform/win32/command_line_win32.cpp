#include "platform/command_line.h"

#include "platform/win32/wide_text.h"

namespace platform {

std::vector<std::u16string> commandLineArguments(int anArgumentCount, wchar_t** someArguments) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < anArgumentCount; ++i) arguments.push_back(win32::fromWide(someArguments[i]));
    return arguments;
}

std::filesystem::path argumentPath(std::u16string_view anArgument) {
    return std::filesystem::path(win32::toWide(anArgument));
}

}  // namespace platform
