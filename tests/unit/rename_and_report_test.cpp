// One rename and its lines, as the first pass and the keeper both make them.
#include <gtest/gtest.h>

#include "tests/support/recording_line_writer.h"
#include "tests/support/test_desktop.h"
#include "tool/rules/rename_and_report.h"

namespace quelvane::rename_and_report_test {
namespace {

using Lines = std::vector<std::u16string>;
using platform::SetTitleResult;

TEST(RenameAndReport, WritesTheSectionAndTheOutcomeAndSaysWhichItWas) {
    enum class Fault { none, refuses, hangs, gone, otherClass, otherProcess };
    struct Case {
        const char* name;
        Fault fault;
        SetTitleResult result;
        std::u16string outcomeLine;
        std::u16string titleAfter;
    };
    const std::vector<Case> cases = {
        {"accepts", Fault::none, SetTitleResult::ok(), u"-- Success", u"New"},
        {"refuses", Fault::refuses, SetTitleResult::refused(5), u"** Failed to set title - Last Error 0x00000005", u"Old"},
        {"hangs", Fault::hangs, SetTitleResult::refused(0x5B4), u"** Failed to set title - Last Error 0x000005B4", u"Old"},
        {"gone", Fault::gone, SetTitleResult::gone(1400), u"** Failed to set title - Last Error 0x00000578", u"Old"},
        // Its handle names another application's window now: as good as gone.
        {"another class", Fault::otherClass, SetTitleResult::gone(1400), u"** Failed to set title - Last Error 0x00000578", u"Old"},
        {"another process", Fault::otherProcess, SetTitleResult::gone(1400), u"** Failed to set title - Last Error 0x00000578", u"Old"},
    };
    for (const Case& each : cases) {
        testing::TestDesktop desktop;
        const auto window = desktop.add(u"app.exe", u"Old", u"Frame");
        WindowIdentity identity{u"Frame", desktop.processOf(u"app.exe")};
        switch (each.fault) {
            case Fault::none: break;
            case Fault::refuses: desktop.refuseTitleChanges(window, 5); break;
            case Fault::hangs: desktop.hangWindow(window); break;
            case Fault::gone: desktop.destroyWindow(window); break;
            case Fault::otherClass: identity.windowClass = u"Dialog"; break;
            case Fault::otherProcess: identity.processId = desktop.processOf(u"stranger.exe"); break;
        }
        testing::RecordingLineWriter output;
        EXPECT_EQ(renameAndReport(u"Section", window, u"New", &identity, desktop, output), each.result) << each.name;
        EXPECT_EQ(output.lines(), (Lines{u"Processing Section", each.outcomeLine})) << each.name;
        EXPECT_EQ(desktop.window(window).spec.title, each.titleAfter) << each.name;
    }
}

TEST(RenameAndReport, WithoutAnIdentityTheHandleAloneCounts) {
    testing::TestDesktop desktop;
    const auto window = desktop.add(u"app.exe", u"Old", u"Frame");
    testing::RecordingLineWriter output;
    EXPECT_TRUE(renameAndReport(u"S", window, u"New", nullptr, desktop, output).succeeded());
    EXPECT_EQ(desktop.window(window).spec.title, u"New");
    EXPECT_EQ(desktop.factReads(), 0) << "nothing to compare, nothing read";
}

}  // namespace
}  // namespace quelvane::rename_and_report_test
