// The keeper's lock file with real processes: a forked child holds the lock
// as a keeper would and reports the signals it receives through a pipe.
#include "platform/posix/keeper_lock.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <functional>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/support/temp_directory.h"

namespace platform::posix::keeper_lock_test {
namespace {

using namespace std::chrono_literals;
using quelvane::testing::TempDirectory;

std::string readFile(const std::filesystem::path& aPath) {
    std::ifstream in(aPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// A child process that takes the lock at aPlace and then, until it is
// ended, writes "HUP" or "TERM" for each of those signals it receives. A
// stubborn one goes on after SIGTERM.
class ForkedKeeper {
public:
    explicit ForkedKeeper(const KeeperPlace& aPlace, bool aStubborn = false) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) throw std::runtime_error("pipe");
        fPid = fork();
        if (fPid == 0) {
            close(pipeEnds[0]);
            runChild(aPlace, aStubborn, pipeEnds[1]);
        }
        close(pipeEnds[1]);
        fReport = UniqueFd(pipeEnds[0]);
    }
    ~ForkedKeeper() {
        if (fPid > 0) {
            kill(fPid, SIGKILL);
            waitpid(fPid, nullptr, 0);
        }
    }
    ForkedKeeper(const ForkedKeeper&) = delete;
    ForkedKeeper& operator=(const ForkedKeeper&) = delete;

    pid_t pid() const { return fPid; }

    // The child's next report, or "" when none comes within 5 s.
    std::string nextReport() {
        std::string line;
        char character = 0;
        pollfd ready{fReport.get(), POLLIN, 0};
        while (poll(&ready, 1, 5000) == 1 && read(fReport.get(), &character, 1) == 1 && character != '\n') {
            line += character;
        }
        return line;
    }

    // Whether the child has ended, reaped at once.
    bool ended() {
        if (fPid <= 0) return true;
        if (waitpid(fPid, nullptr, WNOHANG) != fPid) return false;
        fPid = -1;
        return true;
    }

    void killHard() {
        kill(fPid, SIGKILL);
        waitpid(fPid, nullptr, 0);
        fPid = -1;
    }

private:
    [[noreturn]] static void runChild(const KeeperPlace& aPlace, bool aStubborn, int aReport) {
        sigset_t signals;
        sigemptyset(&signals);
        sigaddset(&signals, SIGHUP);
        sigaddset(&signals, SIGTERM);
        // Blocked before the lock is taken, as the keeper does: a request
        // that comes at once must not end it.
        sigprocmask(SIG_BLOCK, &signals, nullptr);
        std::string state = "not locked\n";
        try {
            const std::unique_ptr<KeeperLock> lock = KeeperLock::acquire(aPlace);
            if (lock) state = "locked\n";
            if (write(aReport, state.data(), state.size()) < 0) _exit(1);
            for (;;) {
                int received = 0;
                sigwait(&signals, &received);
                const std::string report = received == SIGHUP ? "HUP\n" : "TERM\n";
                if (write(aReport, report.data(), report.size()) < 0) _exit(1);
                if (received == SIGTERM && !aStubborn) break;
            }
        } catch (...) {
            _exit(2);
        }
        _exit(0);
    }

    pid_t fPid = -1;
    UniqueFd fReport;
};

class KeeperLockTest : public ::testing::Test {
protected:
    // The socket's name is the test's own: keepers of other tests, or the
    // user's real one, are not in the way.
    KeeperPlace place(const std::string& aDisplay = ":5") const {
        return {fRuntime.path() / "quelvane", aDisplay,
                keeperSocketName(geteuid(), fRuntime.path().filename().string() + keeperDisplayKey(aDisplay))};
    }

