// The records of applications' titles in %LOCALAPPDATA%\quelvane\titles,
// written by the real quelvane.exe: pruning removes only the records' own
// files, nothing in a folder that is a link to the user's, and a titles
// folder that cannot be made is said in one line; a run whose output is
// closed early and a keeper killed while blocked on its output lose no
// application's title.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <string>
#include <thread>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test::title_record_files_end_to_end_test {
namespace {

using namespace std::chrono_literals;

std::wstring environmentVariable(const wchar_t* aName) {
    std::wstring value(GetEnvironmentVariableW(aName, nullptr, 0), L'\0');
    if (value.empty()) return value;
    value.resize(GetEnvironmentVariableW(aName, value.data(), static_cast<DWORD>(value.size())));
    return value;
}

// %LOCALAPPDATA% is aDirectory while the object lives.
class LocalAppDataAt {
public:
    explicit LocalAppDataAt(const std::filesystem::path& aDirectory) : fPrevious(environmentVariable(L"LOCALAPPDATA")) {
        SetEnvironmentVariableW(L"LOCALAPPDATA", aDirectory.c_str());
    }
    ~LocalAppDataAt() { SetEnvironmentVariableW(L"LOCALAPPDATA", fPrevious.empty() ? nullptr : fPrevious.c_str()); }
    LocalAppDataAt(const LocalAppDataAt&) = delete;
    LocalAppDataAt& operator=(const LocalAppDataAt&) = delete;

private:
    std::wstring fPrevious;
};

// A file of aPath whose last write was two months ago.
void writeOld(const std::filesystem::path& aPath, bool aDirectory = false) {
    if (aDirectory) {
        std::filesystem::create_directory(aPath);
    } else {
        std::ofstream(aPath, std::ios::binary) << "the user's own";
    }
    const platform::win32::UniqueHandle file(CreateFileW(aPath.c_str(), FILE_WRITE_ATTRIBUTES, 7, nullptr, OPEN_EXISTING,
                                                         FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    ASSERT_TRUE(file) << GetLastError();
    FILETIME now{};
    GetSystemTimeAsFileTime(&now);
    ULARGE_INTEGER time{};
    time.LowPart = now.dwLowDateTime;
    time.HighPart = now.dwHighDateTime;
    time.QuadPart -= 60ULL * 24 * 60 * 60 * 10'000'000;
    const FILETIME old{time.LowPart, time.HighPart};
    ASSERT_TRUE(SetFileTime(file.get(), &old, &old, &old)) << GetLastError();
}

// The host path of aPath (under Wine).
std::string hostPathOf(const std::filesystem::path& aPath) {
    using UnixFileName = char*(CDECL*)(LPCWSTR);
    const auto unixFileName = reinterpret_cast<UnixFileName>(
        reinterpret_cast<void*>(GetProcAddress(GetModuleHandleW(L"kernel32.dll"), "wine_get_unix_file_name")));
    if (unixFileName == nullptr) return {};
    char* name = unixFileName(aPath.c_str());
    if (name == nullptr) return {};
    std::string path(name);
    HeapFree(GetProcessHeap(), 0, name);
    return path;
}

// A symbolic link aLink to the folder aTarget, made by the host's ln (Wine
// shows a host link as a reparse point, and makes none of its own); true
// once it is there, within 20 s.
bool linkFolder(const std::filesystem::path& aLink, const std::filesystem::path& aTarget) {
    const std::string target = hostPathOf(aTarget);
    const std::string link = hostPathOf(aLink);
    if (target.empty() || link.empty()) return false;
    std::wstring commandLine = L"ln -s \"" + fromUtf8(target) + L"\" \"" + fromUtf8(link) + L"\"";
    STARTUPINFOW startup{};
    startup.cb = sizeof(startup);
    PROCESS_INFORMATION process{};
    if (!CreateProcessW(L"Z:\\bin\\ln", commandLine.data(), nullptr, nullptr, FALSE, 0, nullptr, nullptr, &startup,
                        &process)) {
        return false;
    }
    CloseHandle(process.hThread);
    CloseHandle(process.hProcess);  // a host program's is not waitable: its work is
    for (const auto end = std::chrono::steady_clock::now() + 20s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(20ms)) {
        const DWORD attributes = GetFileAttributesW(aLink.c_str());
        if (attributes != INVALID_FILE_ATTRIBUTES) return (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
    }
    return false;
}

class TitleRecordFilesEndToEnd : public ::testing::Test {
protected:
    TitleRecordFilesEndToEnd()
        : fToken(L"QvRec" + std::to_wstring(GetCurrentProcessId())),
          fWindow(L"QvE2E.Frame", fToken + L" app", WS_OVERLAPPEDWINDOW),
          fTool(toolUnderTest()),
          fLocal(fTool.directory() / L"local") {
        std::filesystem::create_directories(fLocal / L"quelvane");
        std::ofstream(fTool.directory() / L"quelvane.ini", std::ios::binary)
            << "[App]\r\nclass=QvE2E.Frame\r\ntitle=" << toAnsi(fToken) << " app\r\nsettitle=[X] %title%\r\n";
    }

    ProcessResult run(const std::wstring& someArguments = L"") const {
        const LocalAppDataAt local(fLocal);
        return runPumping(fTool.executable(), someArguments, fTool.directory());
    }
    std::filesystem::path titles() const { return fLocal / L"quelvane" / L"titles"; }

    std::wstring fToken;
    OwnedWindow fWindow;
    ToolCopy fTool;
    std::filesystem::path fLocal;
};

// The first record of a run removes old records and their leftover parts,
// and nothing else that lies in the folder, however old.
TEST_F(TitleRecordFilesEndToEnd, PruningRemovesOnlyTheRecordsOwnFiles) {
    std::filesystem::create_directory(titles());
    for (const wchar_t* own : {L"s7-1234.rec", L"s7-1234.rec.99.part", L"s12-abcdef.rec"}) writeOld(titles() / own);
    const std::vector<const wchar_t*> usersOwn = {L"notes.txt", L"s7-zz.rec", L"my.rec", L"s7-1234.rec.bak",
                                                  L"s7-1234.rec.x.part"};
    for (const wchar_t* file : usersOwn) writeOld(titles() / file);
    writeOld(titles() / L"s7-99.rec.d", true);

    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_NE(result.output.find("Processing App\r\n-- Success\r\n"), std::string::npos) << result.output;
    EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app");
    for (const wchar_t* own : {L"s7-1234.rec", L"s7-1234.rec.99.part", L"s12-abcdef.rec"}) {
        EXPECT_FALSE(std::filesystem::exists(titles() / own)) << toAnsi(own);
    }
    for (const wchar_t* file : usersOwn) EXPECT_TRUE(std::filesystem::exists(titles() / file)) << toAnsi(file);
    EXPECT_TRUE(std::filesystem::is_directory(titles() / L"s7-99.rec.d"));
    // The window's record is there: /RESTORE gives its title back.
    EXPECT_NE(run(L"/RESTORE").output.find("-- Given back: "), std::string::npos);
    EXPECT_EQ(fWindow.title(), fToken + L" app");
}

// Standard output closed early, as `quelvane.exe | head -n 3` closes it
// after "Processing App": whether the run ends before or after its success
// line, the record is in place before the title changed, so the next run
// writes the application's title once and /RESTORE gives it back.
TEST_F(TitleRecordFilesEndToEnd, AnOutputClosedEarlyLosesNoApplicationsTitle) {
    for (int time = 0; time < 3; ++time) {
        const LocalAppDataAt local(fLocal);
        const ProcessResult cut = runReadingLines(fTool.executable(), L"", fTool.directory(), 3);
        EXPECT_EQ(cut.output.substr(cut.output.find("\r\n") + 2), "Finding windows...\r\nProcessing App\r\n")
            << "run " << time + 1;
        EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app") << "run " << time + 1;
    }
    const ProcessResult restored = run(L"/RESTORE");
    EXPECT_NE(restored.output.find("-- Given back: [" + toAnsi(ownExeName()) + "] '[X] " + toAnsi(fToken) + " app' -> '" +
                                   toAnsi(fToken) + " app'"),
              std::string::npos)
        << restored.output;
    EXPECT_EQ(fWindow.title(), fToken + L" app");
}

// A keeper whose standard output is a pipe nobody reads on blocks writing the
// success line of its rename (a pipe of one byte holds no more than what is
// being written), and is killed there (as kill -9): the title it wrote
// already has its record, so the next run does not take it for the
// application's, and /RESTORE gives the application's back.
TEST_F(TitleRecordFilesEndToEnd, AKeeperKilledWhileBlockedOnItsSuccessLineLosesNothing) {
    std::ofstream(fTool.directory() / L"quelvane.ini", std::ios::binary)
        << "[App]\r\nclass=QvE2E.Frame\r\ntitle=" << toAnsi(fToken) << " app\r\nsettitle=[X] %title%\r\n"
        << "[Later]\r\ntitle=QvNowhere\r\nsettitle=x\r\n";
    {
        const LocalAppDataAt local(fLocal);
        StalledOutputProcess keeper(fTool.executable(), L"/WATCH", fTool.directory(), 1);
        ASSERT_TRUE(keeper.readThrough("Processing App", 30s)) << "no \"Processing App\" from the keeper";
        EXPECT_TRUE(keeper.pumpUntil([&] { return fWindow.title() == L"[X] " + fToken + L" app"; }, 20s));
        // Its success line is what waits, not yet taken, and nothing after it:
        // the keeper, which has the later section's lines to write, is held in that write.
        EXPECT_TRUE(keeper.pumpUntil([&] { return keeper.waitingBytes() != 0; }, 20s));
        const std::string waiting = keeper.peekWaiting();
        EXPECT_TRUE(waiting.starts_with("-- Success") && waiting.ends_with("\r\n") &&
                    waiting.find('\n') == waiting.size() - 1)
            << waiting;
        EXPECT_NE(waiting.find("'[X] " + toAnsi(fToken) + " app'"), std::string::npos) << waiting;
        EXPECT_TRUE(keeper.running());
        keeper.kill();
        EXPECT_FALSE(keeper.running());
    }
    EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app");
    const ProcessResult next = run();
    EXPECT_NE(next.output.find("Processing App\r\n-- Success\r\n"), std::string::npos) << next.output;
    EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app") << "written once, over the application's own";
    const ProcessResult restored = run(L"/RESTORE");
    EXPECT_NE(restored.output.find("-- Given back: [" + toAnsi(ownExeName()) + "] '[X] " + toAnsi(fToken) + " app' -> '" +
                                   toAnsi(fToken) + " app'"),
              std::string::npos)
        << restored.output;
    EXPECT_EQ(fWindow.title(), fToken + L" app");
}

// A titles folder that is a link to a folder of the user's: nothing in it is
// removed, not even what is named like a record.
TEST_F(TitleRecordFilesEndToEnd, NothingIsPrunedThroughALinkedFolder) {
    const std::filesystem::path users = fTool.directory() / L"users-own";
    std::filesystem::create_directory(users);
    for (const wchar_t* file : {L"notes.txt", L"s7-1234.rec", L"s7-1234.rec.99.part"}) writeOld(users / file);
    ASSERT_TRUE(linkFolder(titles(), users));

    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app");
    for (const wchar_t* file : {L"notes.txt", L"s7-1234.rec", L"s7-1234.rec.99.part"}) {
        EXPECT_TRUE(std::filesystem::exists(users / file)) << toAnsi(file);
    }
}

// A file where the titles folder belongs: records cannot be kept, and one
// line says so before the renames, which go on.
TEST_F(TitleRecordFilesEndToEnd, ATitlesFolderThatCannotBeMadeIsSaidInOneLine) {
    std::ofstream(titles(), std::ios::binary) << "in the way";
    const ProcessResult result = run();
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    const std::string expected = "Finding windows...\r\n** Titles are set without a record of the applications' own (" +
                                 toAnsi(titles().wstring()) +
                                 " cannot be made: a file of that name is in the way): a later run, or /RESTORE, "
                                 "cannot tell them from the applications'\r\nProcessing App\r\n-- Success\r\n";
    EXPECT_NE(result.output.find(expected), std::string::npos) << result.output;
    EXPECT_EQ(fWindow.title(), L"[X] " + fToken + L" app");
}

}  // namespace
}  // namespace quelvane::win32test::title_record_files_end_to_end_test
