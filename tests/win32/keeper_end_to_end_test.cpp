// quelvanew.exe, the keeper without a console, under Wine: the real program
// beside quelvane.exe in a directory of its own, its log read from where
// %LOCALAPPDATA% points, its notification-area icon asked about through the
// shell, its menu commands sent to its window as the menu sends them, and
// /RELOAD, /STOP and a second start from the other processes a user has.
#include <windows.h>
#include <shellapi.h>
#include <tlhelp32.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cwchar>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/win32/keeper_tray.h"
#include "platform/win32/pick_prompt_window.h"
#include "tests/support/output_lines.h"
#include "tests/win32/test_windows.h"
#include "tests/win32/window_helper.h"

namespace quelvane::win32test::keeper_end_to_end_test {
namespace {

using namespace std::chrono_literals;

constexpr const char* kBanner = "Quelvane - Version 1.0 - retitles desktop windows by the rules in quelvane.ini";
constexpr const char* kAskedReload = "-- Reading the rule file again, as asked";
constexpr const char* kAlreadyRunning = "-- A keeper is already running; it was told to resume if paused, and to read its rule file again";
const std::vector<std::string> kHeldSection = {"Processing Held", "-- Success"};

// The image's Subsystem field, from its PE header.
std::uint16_t subsystemOf(const std::filesystem::path& anImage) {
    std::ifstream file(anImage, std::ios::binary);
    const auto read = [&file](std::streamoff anOffset, std::size_t aSize) {
        std::string bytes(aSize, '\0');
        file.seekg(anOffset);
        file.read(bytes.data(), static_cast<std::streamsize>(aSize));
        return bytes;
    };
    const auto little = [](const std::string& someBytes) {
        std::uint32_t value = 0;
        for (std::size_t i = someBytes.size(); i-- > 0;) value = value << 8 | static_cast<unsigned char>(someBytes[i]);
        return value;
    };
    if (read(0, 2) != "MZ") return 0;
    const std::uint32_t header = little(read(0x3C, 4));
    if (read(header, 4) != std::string("PE\0\0", 4)) return 0;
    // The optional header follows the 4-byte signature and the 20-byte file
    // header; Subsystem lies 68 bytes into it, for PE32 and PE32+ alike.
    return static_cast<std::uint16_t>(little(read(header + 4 + 20 + 68, 2)));
}

// The keeper's lines in its log, in order, read as it writes them: each
// behind the local date and time, ended by CR LF.
class LogReader {
public:
    explicit LogReader(std::filesystem::path aFile) : fFile(std::move(aFile)) {}

    // The next whole line without its time stamp; nullopt when none came within aTimeout.
    std::optional<std::string> nextLine(std::chrono::milliseconds aTimeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + aTimeout;
        for (;;) {
            const std::vector<std::string> lines = wholeLines();
            if (fTaken < lines.size()) return withoutTimestamp(lines[fTaken++]);
            if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
            std::this_thread::sleep_for(50ms);
        }
    }
    // The next lines as outcomes: a success without the window it names (see outcomeOf).
    std::vector<std::string> next(std::size_t aCount) {
        std::vector<std::string> lines;
        for (std::size_t i = 0; i < aCount; ++i) lines.push_back(testing::outcomeOf(nextLine().value_or("(none)")));
        return lines;
    }
    // Every line written within aStretch.
    std::vector<std::string> linesWithin(std::chrono::milliseconds aStretch) {
        std::this_thread::sleep_for(aStretch);
        std::vector<std::string> lines;
        while (const std::optional<std::string> line = nextLine(0ms)) lines.push_back(testing::outcomeOf(*line));
        return lines;
    }
    // The rest of what the file holds: empty or whole lines.
    bool endsWithAWholeLine() const {
        const std::string text = contents();
        return text.empty() || text.ends_with("\r\n");
    }

private:
    std::string contents() const {
        std::ifstream file(fFile, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), {});
    }
    std::vector<std::string> wholeLines() const {
        std::string text = contents();
        const std::size_t end = text.rfind("\r\n");
        text.resize(end == std::string::npos ? 0 : end + 2);  // a line still being written waits
        return testing::splitLines(text, "\r\n");
    }
    // "YYYY-MM-DD HH:MM:SS " in front; a line without it is shown whole, and fails.
    static std::string withoutTimestamp(const std::string& aLine) {
        const bool stamped = aLine.size() > 20 && aLine[4] == '-' && aLine[7] == '-' && aLine[10] == ' ' &&
                             aLine[13] == ':' && aLine[16] == ':' && aLine[19] == ' ';
        return stamped ? aLine.substr(20) : "(no time stamp) " + aLine;
    }

    std::filesystem::path fFile;
    std::size_t fTaken = 0;
};

class KeeperEndToEnd : public ::testing::Test {
protected:
    static void SetUpTestSuite() { sHelper = std::make_unique<WindowHelper>(); }
    static void TearDownTestSuite() { sHelper.reset(); }

    KeeperEndToEnd() {
        std::filesystem::copy_file(windowlessUnderTest(), windowless());
        // A space in the path: the log's place is taken whole.
        std::filesystem::create_directories(fLocalAppData);
        fHeld = sHelper->open("held", toUtf8(windowClass()), L"QvK" + w + L" held by the app");
        std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
            << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\n[Held]\r\nclass=" << toUtf8(windowClass())
            << "\r\nsettitle=QvK" << t << " held\r\n";
    }
    ~KeeperEndToEnd() override {
        fKeepers.clear();
        sHelper->close("held");
    }

    static std::filesystem::path windowlessUnderTest() { return toolUnderTest().parent_path() / L"quelvanew.exe"; }
    std::filesystem::path windowless() const { return tool.directory() / L"quelvanew.exe"; }
    std::filesystem::path logFile() const { return fLocalAppData / L"quelvane" / L"quelvane.log"; }
    std::wstring windowClass() const { return L"QvK" + w + L".Held"; }

