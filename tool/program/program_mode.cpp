#include "tool/program/program_mode.h"

#include <string_view>

#include "platform/command_line.h"
#include "tool/rules/display_text.h"
#include "window_catalogue/ascii_text.h"

namespace quelvane {
namespace {

// What an option takes after it.
enum class Takes {
    nothing,
    oneRuleFile,  // /CHECK [PATH]
    anyWords,     // /LIST: the words after it are ignored, as they always were
    anything,     // help: whoever asks for it gets it
    itsOwn,       // /RENAME: it reads its own (a window and a title, any text)
};

struct Option {
    std::u16string_view name;  // in upper case
    ProgramMode mode;
    Takes takes;
};

constexpr Option kOptions[] = {
    {u"/LIST", ProgramMode::list, Takes::anyWords},
    {u"/JSON", ProgramMode::json, Takes::nothing},
    {u"/WATCH", ProgramMode::watch, Takes::nothing},
    {u"/RELOAD", ProgramMode::reload, Takes::nothing},
    {u"/STOP", ProgramMode::stop, Takes::nothing},
    {u"/RESTORE", ProgramMode::restore, Takes::nothing},
    {u"/CHECK", ProgramMode::check, Takes::oneRuleFile},
    {u"/PICK", ProgramMode::pick, Takes::nothing},
    {u"/RENAME", ProgramMode::rename, Takes::itsOwn},
    {u"/?", ProgramMode::help, Takes::anything},
    {u"-H", ProgramMode::help, Takes::anything},
    {u"--HELP", ProgramMode::help, Takes::anything},
    {u"/VERSION", ProgramMode::version, Takes::nothing},
    {u"--VERSION", ProgramMode::version, Takes::nothing},
};

constexpr std::u16string_view kSeeHelp = u" - quelvane /? lists the options";

const Option* optionNamed(std::u16string_view anArgument) {
    const std::u16string upper = unitWindowFinder::asciiUpperCase(anArgument);
    for (const Option& known : kOptions) {
        if (upper == known.name) return &known;
    }
    return nullptr;
}

// An argument is the user's text: quoted and shown as window texts are.
std::u16string quotedArgument(std::u16string_view anArgument) { return u"'" + displayText(anArgument) + u"'"; }

std::u16string_view withoutDashesOrSlashes(std::u16string_view aName) {
    const std::size_t start = aName.find_first_not_of(u"-/");
    return start == std::u16string_view::npos ? std::u16string_view() : aName.substr(start);
}

// "--list", "-list" and "list" meant /LIST: the option it resembles, if any,
// in the form the help shows first (the table's first of its mode).
const Option* optionResembling(std::u16string_view anArgument) {
    const std::u16string bare = unitWindowFinder::asciiUpperCase(withoutDashesOrSlashes(anArgument));
    if (bare.empty()) return nullptr;
    for (const Option& known : kOptions) {
        if (withoutDashesOrSlashes(known.name) != bare) continue;
        for (const Option& first : kOptions) {
            if (first.mode == known.mode) return &first;
        }
    }
    return nullptr;
}

CommandLine refused(ProgramMode aNamed, std::u16string aLine) {
    return {ProgramMode::unknown, aNamed, std::nullopt, std::move(aLine) + std::u16string(kSeeHelp)};
}

std::u16string quotedArguments(std::vector<std::u16string>::const_iterator aFirst,
                          std::vector<std::u16string>::const_iterator anEnd) {
    std::u16string list;
    for (auto each = aFirst; each != anEnd; ++each) list += (list.empty() ? u"" : u" ") + quotedArgument(*each);
    return list;
}

}  // namespace

CommandLine readCommandLine(const std::vector<std::u16string>& someArguments) {
    if (someArguments.empty()) return {};
    const Option* option = optionNamed(someArguments.front());
    if (!option) {
        const Option* meant = optionResembling(someArguments.front());
        return refused(ProgramMode::unknown,
                       u"** Unknown option " + quotedArgument(someArguments.front()) +
                           (meant ? u" (the option is " + std::u16string(meant->name) + u")" : u""));
    }
    const auto rest = someArguments.begin() + 1;
    if (option->takes == Takes::anything || option->takes == Takes::itsOwn) {
        return {option->mode, option->mode, std::nullopt, {}};
    }
    // /LIST /CHECK asks for two runs at once: neither is dropped unseen.
    for (auto each = rest; each != someArguments.end(); ++each) {
        if (optionNamed(*each)) {
            return refused(option->mode, u"** Unknown option " + quotedArgument(*each) + u" after " +
                                             std::u16string(option->name) + u": one option at a time");
        }
    }
    switch (option->takes) {
        case Takes::nothing:
            if (rest != someArguments.end()) {
                return refused(option->mode, u"** " + std::u16string(option->name) + u" takes no argument, not " +
                                                 quotedArguments(rest, someArguments.end()));
            }
            return {option->mode, option->mode, std::nullopt, {}};
        case Takes::oneRuleFile:
            if (someArguments.size() > 2) {
                return refused(option->mode, u"** " + std::u16string(option->name) +
                                                 u" takes one rule file, not also " +
                                                 quotedArguments(rest + 1, someArguments.end()));
            }
            return {option->mode, option->mode,
                    rest == someArguments.end() ? std::nullopt : std::optional(platform::argumentPath(*rest)), {}};
        case Takes::anyWords:
        case Takes::anything:
        case Takes::itsOwn:
            break;
    }
    return {option->mode, option->mode, std::nullopt, {}};
}

ProgramMode programMode(const std::vector<std::u16string>& someArguments) {
    return readCommandLine(someArguments).mode;
}

std::optional<std::filesystem::path> namedRuleFile(const std::vector<std::u16string>& someArguments) {
    return readCommandLine(someArguments).ruleFile;
}

bool readsRuleFile(ProgramMode aMode) {
    return aMode == ProgramMode::rules || aMode == ProgramMode::watch || aMode == ProgramMode::check;
}

bool writesDataOnly(ProgramMode aMode) { return aMode == ProgramMode::json || aMode == ProgramMode::pick; }

}  // namespace quelvane
