// The command line read into a mode: the first argument, in any letter case.
#include "tool/program/program_mode.h"

#include <gtest/gtest.h>

namespace quelvane::program_mode_test {
namespace {

TEST(ProgramMode, TheFirstArgumentNamesIt) {
    struct Case {
        std::vector<std::u16string> arguments;
        ProgramMode mode;
    };
    const Case cases[] = {
        {{}, ProgramMode::rules},
        {{u"/LIST"}, ProgramMode::list},
        {{u"/list", u"extra", u"words"}, ProgramMode::list},
        {{u"/list", u"/WATCH"}, ProgramMode::unknown},
        {{u"/Json"}, ProgramMode::json},
        {{u"/watch"}, ProgramMode::watch},
        {{u"/Pick"}, ProgramMode::pick},
        {{u"/WATCH", u"extra"}, ProgramMode::unknown},
        {{u"/Version"}, ProgramMode::version},
        {{u"--version"}, ProgramMode::version},
        {{u""}, ProgramMode::unknown},
        {{u"list"}, ProgramMode::unknown},
        {{u"/l\u0131st"}, ProgramMode::unknown},  // dotless i is not an ASCII letter
        {{u"/x", u"/list"}, ProgramMode::unknown},
        {{u"/watchx"}, ProgramMode::unknown},
        {{u"/CHECK"}, ProgramMode::check},
        {{u"/check", u"other.ini"}, ProgramMode::check},
        {{u"/checks"}, ProgramMode::unknown},
    };
    for (const Case& c : cases) EXPECT_EQ(programMode(c.arguments), c.mode) << "case " << (&c - cases);
}

TEST(ProgramMode, HelpIsAskedForByTheFirstArgumentOnly) {
    const std::vector<std::u16string> asking[] = {
        {u"/?"}, {u"-h"}, {u"-H"}, {u"--help"}, {u"--HELP"}, {u"--Help"}, {u"/?", u"/LIST"},
    };
    for (const auto& arguments : asking) EXPECT_EQ(programMode(arguments), ProgramMode::help) << (&arguments - asking);
    const std::vector<std::u16string> notAsking[] = {
        {},        {u"/LIST"}, {u"?"},     {u"/h"},          {u"/help"}, {u"-help"},
        {u"-?"},   {u"/??"},   {u"--help="}, {u" /?"},       {u""},      {u"/LIST", u"/?"},
    };
    for (const auto& arguments : notAsking) {
        EXPECT_NE(programMode(arguments), ProgramMode::help) << (&arguments - notAsking);
    }
}

TEST(ProgramMode, OnlyTheModesWithRulesReadTheRuleFile) {
    EXPECT_TRUE(readsRuleFile(ProgramMode::rules));
    EXPECT_TRUE(readsRuleFile(ProgramMode::watch));
    EXPECT_TRUE(readsRuleFile(ProgramMode::check));
    for (const ProgramMode mode : {ProgramMode::list, ProgramMode::json, ProgramMode::help, ProgramMode::unknown}) {
        EXPECT_FALSE(readsRuleFile(mode)) << static_cast<int>(mode);
    }
}

// Only /CHECK reads a second argument: the rule file to check.
TEST(ProgramMode, CheckNamesItsRuleFileByItsSecondArgument) {
    struct Case {
        std::vector<std::u16string> arguments;
        std::optional<std::filesystem::path> ruleFile;
    };
    const Case cases[] = {
        {{u"/CHECK"}, std::nullopt},
        {{u"/Check", u"rules/other.ini"}, std::filesystem::path(u"rules/other.ini")},
        {{u"/check", u"a b.ini", u"more"}, std::nullopt},  // refused
        {{u"/WATCH", u"other.ini"}, std::nullopt},
        {{u"/LIST", u"other.ini"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(namedRuleFile(c.arguments), c.ruleFile) << "case " << (&c - cases);
}

// What the run is told when its command line is not understood: the line
// names the argument and points at the help.
TEST(ProgramMode, ACommandLineNotUnderstoodIsNamed) {
    struct Case {
        std::vector<std::u16string> arguments;
        ProgramMode named;
        std::u16string line;
    };
    const std::u16string help = u" - quelvane /? lists the options";
    const Case cases[] = {
        // An unknown first argument, and the option it resembles.
        {{u"/WACTH"}, ProgramMode::unknown, u"** Unknown option '/WACTH'"},
        {{u"--list"}, ProgramMode::unknown, u"** Unknown option '--list' (the option is /LIST)"},
        {{u"-list"}, ProgramMode::unknown, u"** Unknown option '-list' (the option is /LIST)"},
        {{u"list"}, ProgramMode::unknown, u"** Unknown option 'list' (the option is /LIST)"},
        {{u"check", u"a.ini"}, ProgramMode::unknown, u"** Unknown option 'check' (the option is /CHECK)"},
        {{u"help"}, ProgramMode::unknown, u"** Unknown option 'help' (the option is /?)"},
        {{u"-version"}, ProgramMode::unknown, u"** Unknown option '-version' (the option is /VERSION)"},
        {{u""}, ProgramMode::unknown, u"** Unknown option ''"},
        {{u"--"}, ProgramMode::unknown, u"** Unknown option '--'"},
        {{u"/x", u"/list"}, ProgramMode::unknown, u"** Unknown option '/x'"},
        // The user's text cannot break the line.
        {{u"/LIST\n-- Success"}, ProgramMode::unknown, u"** Unknown option '/LIST\\n-- Success'"},
        // A second mode is never dropped, whatever the first.
        {{u"/LIST", u"/CHECK"}, ProgramMode::list, u"** Unknown option '/CHECK' after /LIST: one option at a time"},
        {{u"/list", u"words", u"/json"}, ProgramMode::list,
         u"** Unknown option '/json' after /LIST: one option at a time"},
        {{u"/CHECK", u"/WATCH"}, ProgramMode::check,
         u"** Unknown option '/WATCH' after /CHECK: one option at a time"},
        {{u"/JSON", u"--version"}, ProgramMode::json,
         u"** Unknown option '--version' after /JSON: one option at a time"},
        // Arguments a mode does not take.
        {{u"/WATCH", u"extra"}, ProgramMode::watch, u"** /WATCH takes no argument, not 'extra'"},
        {{u"/restore", u"all", u"now"}, ProgramMode::restore, u"** /RESTORE takes no argument, not 'all' 'now'"},
        {{u"/Pick", u"x"}, ProgramMode::pick, u"** /PICK takes no argument, not 'x'"},
        {{u"/JSON", u"x"}, ProgramMode::json, u"** /JSON takes no argument, not 'x'"},
        {{u"/STOP", u""}, ProgramMode::stop, u"** /STOP takes no argument, not ''"},
        {{u"/RELOAD", u"now"}, ProgramMode::reload, u"** /RELOAD takes no argument, not 'now'"},
        {{u"/VERSION", u"1"}, ProgramMode::version, u"** /VERSION takes no argument, not '1'"},
        {{u"/CHECK", u"a.ini", u"b.ini"}, ProgramMode::check, u"** /CHECK takes one rule file, not also 'b.ini'"},
    };
    for (const Case& c : cases) {
        const CommandLine commandLine = readCommandLine(c.arguments);
        EXPECT_EQ(commandLine.mode, ProgramMode::unknown) << "case " << (&c - cases);
        EXPECT_EQ(commandLine.named, c.named) << "case " << (&c - cases);
        EXPECT_EQ(commandLine.notUnderstood, c.line + help) << "case " << (&c - cases);
        EXPECT_EQ(commandLine.ruleFile, std::nullopt) << "case " << (&c - cases);
    }
}

TEST(ProgramMode, ACommandLineUnderstoodHasNothingToSay) {
    const std::vector<std::u16string> understood[] = {
        {},        {u"/LIST"},  {u"/list", u"extra", u"words"}, {u"/CHECK"}, {u"/check", u"a.ini"},
        {u"/?"},   {u"/?", u"/LIST", u"more"}, {u"--help", u"x"}, {u"/version"}, {u"/WATCH"},
    };
    for (const auto& arguments : understood) {
        const CommandLine commandLine = readCommandLine(arguments);
        EXPECT_NE(commandLine.mode, ProgramMode::unknown) << (&arguments - understood);
        EXPECT_EQ(commandLine.named, commandLine.mode) << (&arguments - understood);
        EXPECT_EQ(commandLine.notUnderstood, u"") << (&arguments - understood);
    }
}

TEST(ProgramMode, OnlyTheJsonDocumentAndThePickedSectionAreDataAlone) {
    for (int each = 0; each <= static_cast<int>(ProgramMode::unknown); ++each) {
        const auto mode = static_cast<ProgramMode>(each);
        EXPECT_EQ(writesDataOnly(mode), mode == ProgramMode::json || mode == ProgramMode::pick) << each;
    }
}

}  // namespace
}  // namespace quelvane::program_mode_test
