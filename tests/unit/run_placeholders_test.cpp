// %host%, %user% and %env:NAME%: what a title says of the run, read once per
// read of the rule file, after the window's own placeholders and the named
// groups; an unset variable puts in nothing, and /CHECK names it.
#include "tool/rules/run_placeholders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <map>
#include <string>

#include "platform/run_identity.h"
#include "platform/text_encoding.h"
#include "tests/support/watch_mode_fixture.h"
#include "tool/rules/title_placeholders.h"

namespace quelvane::run_placeholders_test {
namespace {

using namespace std::chrono_literals;
using testing::Lines;

// A run of host "build-7", user "ana", with HOME and an empty EMPTY set.
RunFacts someRun(int* someLookups = nullptr) {
    return RunFacts{u"build-7", u"ana", [someLookups](std::u16string_view aName) -> std::optional<std::u16string> {
                        if (someLookups != nullptr) ++*someLookups;
                        static const std::map<std::u16string, std::u16string> kSet{{u"HOME", u"/home/ana"},
                                                                                   {u"EMPTY", u""}};
                        const auto found = kSet.find(std::u16string(aName));
                        if (found == kSet.end()) return std::nullopt;
                        return found->second;
                    }};
}

TEST(RunPlaceholders, ExpandOnceAndNeverAgain) {
    struct Case {
        std::u16string_view pattern, expected;
        std::vector<std::u16string> unset{};
    };
    const Case cases[] = {
        {u"%title% @%host%", u"Mail @build-7"},
        {u"%USER%@%Host%", u"ana@build-7"},
        {u"[%env:HOME%]", u"[/home/ana]"},
        {u"[%ENV:HOME%]", u"[/home/ana]"},
        // The name is the variable's as written: on Linux HOME and home differ.
        {u"[%env:home%][%env:NOPE%][%env:NOPE%]", u"[][][]", {u"home", u"NOPE"}},
        {u"[%env:EMPTY%]", u"[]"},
        // No name, or no closing "%": no placeholder; what is put in is not read again.
        {u"%env:% and %env:HOME", u"%env:% and %env:HOME"},
        {u"%env:QV_PERCENT%", u"%title%"},
        {u"%hosts% %user", u"%hosts% %user"},
        // A line break in a variable is a space in the title, as in every placeholder.
        {u"<%env:QV_LINES%>", u"<a b>"},
    };
    for (const Case& c : cases) {
        RunFacts run = someRun();
        const auto base = run.environment;
        run.environment = [base](std::u16string_view aName) -> std::optional<std::u16string> {
            if (aName == u"QV_PERCENT") return u"%title%";
            if (aName == u"QV_LINES") return u"a\r\nb\x1B";
            return base(aName);
        };
        const RunValues values = runValuesOf(c.pattern, run);
        TitleFacts facts{u"Mail", u"mail.exe", u"Mail"};
        facts.run = &values;
        EXPECT_EQ(expandTitle(c.pattern, facts), c.expected) << platform::toUtf8(c.pattern);
        EXPECT_EQ(values.unsetVariables, c.unset) << platform::toUtf8(c.pattern);
    }
}

TEST(RunPlaceholders, EachVariableIsLookedUpOncePerRead) {
    int lookups = 0;
    const RunValues values = runValuesOf(u"%env:HOME% %env:HOME% %env:NOPE% %env:NOPE%", someRun(&lookups));
    EXPECT_EQ(lookups, 2);
}

TEST(RunPlaceholders, ANamedGroupOfTheSameNameComesFirst) {
    const RunValues values = runValuesOf(u"%host%", someRun());
    const unitWindowFinder::TNamedGroups groups{{u"host", u"from the title"}};
    TitleFacts facts{u"t", u"e", u"c"};
    facts.groups = &groups;
    facts.run = &values;
    EXPECT_EQ(expandTitle(u"%host%", facts), u"from the title");
}

#ifdef _WIN32
// Set as wide text: the narrow form takes the bytes in the ANSI code page.
int setVariable(const char* aName, const char* aValue) {
    const std::u16string name = platform::fromUtf8(aName);
    const std::u16string value = platform::fromUtf8(aValue);
    return _wputenv_s(std::wstring(name.begin(), name.end()).c_str(), std::wstring(value.begin(), value.end()).c_str());
}
#else
int setVariable(const char* aName, const char* aValue) { return setenv(aName, aValue, 1); }
#endif

// A plain run and /CHECK on the in-memory desktop, with this process's own
// host, user and environment.
struct RunPlaceholderRun : ::testing::Test, testing::WatchRun {
    RunPlaceholderRun() { EXPECT_EQ(setVariable("QV_TEST_SITE", "Lab 3"), 0); }
};

TEST_F(RunPlaceholderRun, ARunPutsInThisProcesssHostUserAndEnvironment) {
    const platform::WindowHandle mail = desktop.add(u"mail.exe", u"Inbox", u"Mail");
    writeRules("[Mail]\nexe=mail.exe\nsettitle=%title% on %host% as %user% [%env:QV_TEST_SITE%] [%env:QV_NOT_SET_ANYWHERE%]\n");
    testing::RecordingLineWriter ran;
    ASSERT_EQ(runProgram({}, (directory.path() / "quelvane").u16string(), desktop, ran), 0);
    ASSERT_FALSE(platform::hostNameOfThisMachine().empty());
    ASSERT_FALSE(platform::userNameOfThisProcess().empty());
    EXPECT_EQ(titleOf(mail), u"Inbox on " + platform::hostNameOfThisMachine() + u" as " +
                                 platform::userNameOfThisProcess() + u" [Lab 3] []");

    testing::RecordingLineWriter check;
    EXPECT_EQ(runProgram({u"/CHECK"}, (directory.path() / "quelvane").u16string(), desktop, check), 1);
    const Lines& lines = check.lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2],
              u"** Section [Mail] names the environment variable 'QV_NOT_SET_ANYWHERE', which is not set: "
              u"%env:QV_NOT_SET_ANYWHERE% puts in nothing");
    EXPECT_EQ(lines.back(), u"-- 1 problem found");
}

// The keeper reads them at each read of the rule file, not at each title.
TEST_F(RunPlaceholderRun, TheKeeperReadsThemAtEachReadOfTheRuleFile) {
    const platform::WindowHandle mail = desktop.add(u"mail.exe", u"Inbox", u"Mail");
    writeRules("[Mail]\nexe=mail.exe\nsettitle=%env:QV_TEST_SITE%\n");
    desktop.at(1s, [&] {
        EXPECT_EQ(setVariable("QV_TEST_SITE", "Lab 4"), 0);
        desktop.setTitleByApp(mail, u"Inbox (1)");
    });
    expectTitleAt(1500ms, mail, u"Lab 3");
    desktop.at(2s, [&] { saveRules("; saved again\n[Mail]\nexe=mail.exe\nsettitle=%env:QV_TEST_SITE%\n"); });
    expectTitleAt(2500ms, mail, u"Lab 4");
    watch();
    EXPECT_EQ(keptTitleOf(mail), u"Lab 4");
}

}  // namespace
}  // namespace quelvane::run_placeholders_test
