// The executable's name from a directory laid out as /proc, and from the real one.
#include "platform/posix/procfs_snapshot.h"

#include <unistd.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>

#include "tests/support/temp_directory.h"

namespace platform::posix::procfs_snapshot_test {
namespace {

using quelvane::testing::TempDirectory;

struct FakeProcess {
    std::optional<std::string> exeTarget;  // nullopt: the link cannot be read, as for another user's process
    std::optional<std::string> comm;       // as the kernel shows it, with its newline
    std::optional<std::string> cmdline;    // the arguments, each ended by a zero byte
    std::string expected;
};

TEST(ProcfsSnapshot, NamesTheExecutableOnlyWhenItIsSure) {
    const std::string longPath = "/opt/tools/xwin-with-a-very-long-executable-name";
    const std::string nul(1, '\0');
    const FakeProcess cases[] = {
        // The exe link decides when it can be read, whatever comm says.
        {"/usr/bin/xterm", "renamed\n", "xterm" + nul, "xterm"},
        {"/opt/app/replaced-while-running (deleted)", "replaced-while-\n", "", "replaced-while-running"},
        // Without it, comm cut to 15 bytes vouches for the first argument it begins.
        {std::nullopt, "xwin-with-a-ver\n", longPath + nul + "-geometry" + nul + "80x24" + nul,
         "xwin-with-a-very-long-executable-name"},
        {std::nullopt, "xwin-with-a-ver\n", "xwin-with-a-very-long-executable-name" + nul,
         "xwin-with-a-very-long-executable-name"},
        {std::nullopt, "fifteen-bytes-x\n", "/bin/fifteen-bytes-x" + nul, "fifteen-bytes-x"},
        {std::nullopt, "xterm\n", "/usr/bin/xterm" + nul + "-T" + nul, "xterm"},
        // A comm that is not the argument's name, or not its beginning: unknown.
        {std::nullopt, "renamed\n", longPath + nul, ""},
        {std::nullopt, "xwin-with-a-ver\n", "/opt/tools/other-program" + nul, ""},
        {std::nullopt, "xwin-with-a-ver\n", "/opt/xwin-with-a-ver/other" + nul, ""},
        // A comm shorter than 15 bytes was not cut: it must be the whole name.
        {std::nullopt, "sh\n", "/usr/local/bin/shell-of-mine" + nul, ""},
        {std::nullopt, "bash\n", "-bash" + nul, ""},
        // Nothing to compare with.
        {std::nullopt, "kworker/0:1\n", "", ""},
        {std::nullopt, "\n", "anything" + nul, ""},
        {std::nullopt, std::nullopt, "/usr/bin/xterm" + nul, ""},
        {std::nullopt, "xterm\n", std::nullopt, ""},
        {std::nullopt, "xterm\n", "/usr/bin/" + nul, ""},
        // A first argument longer than any path is not read to its end.
        {std::nullopt, "aaaaaaaaaaaaaaa\n", std::string(5000, 'a'), ""},
        {std::nullopt, "aaaaaaaaaaaaaaa\n", std::string(4000, 'a') + nul, std::string(4000, 'a')},
    };
    const TempDirectory proc;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const FakeProcess& c = cases[i];
        const std::filesystem::path directory = proc.path() / std::to_string(100 + i);
        std::filesystem::create_directory(directory);
        if (c.exeTarget) std::filesystem::create_symlink(*c.exeTarget, directory / "exe");
        if (c.comm) proc.write(std::to_string(100 + i) + "/comm", *c.comm);
        if (c.cmdline) proc.write(std::to_string(100 + i) + "/cmdline", *c.cmdline);
        EXPECT_EQ(exeFileNameIn(directory), c.expected) << "case " << i;
    }
    const ProcfsSnapshot snapshot(proc.path());
    EXPECT_EQ(snapshot.exeNameOf(100), u"xterm");
    EXPECT_EQ(snapshot.exeNameOf(102), u"xwin-with-a-very-long-executable-name");
    EXPECT_EQ(snapshot.exeNameOf(106), u"");
    EXPECT_EQ(snapshot.exeNameOf(99999), u"");  // no such process
    EXPECT_EQ(snapshot.exeNameOf(0), u"");
}

TEST(ProcfsSnapshot, ReadsThisProcessFromTheRealProc) {
    const ProcfsSnapshot snapshot;
    EXPECT_EQ(snapshot.exeNameOf(static_cast<ProcessId>(getpid())), u"platform_tests");
}

}  // namespace
}  // namespace platform::posix::procfs_snapshot_test