    TempDirectory fRuntime;
    UniqueFd fSocket;
};

TEST(KeeperLockName, OneNamePerDisplayWhateverTheScreenWithOnlySafeCharacters) {
    const struct {
        const char* display;
        const char* name;
    } cases[] = {
        {":0", "keeper-%3A0.lock"},
        {":0.0", "keeper-%3A0.lock"},
        {":0.1", "keeper-%3A0.lock"},
        {":10", "keeper-%3A10.lock"},
        {"localhost:10.0", "keeper-%3A10.lock"},
        {"otherhost:10.0", "keeper-otherhost%3A10.lock"},
        {"host.example:1", "keeper-host%2Eexample%3A1.lock"},
        {"unix/../../etc:0", "keeper-unix%2F%2E%2E%2F%2E%2E%2Fetc%3A0.lock"},
        {"", "keeper-.lock"},
        {"\xC3\xA9:1", "keeper-%C3%A9%3A1.lock"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(keeperLockName(testCase.display), testCase.name) << testCase.display;
    }
}

TEST(KeeperDisplayKey, EverySpellingOfALocalDisplayIsOneKey) {
    const struct {
        const char* display;
        const char* key;
    } cases[] = {
        {":43", ":43"},
        {":43.0", ":43"},
        {":043", ":43"},
        {":00", ":0"},
        {"unix:43", ":43"},
        {"unix:43.1", ":43"},
        {"unix/:43", ":43"},
        {"unix/unix:43", ":43"},
        {"/tmp/.X11-unix/X43", ":43"},
        {"/tmp/.X11-unix/X43.0", ":43"},
        {"/tmp/.X11-unix/X43:43", ":43"},
        // Over TCP to this machine it is the same server.
        {"localhost:43", ":43"},
        {"LocalHost:43.0", ":43"},
        {"127.0.0.1:43", ":43"},
        {"::1:43", ":43"},
        {"tcp/localhost:43", ":43"},
        {"inet6/::1:043", ":43"},
        // Other hosts, and what is no display, keep their names.
        {"localhost.example:43", "localhost.example:43"},
        {"127.0.0.2:43", "127.0.0.2:43"},
        {"host.example:01.2", "host.example:1"},
        {"[::1]:43", "[::1]:43"},
        {"", ""},
        {"nonsense", "nonsense"},
        {":x.1", ":x.1"},
    };
    for (const auto& testCase : cases) {
        EXPECT_EQ(keeperDisplayKey(testCase.display), testCase.key) << testCase.display;
        EXPECT_EQ(keeperLockName(testCase.display), keeperLockName(testCase.key)) << testCase.display;
    }
}

TEST(KeeperDisplayKey, TheMachinesOwnNameIsThisMachine) {
    char name[256] = {};
    ASSERT_EQ(gethostname(name, sizeof(name) - 1), 0);
    ASSERT_NE(name[0], '\0');
    EXPECT_EQ(keeperDisplayKey(std::string(name) + ":7.1"), ":7");
    EXPECT_EQ(keeperDisplayKey(std::string(name) + "x:7"), std::string(name) + "x:7");
}

TEST(KeeperSocketName, NamedAfterTheUserAndTheDisplayAndShortEnoughForAnAddress) {
    EXPECT_EQ(keeperSocketName(1000, ":0"), "quelvane/keeper/1000/:0");
    EXPECT_EQ(keeperSocketName(1000, "a b%\n"), "quelvane/keeper/1000/a%20b%25%0A");
    const std::string host(300, 'h');
    const std::string longName = keeperSocketName(1000, host + ":1");
    EXPECT_LE(longName.size(), 107u);
    EXPECT_NE(longName, keeperSocketName(1000, host + ":2"));
}

TEST_F(KeeperLockTest, ARunningKeeperIsNamedByTheKernelAndKeepsOthersOut) {
    EXPECT_EQ(keeperProcess(place()), std::nullopt);
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    EXPECT_EQ(keeperProcess(place()), keeper.pid());
    EXPECT_EQ(KeeperLock::acquire(place()), nullptr);
    EXPECT_EQ(readFile(place().directory / keeperLockName(":5")), std::to_string(keeper.pid()) + "\n");
    // Private to the user.
    struct stat status{};
    ASSERT_EQ(stat(place().directory.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0700u);
}

TEST_F(KeeperLockTest, OneKeeperPerDisplay) {
    ForkedKeeper keeper(place(":5"));
    ASSERT_EQ(keeper.nextReport(), "locked");
    for (const char* sameDisplay : {":5.1", ":05", "unix:5", "/tmp/.X11-unix/X5"}) {
        EXPECT_EQ(keeperProcess(place(sameDisplay)), keeper.pid()) << sameDisplay;
        EXPECT_EQ(KeeperLock::acquire(place(sameDisplay)), nullptr) << sameDisplay;
    }
    EXPECT_EQ(keeperProcess(place(":6")), std::nullopt);
    EXPECT_EQ(tellKeeper(place(":6"), KeeperCommand::reload, 1s), KeeperAnswer::noKeeper);
    EXPECT_NE(KeeperLock::acquire(place(":6")), nullptr);
}

TEST_F(KeeperLockTest, ReloadSendsSigHupAndLeavesTheKeeperRunning) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::reload, 1s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "HUP");
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::reload, 1s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "HUP");
    EXPECT_FALSE(keeper.ended());
}

TEST_F(KeeperLockTest, StopSendsSigTermAndReturnsOnceTheKeeperHasEnded) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 5s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "TERM");
    EXPECT_TRUE(keeper.ended());
    EXPECT_EQ(keeperProcess(place()), std::nullopt);
    // The file stays, emptied, and is no obstacle.
    EXPECT_EQ(readFile(place().directory / keeperLockName(":5")), "");
    EXPECT_NE(KeeperLock::acquire(place()), nullptr);
}

