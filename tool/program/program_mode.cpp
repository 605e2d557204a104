#include "tool/program/program_mode.h"

#include <string_view>

#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

struct Option {
    std::u16string_view name;  // in upper case
    ProgramMode mode;
};

constexpr Option kOptions[] = {
    {u"/LIST", ProgramMode::list}, {u"/JSON", ProgramMode::json}, {u"/WATCH", ProgramMode::watch},
    {u"/RELOAD", ProgramMode::reload}, {u"/STOP", ProgramMode::stop}, {u"/RESTORE", ProgramMode::restore},
    {u"/CHECK", ProgramMode::check},
    {u"/PICK", ProgramMode::pick},
    {u"/RENAME", ProgramMode::rename},
    {u"/?", ProgramMode::help},    {u"-H", ProgramMode::help},    {u"--HELP", ProgramMode::help},
};

}  // namespace

ProgramMode programMode(const std::vector<std::u16string>& someArguments) {
    if (someArguments.empty()) return ProgramMode::rules;
    const std::u16string option = unitWindowFinder::asciiUpperCase(someArguments.front());
    for (const Option& known : kOptions) {
        if (option == known.name) return known.mode;
    }
    return ProgramMode::unknown;
}

std::optional<std::filesystem::path> namedRuleFile(const std::vector<std::u16string>& someArguments) {
    if (someArguments.size() < 2 || programMode(someArguments) != ProgramMode::check) return std::nullopt;
    return std::filesystem::path(someArguments[1]);
}

bool readsRuleFile(ProgramMode aMode) {
    return aMode == ProgramMode::rules || aMode == ProgramMode::watch || aMode == ProgramMode::check;
}

}  // namespace quelvane