    // quelvanew.exe with someArguments, %LOCALAPPDATA% pointing into the test's directory.
    RunningProcess& startWindowless(const std::vector<std::wstring>& someArguments = {}) {
        const std::wstring previous = environmentVariable(L"LOCALAPPDATA");
        SetEnvironmentVariableW(L"LOCALAPPDATA", fLocalAppData.c_str());
        fKeepers.push_back(std::make_unique<RunningProcess>(windowless(), someArguments, tool.directory()));
        SetEnvironmentVariableW(L"LOCALAPPDATA", previous.empty() ? nullptr : previous.c_str());
        return *fKeepers.back();
    }
    // A keeper once its first pass is in the log: from then on it takes requests.
    RunningProcess& startKeeper(const std::vector<std::wstring>& someArguments = {}) {
        RunningProcess& keeper = startWindowless(someArguments);
        EXPECT_EQ(fLog.next(4), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Held", "-- Success"}));
        return keeper;
    }

    // quelvane.exe, the console program, run to its end: its lines and exit code.
    std::pair<std::vector<std::string>, DWORD> console(const std::wstring& anOption) const {
        const ProcessResult result = runPumping(tool.executable(), anOption, tool.directory());
        return {testing::splitLines(result.output, "\r\n"), result.exitCode};
    }

    // The keeper's window, as other processes of the session find it.
    static HWND keeperWindow() {
        for (int i = 0; i < 200; ++i) {
            if (const HWND window = FindWindowW(L"quelvane.keeper", nullptr)) return window;
            Sleep(50);
        }
        return nullptr;
    }
    // As the icon's menu does when an item is chosen.
    static void choose(platform::win32::KeeperMenuItem anItem) {
        const HWND window = keeperWindow();
        ASSERT_NE(window, nullptr);
        ASSERT_TRUE(PostMessageW(window, WM_COMMAND, MAKEWPARAM(anItem, 0), 0));
    }
    // Whether the shell has the keeper's icon: changing nothing in it
    // succeeds only for an icon it shows.
    static bool iconShown(HWND aKeeperWindow, UINT anId = 1) {
        NOTIFYICONDATAW icon{};
        icon.cbSize = sizeof(icon);
        icon.hWnd = aKeeperWindow;
        icon.uID = anId;
        return Shell_NotifyIconW(NIM_MODIFY, &icon) != FALSE;
    }
    static bool waitForIcon(HWND aKeeperWindow, bool aShown) {
        for (int i = 0; i < 400; ++i) {
            if (iconShown(aKeeperWindow) == aShown) return true;
            Sleep(50);
        }
        return false;
    }

    std::wstring heldTitle() const {
        wchar_t buffer[256];
        const int length = GetWindowTextW(fHeld, buffer, 256);
        return std::wstring(buffer, static_cast<std::size_t>(std::max(length, 0)));
    }
    void appSetsTitle(const std::wstring& aTitle) { sHelper->setTitle("held", aTitle); }

    static std::wstring environmentVariable(const wchar_t* aName) {
        std::wstring value(GetEnvironmentVariableW(aName, nullptr, 0), L'\0');
        if (value.empty()) return value;
        value.resize(GetEnvironmentVariableW(aName, value.data(), static_cast<DWORD>(value.size())));
        return value;
    }

    static inline std::unique_ptr<WindowHelper> sHelper;
    const std::string t = std::to_string(GetCurrentProcessId());
    const std::wstring w = std::to_wstring(GetCurrentProcessId());
    const ToolCopy tool{toolUnderTest()};
    const std::filesystem::path fLocalAppData = tool.directory() / L"local app data";
    LogReader fLog{logFile()};
    HWND fHeld = nullptr;
    std::vector<std::unique_ptr<RunningProcess>> fKeepers;
};

TEST_F(KeeperEndToEnd, TheWindowlessProgramIsAGuiImageAndTheConsoleProgramAConsoleImage) {
    EXPECT_EQ(subsystemOf(windowlessUnderTest()), IMAGE_SUBSYSTEM_WINDOWS_GUI);
    EXPECT_EQ(subsystemOf(toolUnderTest()), IMAGE_SUBSYSTEM_WINDOWS_CUI);
}

// Its lines in the log, first pass and set-backs, each behind the local
// date and time; its icon in the notification area while it runs; Exit from
// the menu ends it with status 0 and takes the icon away.
TEST_F(KeeperEndToEnd, LogsWhereLocalAppDataPointsShowsItsIconAndExitsWithStatusZero) {
    RunningProcess& keeper = startKeeper();
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");
    appSetsTitle(L"QvK" + w + L" held by the app again");
    EXPECT_EQ(fLog.next(2), kHeldSection);
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");

    const HWND window = keeperWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(waitForIcon(window, true));
    EXPECT_FALSE(iconShown(window, 2));  // the question tells icons apart
    // Wine's explorer shows it in a tray window of its own on a display without one.
    EXPECT_NE(FindWindowW(L"__winex11_standalone_tray", nullptr), nullptr);

    appSetsTitle(L"QvK" + w + L" the app's own");
    EXPECT_EQ(fLog.next(2), kHeldSection);
    choose(platform::win32::kMenuExit);
    EXPECT_EQ(keeper.waitForExit(20s), std::optional<DWORD>(0));
    EXPECT_FALSE(iconShown(window));
    EXPECT_TRUE(fLog.endsWithAWholeLine());
    // The log says how it ended, and the window has its application's title again.
    EXPECT_EQ(fLog.nextLine(), "-- Stopped by the menu's Exit: 1 title given back");
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" the app's own");
}

// "Add a rule for a window...": a click on a window appends its section to the
// rule file, which the keeper reads (changing nothing: its settitle is the
// window's title) and which opens in the editor.
TEST_F(KeeperEndToEnd, AddARuleForAWindowAppendsItsSectionAndOpensTheRuleFile) {
    startKeeper();
    const std::wstring title = L"QvK" + w + L" picked";
    const HWND picked = sHelper->open("picked", toUtf8(windowClass()) + "Picked", title);
    SetWindowPos(picked, HWND_TOPMOST, 300, 300, 240, 160, SWP_SHOWWINDOW);
    RECT area{};
    GetWindowRect(picked, &area);
    const std::wstring click = L"mousemove " + std::to_wstring((area.left + area.right) / 2) + L" " +
                               std::to_wstring((area.top + area.bottom) / 2) + L" click 1";
    const std::filesystem::path rules = tool.directory() / "quelvane.ini";
    const auto contents = [&rules] {
        std::ifstream file(rules, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    const std::string before = contents();
    choose(platform::win32::kMenuAddRule);
    // The prompt beside the pointer shows once the hooks are set: one click
    // then is enough. The test reads the rule file as most readers do, without
    // sharing its deletion, and the keeper's rename waits for such a read.
    HWND prompt = nullptr;
    for (int wait = 0; wait < 200 && prompt == nullptr; ++wait) {
        prompt = FindWindowW(platform::win32::PickPromptWindow::kClassName, nullptr);
        if (prompt == nullptr) Sleep(50);
    }
    ASSERT_NE(prompt, nullptr) << "no prompt beside the pointer";
    startXdotool(click);
    std::string after = before;
    for (int wait = 0; wait < 400 && (after = contents()) == before; ++wait) Sleep(50);
    if (after == before) {
        while (const std::optional<std::string> line = fLog.nextLine(0ms)) ADD_FAILURE() << "the keeper's log: " << *line;
    }
    ASSERT_NE(after, before);
    ASSERT_TRUE(after.starts_with(before));
    const std::string section = after.substr(before.size());
    const std::string t8 = toAnsi(title);
    for (const std::string& expected : {"\r\n[" + t8 + "]\r\n", "\r\ntitle=" + t8 + "\r\n",
                                        "\r\nclass=" + toUtf8(windowClass()) + "Picked\r\n", "\r\nsettitle=" + t8 + "\r\n"}) {
        EXPECT_NE(section.find(expected), std::string::npos) << expected << section;
    }
    // Read again by the keeper: the new rule takes the window and changes nothing.
    std::vector<std::string> reread;
    while (std::find(reread.begin(), reread.end(), "Processing " + t8) == reread.end()) {
        const std::optional<std::string> line = fLog.nextLine();
        if (!line) break;
        reread.push_back(*line);
    }
    EXPECT_EQ(fLog.nextLine().value_or("(none)"),
              "-- Success - [" + toAnsi(ownExeName()) + "] '" + t8 + "' -> '" + t8 + "'");
    wchar_t shown[256];
    const int length = GetWindowTextW(picked, shown, 256);
    EXPECT_EQ(std::wstring(shown, static_cast<std::size_t>(std::max(length, 0))), title);
    // The editor shows the rule file; closed here.
    HWND editor = nullptr;
    for (int wait = 0; wait < 200 && editor == nullptr; ++wait) {
        EnumWindows(
            [](HWND aWindow, LPARAM aFound) {
                wchar_t text[512];
                const int size = GetWindowTextW(aWindow, text, 512);
                if (std::wstring(text, static_cast<std::size_t>(std::max(size, 0))).find(L"quelvane.ini") ==
                    std::wstring::npos) {
                    return TRUE;
                }
                *reinterpret_cast<HWND*>(aFound) = aWindow;
                return FALSE;
            },
            reinterpret_cast<LPARAM>(&editor));
        if (editor == nullptr) Sleep(50);
    }
    EXPECT_NE(editor, nullptr);
    if (editor != nullptr) PostMessageW(editor, WM_CLOSE, 0, 0);
    sHelper->close("picked");
}

// The editors of this machine's processes whose window title names aFileName.
std::vector<HWND> windowsNaming(const std::wstring& aFileName) {
    struct Search {
        const std::wstring* name;
        std::vector<HWND> found;
    } search{&aFileName, {}};
    EnumWindows(
        [](HWND aWindow, LPARAM aSearch) {
            auto* found = reinterpret_cast<Search*>(aSearch);
            wchar_t text[512];
            const int size = GetWindowTextW(aWindow, text, 512);
            if (IsWindowVisible(aWindow) &&
                std::wstring(text, static_cast<std::size_t>(std::max(size, 0))).find(*found->name) != std::wstring::npos) {
                found->found.push_back(aWindow);
            }
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&search));
    return search.found;
}

// How many processes run aProcess's executable.
int processesLike(DWORD aProcess) {
    const platform::win32::UniqueHandle snapshot(CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0));
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof(entry);
    std::wstring name;
    std::vector<std::wstring> names;
    for (BOOL more = Process32FirstW(snapshot.get(), &entry); more; more = Process32NextW(snapshot.get(), &entry)) {
        if (entry.th32ProcessID == aProcess) name = entry.szExeFile;
        names.emplace_back(entry.szExeFile);
    }
    return static_cast<int>(std::count(names.begin(), names.end(), name));
}

// With no rule file anywhere: the log says so; Edit rules makes the user's
// own, %APPDATA%\quelvane\quelvane.ini, from the sample with every rule
// commented out, and opens it in one editor, however often it is chosen; a
// rule saved there is read by the keeper.
TEST_F(KeeperEndToEnd, EditRulesWithNoRuleFileMakesTheUsersOwnAndOpensOneEditorOnly) {
    std::filesystem::remove(tool.directory() / "quelvane.ini");
    const std::filesystem::path own =
        std::filesystem::path(environmentVariable(L"APPDATA")) / L"quelvane" / L"quelvane.ini";
    ASSERT_FALSE(std::filesystem::exists(own));
    startWindowless();
    EXPECT_EQ(fLog.next(3), (std::vector<std::string>{kBanner, "Finding windows...",
                                                      "** No configuration file (quelvane.ini) found in application directory"}));

    choose(platform::win32::kMenuEditRules);
    std::vector<HWND> editors;
    for (int wait = 0; wait < 400 && editors.empty(); ++wait) {
        editors = windowsNaming(L"quelvane.ini");
        if (editors.empty()) Sleep(50);
    }
    ASSERT_EQ(editors.size(), 1u);
    std::ifstream made(own, std::ios::binary);
    const std::string sample((std::istreambuf_iterator<char>(made)), std::istreambuf_iterator<char>());
    made.close();
    EXPECT_NE(sample.find("\r\n;[Scratch pad]\r\n"), std::string::npos) << sample;
    EXPECT_EQ(sample.find("\r\nsettitle="), std::string::npos) << "a rule left in:\n" << sample;

    // Chosen again: the editor already open comes forward, no second starts
    // (the reload after it is taken once the second Edit rules is done).
    choose(platform::win32::kMenuEditRules);
    choose(platform::win32::kMenuReload);
    std::optional<std::string> line;
    while ((line = fLog.nextLine()) && *line != kAskedReload) {
    }
    EXPECT_EQ(line.value_or("(none)"), kAskedReload);
    DWORD editorProcess = 0;
    GetWindowThreadProcessId(editors.front(), &editorProcess);
    EXPECT_EQ(processesLike(editorProcess), 1);
    EXPECT_EQ(windowsNaming(L"quelvane.ini").size(), 1u);
    PostMessageW(editors.front(), WM_CLOSE, 0, 0);

    std::ofstream(own, std::ios::binary | std::ios::trunc) << "[Held]\r\nexe=" << toAnsi(ownExeName()) << "\r\nclass="
                                                         << toUtf8(windowClass()) << "\r\nsettitle=QvK" << t
                                                         << " held\r\n";
    while ((line = fLog.nextLine()) && *line != "Processing Held") {
    }
    EXPECT_EQ(line.value_or("(none)"), "Processing Held");
    EXPECT_EQ(testing::outcomeOf(fLog.nextLine().value_or("(none)")), "-- Success");
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");
    std::filesystem::remove(own);
}

// Escape while "Add a rule for a window..." waits for the click: nothing is
// added, and the log says the pick was cancelled. The prompt beside the
// pointer is there as soon as the pick is ready (no balloon that comes
// seconds later), and gone once it ends.
TEST_F(KeeperEndToEnd, EscapeDuringAddARuleLeavesALineInTheLog) {
    startKeeper();
    const HWND shown = sHelper->open("shown", toUtf8(windowClass()) + "Shown", L"QvK" + w + L" shown");
    SetWindowPos(shown, HWND_TOPMOST, 300, 300, 240, 160, SWP_SHOWWINDOW);
    RECT area{};
    GetWindowRect(shown, &area);
    const std::filesystem::path rules = tool.directory() / "quelvane.ini";
    const auto before = std::filesystem::last_write_time(rules);
    choose(platform::win32::kMenuAddRule);
    HWND prompt = nullptr;
    for (int wait = 0; wait < 200 && prompt == nullptr; ++wait) {
        prompt = FindWindowW(platform::win32::PickPromptWindow::kClassName, nullptr);
        if (prompt == nullptr) Sleep(50);
    }
    ASSERT_NE(prompt, nullptr) << "no prompt beside the pointer";
    EXPECT_TRUE(IsWindowVisible(prompt));
    wchar_t text[128];
    const int length = GetWindowTextW(prompt, text, 128);
    EXPECT_EQ(std::wstring(text, static_cast<std::size_t>(std::max(length, 0))),
              L"Click the window to pick; Escape or a right click cancels");
    // Ready when shown: one Escape, over a window (a bare X server gives the
    // keyboard to the window under the pointer), is enough.
    startXdotool(L"mousemove " + std::to_wstring((area.left + area.right) / 2) + L" " +
                 std::to_wstring((area.top + area.bottom) / 2) + L" key Escape");
    EXPECT_EQ(fLog.nextLine().value_or("(none)"), "-- Add a rule for a window: cancelled, no window picked");
    EXPECT_EQ(std::filesystem::last_write_time(rules), before);
    for (int wait = 0; wait < 200 && IsWindow(prompt); ++wait) Sleep(50);
    EXPECT_FALSE(IsWindow(prompt)) << "the prompt stays after the pick";
    sHelper->close("shown");
}

TEST_F(KeeperEndToEnd, PauseStopsSetBacksResumeBringsThemBackAndReloadReadsTheRuleFile) {
    RunningProcess& keeper = startKeeper();

    choose(platform::win32::kMenuPause);
    EXPECT_EQ(fLog.nextLine(), "-- Paused: no title is kept until resumed");
    appSetsTitle(L"QvK" + w + L" the app's while paused");
    EXPECT_EQ(fLog.linesWithin(2s), std::vector<std::string>{});
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" the app's while paused");

    // Saved while paused: read when resumed, with every window afresh.
    std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\n[Held]\r\nclass=" << toUtf8(windowClass())
        << "\r\nsettitle=QvK" << t << " held anew\r\n";
    choose(platform::win32::kMenuResume);
    EXPECT_EQ(fLog.next(3), (std::vector<std::string>{"-- Resumed", "Processing Held", "-- Success"}));
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held anew");
    appSetsTitle(L"QvK" + w + L" the app's again");
    EXPECT_EQ(fLog.next(2), kHeldSection);
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held anew");

    choose(platform::win32::kMenuReload);
    EXPECT_EQ(fLog.next(3), (std::vector<std::string>{kAskedReload, "Processing Held", "-- Success"}));
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held anew");

    choose(platform::win32::kMenuExit);
    EXPECT_EQ(keeper.waitForExit(20s), std::optional<DWORD>(0));
}

// What the screen shows of Wine's tray window, where the keeper's icon is
// drawn (a display without a system tray of its own): its pixels, read back
// from the X server through the screen's device context.
std::vector<std::uint32_t> trayPixels() {
    const HWND tray = FindWindowW(L"__winex11_standalone_tray", nullptr);
    if (tray == nullptr) return {};
    RECT area{};
    GetWindowRect(tray, &area);
    const int width = area.right - area.left;
    const int height = area.bottom - area.top;
    if (width <= 0 || height <= 0) return {};
    BITMAPINFO format{};
    format.bmiHeader.biSize = sizeof(format.bmiHeader);
    format.bmiHeader.biWidth = width;
    format.bmiHeader.biHeight = -height;
    format.bmiHeader.biPlanes = 1;
    format.bmiHeader.biBitCount = 32;
    format.bmiHeader.biCompression = BI_RGB;
    void* bits = nullptr;
    const HDC screen = GetDC(nullptr);
    const HDC memory = CreateCompatibleDC(screen);
    const HBITMAP picture = CreateDIBSection(screen, &format, DIB_RGB_COLORS, &bits, nullptr, 0);
    std::vector<std::uint32_t> pixels;
    if (picture != nullptr && bits != nullptr) {
        const HGDIOBJ previous = SelectObject(memory, picture);
        BitBlt(memory, 0, 0, width, height, screen, area.left, area.top, SRCCOPY);
        GdiFlush();
        const auto* first = static_cast<const std::uint32_t*>(bits);
        pixels.assign(first, first + static_cast<std::size_t>(width) * static_cast<std::size_t>(height));
        SelectObject(memory, previous);
        DeleteObject(picture);
    }
    DeleteDC(memory);
    ReleaseDC(nullptr, screen);
    return pixels;
}

// The tray's pixels once aDone says they are as wanted; the last ones seen when not within 20 s.
template <typename Done>
std::vector<std::uint32_t> trayPixelsOnce(Done aDone) {
    std::vector<std::uint32_t> pixels = trayPixels();
    for (int wait = 0; wait < 400 && !aDone(pixels); ++wait) {
        Sleep(50);
        pixels = trayPixels();
    }
    return pixels;
}

// Paused, the icon looks paused (not only its tooltip says so); resumed, it
// looks as before.
TEST_F(KeeperEndToEnd, TheIconLooksPausedWhilePausedAndAsBeforeOnceResumed) {
    startKeeper();
    ASSERT_TRUE(waitForIcon(keeperWindow(), true));
    const std::vector<std::uint32_t> keeping = trayPixelsOnce([](const std::vector<std::uint32_t>& somePixels) {
        // Drawn: not a single colour.
        return !somePixels.empty() && std::adjacent_find(somePixels.begin(), somePixels.end(),
                                                         std::not_equal_to<>()) != somePixels.end();
    });
    ASSERT_FALSE(keeping.empty());

    choose(platform::win32::kMenuPause);
    EXPECT_EQ(fLog.nextLine(), "-- Paused: no title is kept until resumed");
    const auto differs = [&keeping](const std::vector<std::uint32_t>& somePixels) {
        return somePixels.size() == keeping.size() && somePixels != keeping;
    };
    const std::vector<std::uint32_t> paused = trayPixelsOnce(differs);
    EXPECT_TRUE(differs(paused)) << "the icon looks the same while paused";

    choose(platform::win32::kMenuResume);
    EXPECT_EQ(fLog.nextLine(), "-- Resumed");
    const std::vector<std::uint32_t> resumed =
        trayPixelsOnce([&keeping](const std::vector<std::uint32_t>& somePixels) { return somePixels == keeping; });
    EXPECT_TRUE(resumed == keeping) << "the icon does not look as before once resumed";
}

// The title prompt the keeper shows: a dialog of its own with an edit field
// (message boxes have the same class and caption, but no field).
HWND titlePromptOnScreen() {
    HWND found = nullptr;
    EnumWindows(
        [](HWND aWindow, LPARAM aFound) {
            wchar_t className[16]{};
            GetClassNameW(aWindow, className, 16);
            if (std::wstring_view(className) != L"#32770" || !IsWindowVisible(aWindow) ||
                FindWindowExW(aWindow, nullptr, L"Edit", nullptr) == nullptr) {
                return TRUE;
            }
            *reinterpret_cast<HWND*>(aFound) = aWindow;
            return FALSE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// xdotool's keys that type anAsciiText: letters, digits, spaces and dashes.
std::wstring keysTyping(const std::string& anAsciiText) {
    std::wstring keys;
    for (const char character : anAsciiText) {
        keys += L" ";
        if (character == ' ') {
            keys += L"space";
        } else if (character == '-') {
            keys += L"minus";
        } else if (character >= 'A' && character <= 'Z') {
            keys += L"shift+" + std::wstring(1, static_cast<wchar_t>(character - 'A' + 'a'));
        } else {
            keys += std::wstring(1, static_cast<wchar_t>(character));
        }
    }
    return keys;
}

// xdotool's commands that bring the pointer into aWindow from outside it:
// a bare X server gives the keyboard to the window under the pointer, and
// Wine takes a window as focused once the pointer has entered it.
std::wstring pointerInto(HWND aWindow) {
    RECT area{};
    GetClientRect(aWindow, &area);
    POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ClientToScreen(aWindow, &middle);
    return L"mousemove 0 0 mousemove " + std::to_wstring(middle.x) + L" " + std::to_wstring(middle.y);
}

// The prompt once it is shown; each try of aStart (a click, a key the hooks
// or the shortcut may not have been ready for) is made again until then.
HWND promptAfter(const std::function<void()>& aStart) {
    for (int attempt = 0; attempt < 20; ++attempt) {
        aStart();
        for (int wait = 0; wait < 20; ++wait) {
            if (const HWND prompt = titlePromptOnScreen()) return prompt;
            Sleep(50);
        }
    }
    return nullptr;
}

// "Rename a window…" and its shortcut: the window picked (or the active one),
// the dialog typed into, the section in the rule file, and the keeper holding
// the new title when the application sets its own again.
TEST_F(KeeperEndToEnd, RenameAWindowFromTheMenuOrItsShortcutAndTheKeeperHoldsTheTitle) {
    startKeeper();
    const std::wstring title = L"QvK" + w + L" picked";
    const HWND window = sHelper->open("renamed", toUtf8(windowClass()) + "Renamed", title);
    SetWindowPos(window, HWND_TOPMOST, 300, 300, 240, 160, SWP_SHOWWINDOW);
    const std::filesystem::path rules = tool.directory() / "quelvane.ini";
    const auto contents = [&rules] {
        std::ifstream file(rules, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    };
    struct Way {
        const char* what;
        std::function<void()> start;
        std::string newTitle;
    };
    const std::wstring onWindow = pointerInto(window);
    const Way ways[] = {
        {"the menu, then a click on the window",
         [&] {
             choose(platform::win32::kMenuRename);
             Sleep(200);
             startXdotool(onWindow + L" click 1");
         },
         "QvK" + t + " From The Menu"},
        {"the shortcut, with the window active",
         [&] {
             SetForegroundWindow(window);
             startXdotool(onWindow + L" key ctrl+alt+shift+t");
         },
         "QvK" + t + " By The Shortcut"},
    };
    for (const Way& way : ways) {
        SCOPED_TRACE(way.what);
        const HWND prompt = promptAfter(way.start);
        ASSERT_NE(prompt, nullptr) << "no title prompt";
        // The default, the application's own title, is selected: typing replaces it.
        startXdotool(pointerInto(prompt) + L" key" + keysTyping(way.newTitle) + L" Return");
        // The rename's lines, among the keeper's own as it reads the saved file.
        std::vector<std::string> lines;
        while (const std::optional<std::string> line = fLog.nextLine()) {
            lines.push_back(*line);
            if (*line == "-- The running keeper reads the saved rule file and holds the window") break;
        }
        ASSERT_FALSE(lines.empty());
        EXPECT_EQ(lines.back(), "-- The running keeper reads the saved rule file and holds the window");
        EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                                [&](const std::string& aLine) {
                                    return aLine.starts_with("-- Section [") && aLine.ends_with(toAnsi(rules.wstring()));
                                }),
                  1)
            << lines.front() << " ... " << lines.back();
        EXPECT_NE(contents().find("\r\nsettitle=" + way.newTitle + "\r\n"), std::string::npos) << contents();
        for (int wait = 0; wait < 400 && GetWindowTextLengthW(window) != static_cast<int>(way.newTitle.size()); ++wait) {
            Sleep(50);
        }
        wchar_t shown[256];
        int length = GetWindowTextW(window, shown, 256);
        EXPECT_EQ(std::string(shown, shown + std::max(length, 0)), way.newTitle);

        // Held: the application's own title is set back.
        sHelper->setTitle("renamed", L"QvK" + w + L" the app's own");
        for (int wait = 0; wait < 400; ++wait) {
            length = GetWindowTextW(window, shown, 256);
            if (std::string(shown, shown + std::max(length, 0)) == way.newTitle) break;
            Sleep(50);
        }
        EXPECT_EQ(std::string(shown, shown + std::max(length, 0)), way.newTitle);
        while (fLog.nextLine(500ms)) {
        }
    }
    sHelper->close("renamed");
}

// A twin that nothing tells apart (three windows of one process, alike in
// class and title), renamed by quelvane.exe /RENAME while the keeper runs:
// the keeper is asked to hold that window by its handle, and sets back the
// titles its application gives it; its twins are left alone. A forget lets
// it go.
TEST_F(KeeperEndToEnd, ATwinRenamedFromTheConsoleIsHeldByTheKeeperUntilForgotten) {
    startKeeper();
    const std::string twinClass = toUtf8(windowClass()) + "Twin";
    const std::wstring twinTitle = L"QvK" + w + L" twin";
    const char* const names[] = {"twin0", "twin1", "twin2"};
    std::vector<HWND> twins;
    for (const char* name : names) twins.push_back(sHelper->open(name, twinClass, twinTitle));
    const auto titleOf = [](HWND aWindow) {
        wchar_t shown[256];
        const int length = GetWindowTextW(aWindow, shown, 256);
        return std::wstring(shown, shown + std::max(length, 0));
    };
    const auto becomes = [&](HWND aWindow, const std::wstring& aTitle) {
        for (int wait = 0; wait < 400 && titleOf(aWindow) != aTitle; ++wait) Sleep(50);
        return titleOf(aWindow) == aTitle;
    };
    char digits[32];
    std::snprintf(digits, sizeof(digits), "0x%llx",
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(twins[1])));
    const std::string handle = digits;
    const std::wstring handleText(handle.begin(), handle.end());
    const std::wstring named = L"QvK" + w + L" named";
    // The user's own records, where the keeper keeps its: /RENAME leaves the title there.
    struct LocalAppData {
        std::wstring previous;
        ~LocalAppData() { SetEnvironmentVariableW(L"LOCALAPPDATA", previous.empty() ? nullptr : previous.c_str()); }
    } const restored{environmentVariable(L"LOCALAPPDATA")};
    SetEnvironmentVariableW(L"LOCALAPPDATA", fLocalAppData.c_str());

    const auto [renamed, status] = console(L"/RENAME /WINDOW " + handleText + L" " + quoteArgument(named));
    EXPECT_EQ(status, 0u);
    ASSERT_FALSE(renamed.empty());
    EXPECT_EQ(renamed.back(), "-- The running keeper holds this window for as long as it is open");
    EXPECT_EQ(fLog.next(1), (std::vector<std::string>{"-- Holding [" + toAnsi(ownExeName()) + "] '" + toUtf8(named) +
                                                      "' as /RENAME asked, for as long as it is open"}));
    EXPECT_EQ(titleOf(twins[1]), named);

    // Its application sets a title of its own: the keeper sets it back.
    sHelper->setTitle("twin1", L"QvK" + w + L" busy");
    EXPECT_EQ(fLog.next(2), (std::vector<std::string>{"Processing /RENAME of window " + handle, "-- Success"}));
    EXPECT_TRUE(becomes(twins[1], named));

    // Forgotten: let go with its own title back, and its next title stays.
    const auto [forgot, forgetStatus] = console(L"/RENAME /WINDOW " + handleText + L" \"\"");
    EXPECT_EQ(forgetStatus, 0u);
    ASSERT_FALSE(forgot.empty());
    EXPECT_EQ(forgot.back(), "-- Given back: [" + toAnsi(ownExeName()) + "] '" + toUtf8(named) + "' -> 'QvK" + t + " busy'");
    EXPECT_EQ(fLog.next(1), (std::vector<std::string>{"-- Let go as /RENAME asked: window " + handle}));
    sHelper->setTitle("twin1", L"QvK" + w + L" free");
    EXPECT_EQ(fLog.linesWithin(1500ms), std::vector<std::string>{}) << "not set back once let go";
    EXPECT_EQ(titleOf(twins[1]), L"QvK" + w + L" free");
    for (const char* twin : {"twin0", "twin2"}) EXPECT_EQ(sHelper->titlesSetFromOutside(twin), 0) << twin;
    for (const char* name : names) sHelper->close(name);
}

// A shortcut another program has: one line in the log (and a balloon), and
// the keeper runs on.
TEST_F(KeeperEndToEnd, AShortcutTakenByAnotherProgramIsSaidInTheLogAndTheKeeperRunsOn) {
    ASSERT_TRUE(RegisterHotKey(nullptr, 1, MOD_CONTROL | MOD_ALT | MOD_WIN, VK_F9));
    startWindowless({L"/HOTKEY", L"Ctrl+Win+Alt+F9"});
    const std::string first = fLog.nextLine().value_or("(none)");
    EXPECT_TRUE(first.starts_with("** The shortcut Ctrl+Alt+Win+F9 of Rename a window is taken by another program - "))
        << first;
    EXPECT_TRUE(first.ends_with("; choose another with quelvanew.exe /HOTKEY KEYS")) << first;
    EXPECT_EQ(fLog.next(4), (std::vector<std::string>{kBanner, "Finding windows...", "Processing Held", "-- Success"}));
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");
    UnregisterHotKey(nullptr, 1);
}

// One keeper per session: a second start of either program tells the first
// to reload and ends with status 0.
TEST_F(KeeperEndToEnd, ASecondStartTellsTheFirstToReloadAndEndsWithStatusZero) {
    RunningProcess& keeper = startKeeper();

    RunningProcess& second = startWindowless({L"/WATCH"});
    EXPECT_EQ(second.waitForExit(30s), std::optional<DWORD>(0));
    // The second's line and the first's reload share the log, in either order.
    std::vector<std::string> lines = fLog.next(4);
    std::sort(lines.begin(), lines.end());
    EXPECT_EQ(lines, (std::vector<std::string>{kAlreadyRunning, kAskedReload, "-- Success", "Processing Held"}));

    const auto [output, status] = console(L"/WATCH");
    EXPECT_EQ(output, (std::vector<std::string>{kBanner, kAlreadyRunning}));
    EXPECT_EQ(status, 0u);
    EXPECT_EQ(fLog.next(3), (std::vector<std::string>{kAskedReload, "Processing Held", "-- Success"}));
    EXPECT_EQ(keeper.waitForExit(0ms), std::nullopt);
}

TEST_F(KeeperEndToEnd, ReloadAndStopFromTheConsoleProgramReachTheKeeper) {
    RunningProcess& keeper = startKeeper();

    const auto [reloadOutput, reloadStatus] = console(L"/RELOAD");
    EXPECT_EQ(reloadOutput, (std::vector<std::string>{kBanner, "-- The keeper was told to read its rule file again"}));
    EXPECT_EQ(reloadStatus, 0u);
    EXPECT_EQ(fLog.next(3), (std::vector<std::string>{kAskedReload, "Processing Held", "-- Success"}));

    const auto [stopOutput, stopStatus] = console(L"/STOP");
    EXPECT_EQ(stopOutput, (std::vector<std::string>{kBanner, "-- The keeper has ended"}));
    EXPECT_EQ(stopStatus, 0u);
    // Ended by the time /STOP returned, with status 0.
    EXPECT_EQ(WaitForSingleObject(keeper.process(), 0), WAIT_OBJECT_0);
    EXPECT_EQ(keeper.waitForExit(0ms), std::optional<DWORD>(0));
    EXPECT_TRUE(fLog.endsWithAWholeLine());
    EXPECT_EQ(fLog.nextLine(), "-- Stopped by /STOP: 1 title given back");

    for (const wchar_t* option : {L"/RELOAD", L"/STOP"}) {
        const auto [output, status] = console(option);
        EXPECT_EQ(output, (std::vector<std::string>{kBanner, "** No keeper is running"}));
        EXPECT_EQ(status, 1u);
    }
}

// The process as a debugger holds it: every thread suspended, so its window
// takes no message. With aSuspend false, running again.
void holdProcess(HANDLE aProcess, bool aSuspend) {
    using ProcessCall = LONG(NTAPI*)(HANDLE);
    const HMODULE ntdll = GetModuleHandleW(L"ntdll.dll");
    ASSERT_NE(ntdll, nullptr);
    const auto call = reinterpret_cast<ProcessCall>(
        reinterpret_cast<void*>(GetProcAddress(ntdll, aSuspend ? "NtSuspendProcess" : "NtResumeProcess")));
    ASSERT_NE(call, nullptr);
    ASSERT_EQ(call(aProcess), 0);
}

// A keeper that does not answer (suspended): /RESTORE, /RELOAD, /STOP and a
// second /WATCH say so on standard output, within a bounded time, and fail.
TEST_F(KeeperEndToEnd, AKeeperThatDoesNotAnswerIsSaidOnStandardOutput) {
    RunningProcess& keeper = startKeeper();
    holdProcess(keeper.process(), true);
    const std::string doesNotAnswer =
        "** The keeper runs but did not answer within 5 s (stopped or stuck): it takes the request only if it answers "
        "again";
    const struct {
        const wchar_t* option;
        std::string line;
    } cases[] = {
        {L"/RESTORE", "** A keeper holds this session but does not answer: its titles cannot be given back while it runs"},
        {L"/RELOAD", doesNotAnswer},
        {L"/STOP", doesNotAnswer},
        {L"/WATCH", "** Another keeper holds this session but does not answer"},
    };
    for (const auto& each : cases) {
        SCOPED_TRACE(toUtf8(each.option));
        const auto started = std::chrono::steady_clock::now();
        const auto [output, status] = console(each.option);
        EXPECT_LT(std::chrono::steady_clock::now() - started, 20s) << "bounded";
        EXPECT_EQ(output, (std::vector<std::string>{kBanner, each.line}));
        EXPECT_EQ(status, 1u);
        EXPECT_EQ(heldTitle(), L"QvK" + w + L" held") << "nothing given back";
    }
    holdProcess(keeper.process(), false);
    EXPECT_EQ(console(L"/STOP").second, 0u);
    EXPECT_EQ(keeper.waitForExit(20s), std::optional<DWORD>(0));
}

// Ended as taskkill /F ends a process: nothing it leaves stands in the way.
TEST_F(KeeperEndToEnd, AKeeperKilledHardLeavesNothingThatBlocksTheNext) {
    RunningProcess& killed = startKeeper();
    ASSERT_TRUE(TerminateProcess(killed.process(), 1));
    EXPECT_EQ(killed.waitForExit(20s), std::optional<DWORD>(1));
    const auto [output, status] = console(L"/STOP");
    EXPECT_EQ(output, (std::vector<std::string>{kBanner, "** No keeper is running"}));
    EXPECT_EQ(status, 1u);

    appSetsTitle(L"QvK" + w + L" held by the app");
    RunningProcess& next = startKeeper({L"/WATCH"});
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");
    EXPECT_EQ(console(L"/STOP").second, 0u);
    EXPECT_EQ(next.waitForExit(20s), std::optional<DWORD>(0));
}

// The application's own title, remembered: plain runs repeated change
// nothing, /RESTORE gives back what they wrote, and a keeper gives back what
// it holds as /STOP ends it.
TEST_F(KeeperEndToEnd, PlainRunsRepeatedRestoreAndStopGiveTheApplicationsTitleBack) {
    const std::string own = "QvK" + t + " held by the app";
    const std::string marked = "[X] " + own;
    std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\n[Held]\r\nclass=" << toUtf8(windowClass())
        << "\r\nsettitle=[X] %title%\r\n";
    for (int time = 0; time < 2; ++time) {
        const auto [output, status] = console(L"");
        EXPECT_EQ(output, (std::vector<std::string>{kBanner, "Finding windows...", "Processing Held", "-- Success"}));
        EXPECT_EQ(heldTitle(), fromUtf8(marked)) << "run " << time + 1;
    }
    const auto [restored, restoreStatus] = console(L"/RESTORE");
    EXPECT_EQ(restoreStatus, 0u);
    ASSERT_EQ(restored.size(), 3u);
    EXPECT_TRUE(restored[2].starts_with("-- Given back: [")) << restored[2];
    EXPECT_TRUE(restored[2].ends_with("] '" + marked + "' -> '" + own + "'")) << restored[2];
    EXPECT_EQ(heldTitle(), fromUtf8(own));
    EXPECT_EQ(console(L"/restore").first,
              (std::vector<std::string>{kBanner, "Finding windows...", "-- No window shows a title quelvane wrote"}));

    RunningProcess& keeper = startKeeper();
    EXPECT_EQ(heldTitle(), fromUtf8(marked));
    // With the keeper running, /RESTORE pauses it (it gives its titles
    // back), and a second start resumes it.
    const auto [pausing, pausingStatus] = console(L"/RESTORE");
    EXPECT_EQ(pausingStatus, 0u);
    ASSERT_GE(pausing.size(), 2u);
    EXPECT_EQ(pausing[1], "-- The keeper was paused: it gives its titles back and keeps none until resumed "
                          "(quelvane /WATCH or its menu's Resume resumes it)");
    EXPECT_EQ(fLog.nextLine(), "-- Paused: no title is kept until resumed");
    EXPECT_EQ(heldTitle(), fromUtf8(own));
    EXPECT_EQ(console(L"/WATCH").second, 0u);
    EXPECT_EQ(fLog.nextLine(), "-- Resumed");
    EXPECT_EQ(fLog.next(2), kHeldSection);
    EXPECT_EQ(heldTitle(), fromUtf8(marked));

    EXPECT_EQ(console(L"/STOP").second, 0u);
    EXPECT_EQ(keeper.waitForExit(0ms), std::optional<DWORD>(0));
    EXPECT_EQ(heldTitle(), fromUtf8(own)) << "given back as the keeper ended";
}

// A plain run leaves a record on each window it renames; one whose window
// closed is dropped by the next run that writes a record, so they do not pile up.
TEST_F(KeeperEndToEnd, TheRecordOfAClosedWindowIsDroppedByTheNextRun) {
    const HWND closing = sHelper->open("closing", "QvK" + t + ".Closing", L"QvK" + w + L" closing");
    std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
        << "[Closing]\r\nclass=QvK" << t << ".Closing\r\nsettitle=QvK" << t << " renamed\r\n";
    EXPECT_EQ(console(L"").second, 0u);
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    wchar_t name[64];
    std::swprintf(name, 64, L"s%lu-%llx.rec", static_cast<unsigned long>(session),
                  static_cast<unsigned long long>(reinterpret_cast<std::uintptr_t>(closing)));
    const std::filesystem::path record = std::filesystem::path(environmentVariable(L"LOCALAPPDATA")) / L"quelvane" /
                                         L"titles" / name;
    EXPECT_TRUE(std::filesystem::exists(record)) << record.string();
    sHelper->close("closing");

    // The next run renames another window: the closed one's record goes.
    std::ofstream(tool.directory() / "quelvane.ini", std::ios::binary)
        << "[Held]\r\nclass=" << toUtf8(windowClass()) << "\r\nsettitle=QvK" << t << " held\r\n";
    EXPECT_EQ(console(L"").second, 0u);
    EXPECT_FALSE(std::filesystem::exists(record));
    EXPECT_EQ(heldTitle(), L"QvK" + w + L" held");
}

}  // namespace
}  // namespace quelvane::win32test::keeper_end_to_end_test
