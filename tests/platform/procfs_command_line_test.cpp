// How a process was started, from a directory laid out as /proc and from the
// real one.
#include "platform/posix/procfs_command_line.h"

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "platform/text_encoding.h"
#include "tests/support/temp_directory.h"

namespace platform::posix::procfs_command_line_test {
namespace {

using quelvane::testing::TempDirectory;

struct Case {
    const char* name;
    std::optional<std::string> cmdline;  // nullopt: no such file, as for a process that is gone
    ProcessCommandLine expected;
};

TEST(ProcfsCommandLine, JoinsTheArgumentsBySingleSpaces) {
    const std::string nul(1, '\0');
    const Case cases[] = {
        {"arguments", "xlogo" + nul + "-title" + nul + "Same" + nul + "-fg" + nul + "red" + nul,
         {u"xlogo -title Same -fg red", u""}},
        {"an argument with spaces kept as it is", "xterm" + nul + "-T" + nul + "a b" + nul, {u"xterm -T a b", u""}},
        {"rewritten without the last zero", "postgres: writer process   ", {u"postgres: writer process   ", u""}},
        // Zeros before the last are empty arguments, as the kernel gives them.
        {"trailing empty arguments", "printf" + nul + "%s|" + nul + nul + nul, {u"printf %s|  ", u""}},
        {"an empty argument between", "a" + nul + nul + "b" + nul, {u"a  b", u""}},
        {"UTF-8", "vim" + nul + "\xC3\xA9t\xC3\xA9.txt" + nul, {u"vim \u00E9t\u00E9.txt", u""}},
        {"not UTF-8", "vim" + nul + "\xFF" + nul, {u"vim \uFFFD", u""}},
        {"gone", std::nullopt, {u"", u"gone"}},
    };
    for (const Case& aCase : cases) {
        const TempDirectory process;
        if (aCase.cmdline) process.write("cmdline", *aCase.cmdline);
        EXPECT_EQ(commandLineIn(process.path()), aCase.expected) << aCase.name;
    }
}

// An ended process not yet reaped has an empty command line, as a kernel
// thread has: the state in stat tells which (and with no stat at all, the
// process has gone meanwhile).
TEST(ProcfsCommandLine, AZombieIsGoneAndAKernelThreadHasNone) {
    const TempDirectory process;
    process.write("cmdline", "");
    process.write("stat", "4242 (quelvane (x)) Z 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 0 0");
    EXPECT_EQ(commandLineIn(process.path()), (ProcessCommandLine{u"", u"gone"}));
    process.write("stat", "2 (kthreadd) S 0 0 0 0 -1 2129984 0 0 0 0 0 0 0 0 20 0 1 0 10 0 0");
    EXPECT_EQ(commandLineIn(process.path()), (ProcessCommandLine{u"", u""}));
    std::filesystem::remove(process.path() / "stat");
    EXPECT_EQ(commandLineIn(process.path()), (ProcessCommandLine{u"", u"gone"}));
}

// A real zombie: a child that ended and that nobody has reaped yet.
TEST(ProcfsCommandLine, ARealZombiesCommandLineIsGone) {
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) _exit(0);
    const std::filesystem::path directory = "/proc/" + std::to_string(child);
    // Until it has ended, bounded: the state turns Z once it has.
    siginfo_t info{};
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(child), &info, WEXITED | WNOWAIT), 0);
    EXPECT_EQ(commandLineIn(directory), (ProcessCommandLine{u"", u"gone"}));
    ASSERT_EQ(waitpid(child, nullptr, 0), child);
    EXPECT_EQ(commandLineIn(directory), (ProcessCommandLine{u"", u"gone"}));
}

TEST(ProcfsCommandLine, KeepsAtMostWhatWindowsWouldAndNeverHalfACharacter) {
    const TempDirectory process;
    // Megabytes of arguments: only the first units are read and kept.
    std::string arguments(3 * kLongestCommandLine, 'a');
    arguments += std::string(1 << 20, 'b');
    process.write("cmdline", arguments);
    EXPECT_EQ(commandLineIn(process.path()).text, std::u16string(kLongestCommandLine, u'a'));
    // A character beyond the basic plane across the limit is left out whole.
    process.write("cmdline", std::string(kLongestCommandLine - 1, 'a') + "\xF0\x9F\x98\x80" + "tail");
    EXPECT_EQ(commandLineIn(process.path()).text, std::u16string(kLongestCommandLine - 1, u'a'));
}

TEST(ProcfsCommandLine, StartTimeIsTheFieldAfterTheNameWhateverTheNameHolds) {
    const TempDirectory process;
    // The name is free text, parentheses and spaces included.
    process.write("stat", "4242 (a) b (c) d) S 1 4242 4242 0 -1 4194560 100 0 0 0 1 2 0 0 20 0 1 0 987654 1000 10");
    EXPECT_EQ(startTimeIn(process.path()), 987654u);
    process.write("stat", "4242 (cut");
    EXPECT_EQ(startTimeIn(process.path()), 0u);
    EXPECT_EQ(startTimeIn(process.path() / "gone"), 0u);
}

TEST(ProcfsCommandLine, ReadsThisProcesssOwn) {
    const std::filesystem::path self = "/proc/" + std::to_string(getpid());
    std::ifstream stream(self / "cmdline", std::ios::binary);
    std::string arguments((std::istreambuf_iterator<char>(stream)), std::istreambuf_iterator<char>());
    while (!arguments.empty() && arguments.back() == '\0') arguments.pop_back();
    for (char& byte : arguments) {
        if (byte == '\0') byte = ' ';
    }
    EXPECT_EQ(commandLineIn(self), (ProcessCommandLine{fromUtf8(arguments), u""}));
    EXPECT_NE(startTimeIn(self), 0u);
    EXPECT_EQ(startTimeIn(self), startTimeIn(self));
}

}  // namespace
}  // namespace platform::posix::procfs_command_line_test
