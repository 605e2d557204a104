// The command line read into a mode: the first argument, in any letter case.
#include "tool/program/program_mode.h"

#include <gtest/gtest.h>

namespace quelvane {
namespace {

TEST(ProgramMode, TheFirstArgumentNamesIt) {
    struct Case {
        std::vector<std::u16string> arguments;
        ProgramMode mode;
    };
    const Case cases[] = {
        {{}, ProgramMode::rules},
        {{u"/LIST"}, ProgramMode::list},
        {{u"/list", u"/WATCH"}, ProgramMode::list},
        {{u"/Json"}, ProgramMode::json},
        {{u"/watch"}, ProgramMode::watch},
        {{u"/Pick"}, ProgramMode::pick},
        {{u"/WATCH", u"extra"}, ProgramMode::watch},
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
        {{u"/check", u"a b.ini", u"more"}, std::filesystem::path(u"a b.ini")},
        {{u"/WATCH", u"other.ini"}, std::nullopt},
        {{u"/LIST", u"other.ini"}, std::nullopt},
        {{}, std::nullopt},
    };
    for (const Case& c : cases) EXPECT_EQ(namedRuleFile(c.arguments), c.ruleFile) << "case " << (&c - cases);
}

}  // namespace
}  // namespace quelvane
