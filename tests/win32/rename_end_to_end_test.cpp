// quelvane.exe run without arguments against real windows of this process:
// the rule file beside it, titles read back with GetWindowTextW afterwards.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <memory>
#include <thread>

#include "tests/win32/test_windows.h"

namespace quelvane::win32test::rename_end_to_end_test {
namespace {

// A window procedure that turns every new title down.
LRESULT CALLBACK refuseNewTitles(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    // DefWindowProcW never sees the message, so the old title stays. The title given at creation
    // does not come as WM_SETTEXT, so the window still starts out with it.
    if (aMessage == WM_SETTEXT) return FALSE;
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

// A window whose thread stops answering messages until the object goes.
class HungWindow {
public:
    // Returns only once the window exists, so a run started afterwards can find it. Both events
    // are manual-reset and start unsignalled, and both exist before the thread that uses them.
    explicit HungWindow(const std::wstring& aTitle)
        : fRelease(CreateEventW(nullptr, TRUE, FALSE, nullptr)), fCreated(CreateEventW(nullptr, TRUE, FALSE, nullptr)) {
        // The window is created on this thread because messages for a window are handled by the
        // thread that made it; only then does blocking the thread hang the window.
        fThread = std::thread([this, aTitle] {
            auto window = std::make_unique<OwnedWindow>(L"QvE2E.Frame", aTitle, WS_OVERLAPPEDWINDOW);
            SetEvent(fCreated);
            WaitForSingleObject(fRelease, INFINITE);  // hangs: no messages are pumped
            // Destroyed here and not in the destructor, as DestroyWindow works only on the
            // creating thread.
            window.reset();
        });
        WaitForSingleObject(fCreated, INFINITE);
    }
    ~HungWindow() {
        // Release, join, then close: the thread waits on fRelease, so joining first would never
        // return and closing first would pull the handle from under the wait.
        SetEvent(fRelease);
        fThread.join();
        CloseHandle(fRelease);
        CloseHandle(fCreated);
    }
    // The thread holds this object's address, so the object must not be copied.
    HungWindow(const HungWindow&) = delete;
    HungWindow& operator=(const HungWindow&) = delete;

private:
    HANDLE fRelease;
    HANDLE fCreated;
    std::thread fThread;
};

// Gives the line that follows the first aLine, which is how a section's result is read: for
// "Processing Hung" it returns the message printed beneath. If aLine is missing, the returned text
// says so and shows up in the failed comparison.
std::string lineAfter(const std::string& anOutput, const std::string& aLine) {
    const std::size_t found = anOutput.find(aLine + "\r\n");
    if (found == std::string::npos) return "<no line '" + aLine + "'>";
    const std::size_t start = found + aLine.size() + 2;
    return anOutput.substr(start, anOutput.find("\r\n", start) - start);
}

TEST(RenameEndToEnd, AppliesTheRulesToRealWindows) {
    const std::wstring token = L"QvE2E" + std::to_wstring(GetCurrentProcessId());
    const std::string t = toAnsi(token);
    // Must come before the OwnedWindow of this class: the first registration of a name wins, and
    // the constructor's own call then changes nothing.
    registerWindowClass(L"QvE2E.Refusing", refuseNewTitles);
    OwnedWindow alpha(L"QvE2E.Frame", token + L"-Alpha", WS_OVERLAPPEDWINDOW | WS_VISIBLE);
    OwnedWindow beta(L"QvE2E.Frame", token + L"-Beta", WS_OVERLAPPEDWINDOW);
    OwnedWindow refusing(L"QvE2E.Refusing", token + L"-Refusing", WS_OVERLAPPEDWINDOW);
    OwnedWindow after(L"QvE2E.Frame", token + L"-After", WS_OVERLAPPEDWINDOW);
    OwnedWindow twinA(L"QvE2E.Frame", token + L"-Twin", WS_OVERLAPPEDWINDOW);
    OwnedWindow twinB(L"QvE2E.Frame", token + L"-Twin", WS_OVERLAPPEDWINDOW);
    const HungWindow hung(token + L"-Hung");

    const ToolCopy tool(toolUnderTest());
    // The stream is a temporary, closed at the end of the statement, so the file is complete
    // before the tool starts. Sections without exe or class take them from [_default]; [Refused]
    // states a class of its own.
    std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary)
        << "[_default]\r\nexe=" << toAnsi(ownExeName()) << "\r\nclass=QvE2E.Frame\r\n"
        << "[Rename alpha]\r\ntitle=" << t << "-Alpha\r\nsettitle=" << t << "-Alpha renamed\r\n"
        << "[Alpha again]\r\ntitle=" << t << "-ALPHA\r\nsettitle=" << t << "-Alpha twice\r\n"
        << "[By new title]\r\ntitle=" << t << "-Alpha renamed\r\nsettitle=never\r\n"
        << "[Refused]\r\nclass=QvE2E.Refusing\r\ntitle=" << t << "-Refusing\r\nsettitle=never\r\n"
        << "[Hung]\r\ntitle=" << t << "-Hung\r\nsettitle=" << t << "-Hung renamed\r\n"
        << "[After the hung one]\r\ntitle=" << t << "-After\r\nsettitle=" << t << "-After renamed\r\n"
        << "[Twins]\r\ntitle=" << t << "-Twin\r\nsettitle=never\r\n"
        << "[No new title]\r\ntitle=" << t << "-Beta\r\n";

    const auto started = std::chrono::steady_clock::now();
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    const auto seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    ASSERT_EQ(result.exitCode, 0u) << result.errors;

    const std::string& out = result.output;
    EXPECT_EQ(lineAfter(out, "Processing Rename alpha"), "-- Success") << out;
    // This rule asks for "-ALPHA", the old title in another case, after the first rule has renamed
    // the window. It still matches, so rules are held against the titles found at the start, and
    // case does not count.
    EXPECT_EQ(lineAfter(out, "Processing Alpha again"), "-- Success");
    // The other side of the same rule: a title that exists only since this run matches nothing.
    EXPECT_EQ(lineAfter(out, "Processing By new title"), "** Could not find window for this section");
    // Only the start is compared, because the window procedure returns FALSE without setting an
    // error code of its own.
    EXPECT_TRUE(lineAfter(out, "Processing Refused").starts_with("** Failed to set title - Last Error 0x")) << out;
    EXPECT_EQ(lineAfter(out, "Processing Hung"), "** Failed to set title - Last Error 0x000005B4");
    EXPECT_EQ(lineAfter(out, "Processing After the hung one"), "-- Success");
    // Two windows fit equally well, so neither is renamed.
    EXPECT_EQ(lineAfter(out, "Processing Twins"), "** Could not find window for this section");
    EXPECT_EQ(lineAfter(out, "Processing No new title"), "** Not 'settitle' for section");
    EXPECT_LT(seconds, 30.0) << "a hung window must not hold the run up beyond its time limit";

    EXPECT_EQ(alpha.title(), token + L"-Alpha twice");
    EXPECT_EQ(beta.title(), token + L"-Beta");
    EXPECT_EQ(refusing.title(), token + L"-Refusing");
    EXPECT_EQ(after.title(), token + L"-After renamed");
    EXPECT_EQ(twinA.title(), token + L"-Twin");
    EXPECT_EQ(twinB.title(), token + L"-Twin");
}

// SetWindowTextW draws a TAB as a bar: a title made from one with TABs and
// a line break shows each as a space, as on X11.
TEST(RenameEndToEnd, ATabInWhatAPlaceholderPutsInIsASpaceInTheTitle) {
    const std::wstring token = L"QvE2E" + std::to_wstring(GetCurrentProcessId());
    OwnedWindow tabbed(L"QvE2E.Frame", token + L"-Tab\tbed\r\nline", WS_OVERLAPPEDWINDOW);
    const ToolCopy tool(toolUnderTest());
    std::ofstream(tool.directory() / L"quelvane.ini", std::ios::binary)
        << "[Tabs]\r\nexe=" << toAnsi(ownExeName()) << "\r\nclass=QvE2E.Frame\r\nmatch=wildcard\r\ntitle="
        << toAnsi(token) << "-Tab*\r\nsettitle=[%title%]\r\n";
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    ASSERT_EQ(result.exitCode, 0u) << result.errors;
    EXPECT_EQ(lineAfter(result.output, "Processing Tabs"), "-- Success") << result.output;
    EXPECT_EQ(tabbed.title(), L"[" + token + L"-Tab bed line]");
}

TEST(RenameEndToEnd, AMissingRuleFileIsReported) {
    const ToolCopy tool(toolUnderTest());
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    // Having no rules to apply is reported in the output but is not a failure of the run.
    EXPECT_EQ(result.exitCode, 0u);
    EXPECT_EQ(lineAfter(result.output, "Finding windows..."),
              "** No configuration file (quelvane.ini) found in application directory");
}

TEST(RenameEndToEnd, ARuleFileBeyondTheSizeLimitIsRefusedBeforeTheProfileServiceReadsIt) {
    const ToolCopy tool(toolUnderTest());
    const std::filesystem::path rules = tool.directory() / L"quelvane.ini";
    // Starts as a valid rule, so that size is the one ground for turning the file down.
    std::ofstream(rules, std::ios::binary) << "[Rule]\r\nexe=a.exe\r\nsettitle=x\r\n";
    // 2 << 30 is 2147483648 bytes, 32 times the 64 MiB limit.
    std::filesystem::resize_file(rules, std::uintmax_t{2} << 30);  // sparse: nothing written
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    EXPECT_EQ(result.exitCode, 0u) << result.errors;
    const std::string line = lineAfter(result.output, "Finding windows...");
    // The full path stands between the two halves checked and differs from run to run.
    EXPECT_TRUE(line.starts_with("** Could not read configuration file ")) << result.output;
    EXPECT_TRUE(line.ends_with("\\quelvane.ini - Larger than 64 MiB, the most a rule file may hold")) << line;
    EXPECT_EQ(result.output.find("Processing"), std::string::npos);
}

TEST(RenameEndToEnd, ADirectoryNamedLikeTheRuleFileIsNoRuleFile) {
    const ToolCopy tool(toolUnderTest());
    // The name exists, so a bare test for existence would take the directory for a rule file.
    std::filesystem::create_directory(tool.directory() / L"quelvane.ini");
    const ProcessResult result = runPumping(tool.executable(), L"", tool.directory());
    EXPECT_EQ(lineAfter(result.output, "Finding windows..."),
              "** No configuration file (quelvane.ini) found in application directory");
}

}  // namespace
}  // namespace quelvane::win32test::rename_end_to_end_test