TEST_F(KeeperLockTest, AKeeperThatDoesNotEndWithinTheWaitIsReported) {
    ForkedKeeper keeper(place(), /*aStubborn=*/true);
    ASSERT_EQ(keeper.nextReport(), "locked");
    const auto started = std::chrono::steady_clock::now();
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 300ms), KeeperAnswer::stillRunning);
    EXPECT_GE(std::chrono::steady_clock::now() - started, 300ms);
    EXPECT_EQ(keeper.nextReport(), "TERM");
    EXPECT_FALSE(keeper.ended());
}

TEST_F(KeeperLockTest, AKeeperKilledHardLeavesAFileThatStandsInNoOnesWay) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    const pid_t killed = keeper.pid();
    keeper.killHard();
    // Its number is still in the file; the lock went with the process.
    EXPECT_EQ(readFile(place().directory / keeperLockName(":5")), std::to_string(killed) + "\n");
    EXPECT_EQ(keeperProcess(place()), std::nullopt);
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::reload, 1s), KeeperAnswer::noKeeper);
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 1s), KeeperAnswer::noKeeper);
    ForkedKeeper next(place());
    EXPECT_EQ(next.nextReport(), "locked");
    EXPECT_EQ(keeperProcess(place()), next.pid());
}

TEST_F(KeeperLockTest, NoKeeperWithoutTheDirectoryOrTheFile) {
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 1s), KeeperAnswer::noKeeper);
    std::filesystem::create_directory(place().directory);
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::reload, 1s), KeeperAnswer::noKeeper);
}

TEST_F(KeeperLockTest, ADirectoryOthersMayWriteToIsNotTrusted) {
    std::filesystem::create_directory(place().directory);
    std::filesystem::permissions(place().directory, std::filesystem::perms::all);
    EXPECT_THROW(KeeperLock::acquire(place()), std::system_error);
    std::ofstream(place().directory / keeperLockName(":5")) << "1\n";
    EXPECT_THROW(tellKeeper(place(), KeeperCommand::stop, 1s), std::system_error);
}

