// The desktop as its applications have it: a window the keeper renamed reads,
// while it still has the keeper's title, with the title its application gave
// it. A fresh catalogue read through it matches rules, and expands %title%,
// with the applications' titles, never the keeper's own. A window the view
// knows nothing of reads so too by the record left on it (see title_records.h),
// so that a plain run, or a keeper started afresh, knows what an earlier one did.
#pragma once

#include <string>
#include <unordered_map>

#include "platform/desktop.h"
#include "platform/desktop_watch.h"

namespace quelvane {

class AppTitleView final : public platform::Desktop {
public:
    struct Renamed {
        std::u16string appTitle;  // as the catalogue shows it ("(untitled)" for none)
        std::u16string written;   // the title the keeper gave it
    };

    // aDesktop must outlive the view.
    AppTitleView(platform::Desktop& aDesktop, std::unordered_map<platform::WindowHandle, Renamed> someRenamed = {});

    void enumerateWindows(const WindowVisitor& aVisitor) override;
    std::optional<platform::WindowFacts> windowFacts(platform::WindowHandle aHandle) override;
    std::optional<platform::WindowFacts> factsAsShown(platform::WindowHandle aHandle) override {
        return fDesktop.factsAsShown(aHandle);
    }
    std::optional<std::u16string> wholeTitle(platform::WindowHandle aHandle) override;
    std::optional<platform::WindowHandle> activeWindow() override { return fDesktop.activeWindow(); }
    std::unique_ptr<platform::ProcessSnapshot> snapshotProcesses() override { return fDesktop.snapshotProcesses(); }
    platform::ProcessCommandLine commandLineOf(platform::ProcessId aProcessId) override {
        return fDesktop.commandLineOf(aProcessId);
    }
    std::uint64_t processStartTime(platform::ProcessId aProcessId) override {
        return fDesktop.processStartTime(aProcessId);
    }
    platform::SetTitleResult setWindowText(platform::WindowHandle aHandle, const std::u16string& aText) override {
        return fDesktop.setWindowText(aHandle, aText);
    }
    std::optional<platform::IconNames> iconNames(platform::WindowHandle aHandle, std::u16string_view aTitle) override {
        return fDesktop.iconNames(aHandle, aTitle);
    }
    platform::SetTitleResult retitle(platform::WindowHandle aHandle, const std::u16string& aText,
                                     const platform::TitleRecord& aRecord) override {
        return fDesktop.retitle(aHandle, aText, aRecord);
    }
    platform::SetTitleResult giveBackTitle(platform::WindowHandle aHandle, const std::u16string& anAppTitle,
                                           const platform::TitleRecord* aRecord) override {
        return fDesktop.giveBackTitle(aHandle, anAppTitle, aRecord);
    }
    // The record as the last enumeration read it, or as this view left it
    // since: a rename that asks for the window's record again (for its icon
    // names) costs no second wait on the window server.
    std::optional<platform::TitleRecord> titleRecord(platform::WindowHandle aHandle) override;
    std::vector<std::optional<platform::TitleRecord>> titleRecords(
        const std::vector<platform::WindowHandle>& someWindows) override {
        return fDesktop.titleRecords(someWindows);
    }
    bool storeTitleRecord(platform::WindowHandle aHandle, const platform::TitleRecord& aRecord) override;
    void eraseTitleRecord(platform::WindowHandle aHandle) override;
    std::optional<std::u16string> titleRecordsUnavailable() const override { return fDesktop.titleRecordsUnavailable(); }
    platform::SetTitleResult windowGone() const override { return fDesktop.windowGone(); }
    bool hasInstanceAndRole() const override { return fDesktop.hasInstanceAndRole(); }
    std::unique_ptr<platform::DesktopWatch> watch(const std::vector<std::filesystem::path>& someRuleFiles) override {
        return fDesktop.watch(someRuleFiles);
    }

private:
    // What the view knows of the window's rename, while it still shows the
    // title written; nullptr otherwise.
    const Renamed* renamedShowing(platform::WindowHandle aHandle, const std::u16string& aTitle) const;
    void asTheApplicationHasIt(platform::WindowHandle aHandle, platform::WindowFacts& someFacts);
    // The application's whole title when aTitle is the tool's, else nullopt.
    std::optional<std::u16string> appTitleOf(platform::WindowHandle aHandle, const std::u16string& aTitle);

    platform::Desktop& fDesktop;
    std::unordered_map<platform::WindowHandle, Renamed> fRenamed;
    std::unordered_map<platform::WindowHandle, std::optional<platform::TitleRecord>> fRecordsRead;
};

}  // namespace quelvane
