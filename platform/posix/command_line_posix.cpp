#include "platform/command_line.h"

#include "platform/text_encoding.h"

namespace platform {

std::vector<std::u16string> commandLineArguments(int anArgumentCount, char** someArguments) {
    std::vector<std::u16string> arguments;
    for (int i = 1; i < anArgumentCount; ++i) arguments.push_back(fromUtf8(someArguments[i]));
    return arguments;
}

}  // namespace platform