// A cleaner of /tmp, or `rm -r` of the runtime directory: the keeper is
// still found, told and alone, through its socket.
TEST_F(KeeperLockTest, AKeeperWhoseLockFileIsRemovedIsStillFoundToldAndAlone) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    std::filesystem::remove_all(place().directory);
    EXPECT_EQ(keeperProcess(place()), keeper.pid());
    EXPECT_EQ(KeeperLock::acquire(place()), nullptr) << "a second keeper";
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::reload, 1s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "HUP");
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 5s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "TERM");
    EXPECT_TRUE(keeper.ended());
    // Its name went with it.
    EXPECT_EQ(keeperProcess(place()), std::nullopt);
    EXPECT_NE(KeeperLock::acquire(place()), nullptr);
}

// Requests now and again do not fill the socket's queue.
TEST_F(KeeperLockTest, ManyRequestsReachTheKeeper) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    std::filesystem::remove_all(place().directory);
    for (int i = 0; i < 100; ++i) ASSERT_EQ(keeperProcess(place()), keeper.pid()) << i;
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 5s), KeeperAnswer::done);
}

// Something else at the lock file's path: named, with what to do, at once.
TEST_F(KeeperLockTest, AFifoSocketOrLinkAtTheLockPathIsNamedAndNothingHangs) {
    const std::filesystem::path lockPath = place().directory / keeperLockName(":5");
    const struct {
        const char* kind;
        std::function<void()> make;
    } cases[] = {
        {"a FIFO", [&] { ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0); }},
        {"a socket",
         [&] {
             fSocket = UniqueFd(socket(AF_UNIX, SOCK_STREAM, 0));
             sockaddr_un address{};
             address.sun_family = AF_UNIX;
             std::strncpy(address.sun_path, lockPath.c_str(), sizeof(address.sun_path) - 1);
             ASSERT_EQ(bind(fSocket.get(), reinterpret_cast<const sockaddr*>(&address), sizeof(address)), 0);
         }},
        {"a symbolic link", [&] { std::filesystem::create_symlink(fRuntime.path() / "elsewhere", lockPath); }},
        {"a directory", [&] { std::filesystem::create_directory(lockPath); }},
    };
    for (const auto& testCase : cases) {
        SCOPED_TRACE(testCase.kind);
        std::filesystem::remove_all(place().directory);
        std::filesystem::create_directory(place().directory);
        std::filesystem::permissions(place().directory, std::filesystem::perms::owner_all,
                                     std::filesystem::perm_options::replace);
        testCase.make();
        const std::string expected =
            lockPath.string() + " is " + testCase.kind + ", where the keeper's lock file belongs: remove it, then try again";
        const auto started = std::chrono::steady_clock::now();
        for (const KeeperCommand command : {KeeperCommand::reload, KeeperCommand::stop}) {
            try {
                tellKeeper(place(), command, 1s);
                ADD_FAILURE() << "no error";
            } catch (const std::system_error& anError) {
                EXPECT_EQ(std::string(anError.what()), expected);
            }
        }
        try {
            KeeperLock::acquire(place());
            ADD_FAILURE() << "no error";
        } catch (const std::system_error& anError) {
            EXPECT_EQ(std::string(anError.what()), expected);
        }
        EXPECT_LT(std::chrono::steady_clock::now() - started, 1s);
    }
}

// A keeper that runs is told through its socket, whatever took its file's place.
TEST_F(KeeperLockTest, AKeeperIsToldThoughAFifoTookItsFilesPlace) {
    ForkedKeeper keeper(place());
    ASSERT_EQ(keeper.nextReport(), "locked");
    const std::filesystem::path lockPath = place().directory / keeperLockName(":5");
    std::filesystem::remove(lockPath);
    ASSERT_EQ(mkfifo(lockPath.c_str(), 0600), 0);
    EXPECT_EQ(tellKeeper(place(), KeeperCommand::stop, 5s), KeeperAnswer::done);
    EXPECT_EQ(keeper.nextReport(), "TERM");
}

}  // namespace
}  // namespace platform::posix::keeper_lock_test
