// The real quelvane binary with odd things where its rule file should be: a
// FIFO, devices, huge and sparse files, a path that is not UTF-8, one that may
// not be followed, and no /proc to find itself through.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::rule_file_end_to_end_test {
namespace {

using testing::ChildResult;

// Built on the first call and kept until the process exits, so every test here runs against the
// same X server. Windows of one test are on the display that the next one uses, so each client
// stays local to its test.
XvfbServer& server() {
    static XvfbServer instance;
    return instance;
}

const std::string kNoRuleFile = "** No configuration file (quelvane.ini) found in application directory";
const std::string kTooLarge = "Larger than 64 MiB, the most a rule file may hold";

// The lines after the banner and "Finding windows...".
std::vector<std::string> outcome(const ChildResult& aResult) {
    std::vector<std::string> lines = testing::splitLines(aResult.output);
    // EXPECT and not ASSERT, because ASSERT needs a function that returns void. The early return
    // below is what keeps lines[1] and begin() + 2 within range when the tool printed too little.
    EXPECT_GE(lines.size(), 2u) << aResult.output << aResult.errors;
    if (lines.size() < 2) return lines;
    EXPECT_EQ(lines[1], "Finding windows...");
    return std::vector<std::string>(lines.begin() + 2, lines.end());
}

// aPath is the path as the tool prints it, which for a name that is not UTF-8 differs from the
// path on disk. A caller with such a name passes the converted form.
std::string unreadable(const std::filesystem::path& aPath, const std::string& aReason) {
    return "** Could not read configuration file " + aPath.string() + " - " + aReason;
}

// LeakSanitizer, when built in, fails a process without /proc at its exit
// (it reads its options and the threads to check there).
#ifdef __SANITIZE_ADDRESS__
constexpr bool kExitStatusIsTheTools = false;
#else
constexpr bool kExitStatusIsTheTools = true;
#endif

// A failed ASSERT leaves only this function, and the calling test goes on. Opening a FIFO to read
// normally blocks until a writer comes, so a tool that simply opened its rule file would hang here
// instead of reporting it.
void makeFifo(const std::filesystem::path& aPath) { ASSERT_EQ(mkfifo(aPath.c_str(), 0600), 0); }

TEST(RuleFileEndToEnd, OnlyARegularFileWithinTheLimitIsRead) {
    using Path = const std::filesystem::path&;
    struct Case {
        const char* what;
        // Puts the odd thing at the path it is given, where nothing may exist yet: mkfifo and
        // create_symlink both fail on a name that is taken.
        std::function<void(Path)> make;
        std::string reason;  // empty: there is no rule file
    };
    // resize_file needs an existing file, hence the empty ofstream first; the grown files are
    // sparse and take next to no disk space. 2ull << 30 is 2147483648, one more than a signed
    // 32-bit integer holds. The link to itself has a bare file name as its target, which resolves
    // in the link's own directory and so finds the link again.
    const Case cases[] = {
        {"a FIFO nobody writes to", makeFifo, "Not a regular file"},
        {"a link to /dev/zero", [](Path aPath) { std::filesystem::create_symlink("/dev/zero", aPath); },
         "Not a regular file"},
        {"a link to /dev/urandom", [](Path aPath) { std::filesystem::create_symlink("/dev/urandom", aPath); },
         "Not a regular file"},
        {"a 2 GB sparse file", [](Path aPath) { std::ofstream(aPath).close(); std::filesystem::resize_file(aPath, 2ull << 30); },
         kTooLarge},
        {"one byte beyond the limit",
         [](Path aPath) { std::ofstream(aPath).close(); std::filesystem::resize_file(aPath, platform::kIniFileSizeLimit + 1); },
         kTooLarge},
        {"a link that leads to itself", [](Path aPath) { std::filesystem::create_symlink(aPath.filename(), aPath); },
         "Too many levels of symbolic links"},
        {"a directory", [](Path aPath) { std::filesystem::create_directory(aPath); }, ""},
        {"a link that leads nowhere", [](Path aPath) { std::filesystem::create_symlink("absent.ini", aPath); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new copy for each case, so that nothing from the case before is at the rule file's
        // path.
        const ToolCopy tool(server().display());
        c.make(tool.ruleFile());
        const ChildResult result = tool.run({});
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        // The whole list is compared, so a further line of output fails the case too.
        EXPECT_EQ(outcome(result), std::vector<std::string>{c.reason.empty() ? kNoRuleFile
                                                                               : unreadable(tool.ruleFile(), c.reason)});
    }
}

TEST(RuleFileEndToEnd, AFileRightAtTheLimitIsRead) {
    // Declared before the run and alive until the test ends: the rule needs an open window to
    // match.
    const TestClient client(server().display(), {"title=QvAtTheLimit\tclass=QvClass"});
    const ToolCopy tool(server().display());
    tool.writeRules("[Limit]\ntitle=QvAtTheLimit\nsettitle=QvRead\n");
    // Grown after the rules are written, so they stay at the front. Together with the case one
    // byte beyond the limit this fixes the boundary: a size equal to kIniFileSizeLimit is read,
    // one more is refused.
    std::filesystem::resize_file(tool.ruleFile(), platform::kIniFileSizeLimit);  // the rest NUL bytes
    const ChildResult result = tool.run({});
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(outcome(result), (std::vector<std::string>{"Processing Limit", "-- Success"}));
}

TEST(RuleFileEndToEnd, ADirectoryNameThatIsNotUtf8IsUsedAsTheSystemGaveIt) {
    const TestClient client(server().display(), {"title=QvCafe\tclass=QvClass"});
    // In UTF-8 the byte E9 opens a sequence of three bytes; here nothing follows it, so the name
    // is invalid.
    const ToolCopy tool(server().display(), "caf\xE9");
    tool.writeRules("[Cafe]\ntitle=QvCafe\nsettitle=QvRenamed\n");
    const ChildResult renamed = tool.run({});
    EXPECT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_EQ(outcome(renamed), (std::vector<std::string>{"Processing Cafe", "-- Success"}));
    // xprop prints a string property within quotes, so they are part of the expected value.
    EXPECT_EQ(xpropValue(server().display(), client.window(0), "_NET_WM_NAME"), "\"QvRenamed\"");

    // Only what is shown is converted: the byte that is not UTF-8 shows as U+FFFD.
    std::filesystem::remove(tool.ruleFile());
    // A FIFO makes the tool print the path of its rule file, which a successful run does not.
    makeFifo(tool.ruleFile());
    const std::filesystem::path shown = tool.directory().parent_path() / "caf\xEF\xBF\xBD" / "quelvane.ini";
    EXPECT_EQ(outcome(tool.run({})), std::vector<std::string>{unreadable(shown, "Not a regular file")});
}

// /CHECK PATH checks the file of those bytes, not one whose name reads the
// same once the bytes that are not UTF-8 are replaced.
TEST(RuleFileEndToEnd, CheckTakesAPathThatIsNotUtf8AsItsBytes) {
    const TestClient client(server().display(), {"title=QvBytes\tclass=QvClass"});
    const ToolCopy tool(server().display());
    // FF and FE never occur in UTF-8, so each is replaced by itself and the name shows two U+FFFD.
    // A hex escape takes in every hex digit after it: the "n" of "name" ends this one, a letter
    // from a to f would not.
    const std::filesystem::path named = tool.directory() / "bad\xFF\xFEname.ini";
    // This file really exists, so a tool that opened the converted name would find it and print
    // "Processing Lookalike".
    const std::filesystem::path lookalike = tool.directory() / "bad\xEF\xBF\xBD\xEF\xBF\xBDname.ini";
    std::ofstream(named) << "[Named]\ntitle=QvBytes\nsettitle=QvNamed\n";
    std::ofstream(lookalike) << "[Lookalike]\ntitle=QvBytes\nsettitle=QvLookalike\n";
    const ChildResult check = tool.run({"/CHECK", named.string()});
    EXPECT_EQ(check.exitStatus, 0) << check.errors;
    const std::vector<std::string> lines = outcome(check);
    // ASSERT, because the checks below index up to lines[3].
    ASSERT_EQ(lines.size(), 4u) << check.output;
    EXPECT_EQ(lines[0], "Checking rule file " + lookalike.string()) << "shown with U+FFFD";
    EXPECT_EQ(lines[1], "Processing Named");
    EXPECT_TRUE(lines[2].starts_with("-- Would rename [x11_test_client] - QvBytes - {QvClass} to 'QvNamed'"))
        << lines[2];
    EXPECT_EQ(lines[3], "-- No problem found");
}

// /CHECK PATH names the path it cannot read and the system's reason, with
// exit status 1: not the run's "no rule file here".
TEST(RuleFileEndToEnd, CheckNamesAPathItCannotReadAndWhy) {
    const ToolCopy tool(server().display());
    const testing::TempDirectory place;
    place.write("secret.ini", "[Rule]\ntitle=x\nsettitle=y\n");
    std::filesystem::permissions(place.path() / "secret.ini", std::filesystem::perms::owner_read,
                                 std::filesystem::perm_options::replace);
    openToEveryone(place.path());
    // Root passes every permission check: the unreadable case runs as nobody.
    const std::vector<std::string> asNobody{"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
    struct Case {
        std::filesystem::path path;
        std::string reason;
        std::vector<std::string> wrapper;
    };
    // A directory named to /CHECK is an error with a reason, while one in the rule file's place
    // counts as no rule file.
    const Case cases[] = {
        {place.path() / "missing.ini", "No such file or directory", {}},
        {place.path(), "Is a directory", {}},
        {place.path() / "secret.ini", "Permission denied", geteuid() == 0 ? asNobody : std::vector<std::string>{}},
    };
    // Without root the tool runs as the file's owner, whom owner_read would let in, so that bit
    // has to go as well.
    if (geteuid() != 0) {
        std::filesystem::permissions(place.path() / "secret.ini", std::filesystem::perms::none,
                                     std::filesystem::perm_options::replace);
    }
    for (const Case& each : cases) {
        SCOPED_TRACE(each.path);
        const ChildResult check = tool.run({"/CHECK", each.path.string()}, each.wrapper);
        EXPECT_EQ(check.exitStatus, 1) << check.errors;
        EXPECT_EQ(outcome(check), (std::vector<std::string>{"Checking rule file " + each.path.string(),
                                                            unreadable(each.path, each.reason)}));
    }
}

TEST(RuleFileEndToEnd, ALinkToAFileThatMayNotBeReachedIsUnreadableNotMissing) {
    const testing::TempDirectory locked;
    locked.write("real.ini", "[Rule]\ntitle=x\nsettitle=y\n");
    const ToolCopy tool(server().display());
    // The link itself can be found; only following it fails. That must not be taken for the link
    // that leads nowhere, which counts as no rule file.
    std::filesystem::create_symlink(locked.path() / "real.ini", tool.ruleFile());
    // Root passes every permission check: then the tool runs as nobody, who
    // may not enter a directory only its owner may.
    std::vector<std::string> wrapper;
    if (geteuid() == 0) {
        wrapper = {"setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"};
        std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    } else {
        std::filesystem::permissions(locked.path(), std::filesystem::perms::none, std::filesystem::perm_options::replace);
    }
    const ChildResult result = tool.run({}, wrapper);
    // Given back before the checks, since an owner without root can neither list nor empty a
    // directory of mode 0.
    std::filesystem::permissions(locked.path(), std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
    EXPECT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_EQ(outcome(result), std::vector<std::string>{unreadable(tool.ruleFile(), "Permission denied")});
}

// With sh -c the first word after the script becomes $0 and the rest $@, so for "/list" the exec
// runs the tool with that one argument. The && keeps the tool from running if the mount failed,
// and private propagation keeps the mount out of the system's own /proc.
TEST(RuleFileEndToEnd, WithoutProcTheListWorksAndRuleModeSaysWhatIsMissing) {
    // A mount namespace of its own, with an empty file system over /proc.
    const std::vector<std::string> withoutProc{"unshare", "--mount", "--propagation", "private", "sh", "-c",
                                               "mount -t tmpfs none /proc && exec \"$0\" \"$@\""};
    // Tried with a harmless command first, so that a lack of privilege skips the test and does not
    // fail it.
    if (testing::runChild({"unshare", "--mount", "true"}).exitStatus != 0) {
        GTEST_SKIP() << "this user may not make a mount namespace";
    }
    const TestClient client(server().display(), {"title=QvNoProc\tclass=QvClass"});
    const ToolCopy tool(server().display());
    // The rule matches the client's window, so the unchanged title at the end shows that it was
    // not applied.
    tool.writeRules("[Rule]\ntitle=QvNoProc\nsettitle=never\n");

    const ChildResult listed = tool.run({"/list"}, withoutProc);
    if (kExitStatusIsTheTools) {
        EXPECT_EQ(listed.exitStatus, 0) << listed.errors;
    }
    const std::vector<std::string> lines = outcome(listed);
    ASSERT_FALSE(lines.empty()) << listed.errors;
    EXPECT_EQ(lines[0], "Window List (Entries => [EXE] - TITLE - {CLASS})");
    // No /proc, no executable names either.
    EXPECT_NE(std::find(lines.begin(), lines.end(), "[] - QvNoProc - {QvClass}"), lines.end()) << listed.output;

    const ChildResult rules = tool.run({}, withoutProc);
    if (kExitStatusIsTheTools) {
        EXPECT_EQ(rules.exitStatus, 0) << rules.errors;
    }
    EXPECT_EQ(outcome(rules), std::vector<std::string>{"** Could not find the application directory - "
                                                       "readlink /proc/self/exe: No such file or directory"});
    EXPECT_EQ(xpropValue(server().display(), client.window(0), "_NET_WM_NAME"), "\"QvNoProc\"");
}

}  // namespace
}  // namespace quelvane::x11test::rule_file_end_to_end_test
