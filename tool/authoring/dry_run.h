// A rule pass that renames nothing: the plain run's own code, given a desktop
// that takes each rename as said and done without making it, and an output
// that writes, in place of each "-- Success", the rename that would have been
// made. So a dry run's lines cannot drift from a real run's.
#pragma once

#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"
#include "platform/line_writer.h"
#include "window_catalogue/window_finder.h"

namespace quelvane {

// aDesktop as it is, but every title it is given is only noted, and no
// record is left on a window.
class DryRunDesktop final : public platform::Desktop {
public:
    struct Rename {
        platform::WindowHandle handle = 0;
        std::u16string title;
    };

    // aDesktop must outlive it.
    explicit DryRunDesktop(platform::Desktop& aDesktop) : fDesktop(aDesktop) {}

    // The rename asked for last and not taken yet.
    std::optional<Rename> takeRename() { return std::exchange(fRename, std::nullopt); }

    // A window that is gone reports so, as a real rename would.
    platform::SetTitleResult setWindowText(platform::WindowHandle aHandle, const std::u16string& aText) override;
    bool storeTitleRecord(platform::WindowHandle, const platform::TitleRecord&) override { return true; }
    void eraseTitleRecord(platform::WindowHandle) override {}

    void enumerateWindows(const WindowVisitor& aVisitor) override { fDesktop.enumerateWindows(aVisitor); }
    std::optional<platform::WindowFacts> windowFacts(platform::WindowHandle aHandle) override {
        return fDesktop.windowFacts(aHandle);
    }
    std::optional<platform::WindowFacts> factsAsShown(platform::WindowHandle aHandle) override {
        return fDesktop.factsAsShown(aHandle);
    }
    std::optional<std::u16string> wholeTitle(platform::WindowHandle aHandle) override {
        return fDesktop.wholeTitle(aHandle);
    }
    std::optional<platform::WindowHandle> activeWindow() override { return fDesktop.activeWindow(); }
    std::unique_ptr<platform::ProcessSnapshot> snapshotProcesses() override { return fDesktop.snapshotProcesses(); }
    platform::ProcessCommandLine commandLineOf(platform::ProcessId aProcessId) override {
        return fDesktop.commandLineOf(aProcessId);
    }
    std::uint64_t processStartTime(platform::ProcessId aProcessId) override {
        return fDesktop.processStartTime(aProcessId);
    }
    std::optional<platform::TitleRecord> titleRecord(platform::WindowHandle aHandle) override {
        return fDesktop.titleRecord(aHandle);
    }
    void enumerateWindowsWithRecords(const RecordedWindowVisitor& aVisitor) override {
        fDesktop.enumerateWindowsWithRecords(aVisitor);
    }
    std::vector<std::optional<platform::TitleRecord>> titleRecords(
        const std::vector<platform::WindowHandle>& someWindows) override {
        return fDesktop.titleRecords(someWindows);
    }
    std::optional<platform::IconNames> iconNames(platform::WindowHandle aHandle, std::u16string_view aTitle) override {
        return fDesktop.iconNames(aHandle, aTitle);
    }
    platform::SetTitleResult windowGone() const override { return fDesktop.windowGone(); }
    bool hasInstanceAndRole() const override { return fDesktop.hasInstanceAndRole(); }
    std::unique_ptr<platform::DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override {
        return fDesktop.watch(someRuleFiles);
    }

private:
    platform::Desktop& fDesktop;
    std::optional<Rename> fRename;
};

// anOutput, but each "-- Success" after a rename aDesktop noted is written as
// "-- Would rename [EXE] - TITLE - {CLASS} to 'NEW'": the window as aFinder's
// catalogue shows it, the texts escaped as /LIST shows them. A twin, which
// those texts do not tell from its twins, has its process and command line
// after them: "{CLASS} (process 4711: xterm -name b) to 'NEW'".
class WouldRenameWriter final : public platform::LineWriter {
public:
    // All three must outlive it.
    WouldRenameWriter(DryRunDesktop& aDesktop, const unitWindowFinder::TWindowFinder& aFinder,
                      platform::LineWriter& anOutput);

    void writeLine(std::u16string_view aLine) override;

private:
    struct Renamable {
        const unitWindowFinder::TWindowRec* window;
        bool twin;
    };

    DryRunDesktop& fDesktop;
    const unitWindowFinder::TWindowFinder& fFinder;
    platform::LineWriter& fOutput;
    // Every window a rule may rename, twins included.
    std::unordered_map<platform::WindowHandle, Renamable> fWindows;
};

// The line of a window a dry run would rename; aTellingApart, when not empty,
// is what tells it from its twins.
std::u16string wouldRenameLine(const unitWindowFinder::TWindowRec& aWindow, std::u16string_view aNewTitle,
                               std::u16string_view aTellingApart = {});

}  // namespace quelvane
