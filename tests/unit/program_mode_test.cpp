// The command line read into a mode: the first argument, in any letter case.
#include "tool/program_mode.h"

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
    for (const ProgramMode mode : {ProgramMode::list, ProgramMode::json, ProgramMode::help, ProgramMode::unknown}) {
        EXPECT_FALSE(readsRuleFile(mode)) << static_cast<int>(mode);
    }
}

}  // namespace
}  // namespace quelvane
