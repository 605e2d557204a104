// The X11 desktop in this process against a real X server, where a test must
// step in between the catalogue and the renaming.
#include "platform/x11/x11_desktop.h"

#include "platform/desktop_selection.h"
#include "platform/text_encoding.h"

#include <gtest/gtest.h>

#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"
#include "tool/program/program.h"
#include "window_catalogue/window_finder.h"

namespace quelvane::x11test::x11_desktop_test {
namespace {

// Runs the tool inside the test process rather than as a child, so that a test-made line writer
// can act at an exact point of the run. Both windows exist when the catalogue is built, and the
// first is gone by the time its rule tries to rename it.
TEST(X11Desktop, AWindowThatVanishesBeforeItsRuleIsReportedNotFatal) {
    const XvfbServer server;
    TestClient client(server.display(), {"title=QvDoomed\tclass=QvClass", "title=QvSurvivor\tclass=QvClass"});
    const testing::TempDirectory directory;
    directory.write("quelvane.ini",
                    "[Doomed]\ntitle=QvDoomed\nsettitle=x\n[Survivor]\ntitle=QvSurvivor\nsettitle=QvRenamed\n");

    // Destroys the first window once the catalogue is built, as its rule starts.
    struct Vanisher final : platform::LineWriter {
        testing::RecordingLineWriter lines;
        TestClient* client = nullptr;
        void writeLine(std::u16string_view aLine) override {
            // The destroy comes while runProgram is still inside this call, so the rename that
            // follows meets a window the catalogue holds and the server no longer has.
            if (aLine == u"Processing Doomed") client->destroy(client->window(0));
            lines.writeLine(aLine);
        }
    } output;
    // Must be set before runProgram, because writeLine goes through this pointer.
    output.client = &client;

    platform::x11::X11Desktop desktop(server.display());
    EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    const auto& lines = output.lines.lines();
    // The two lines before the first rule are skipped. Code 3 is X11's BadWindow, and the run
    // carries on to the second rule and still returns 0.
    EXPECT_EQ(std::vector<std::u16string>(lines.begin() + 2, lines.end()),
              (std::vector<std::u16string>{u"Processing Doomed", u"** Failed to set title - Last Error 0x00000003",
                                           u"Processing Survivor", u"-- Success"}));
    EXPECT_EQ(xpropValue(server.display(), client.window(1), "_NET_WM_NAME"), "\"QvRenamed\"");
}

TEST(X11Desktop, TheServerGoingAwayEndsTheRunWithItsReportAndStatus1) {
    XvfbServer server;
    const testing::TempDirectory directory;
    directory.write("quelvane.ini", "[First]\ntitle=QvOne\nsettitle=x\n[Second]\ntitle=QvOne\nsettitle=y\n");
    // Declared outside the block below so that it outlives the client and can be used once more
    // after the server has stopped.
    platform::x11::X11Desktop desktop(server.display());
    {
        TestClient client(server.display(), {"title=QvOne\tclass=QvClass"});
        // The server goes while the rules are being applied.
        struct Killer final : platform::LineWriter {
            testing::RecordingLineWriter lines;
            XvfbServer* server = nullptr;
            void writeLine(std::u16string_view aLine) override {
                // The first rule has already succeeded on the live server, so the loss falls
                // between two rules: two opening lines, two for First, then Second and the report
                // make six.
                if (aLine == u"Processing Second") server->stop();
                lines.writeLine(aLine);
            }
        } output;
        output.server = &server;
        EXPECT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 1);
        const auto& lines = output.lines.lines();
        ASSERT_EQ(lines.size(), 6u);
        EXPECT_EQ(lines[2], u"Processing First");
        EXPECT_EQ(lines[3], u"-- Success");
        EXPECT_EQ(lines[4], u"Processing Second");
        EXPECT_TRUE(lines[5].starts_with(u"** Lost the X display: ")) << platform::toUtf8(lines[5]);
    }
    // And a catalogue is never built from a server that is gone.
    unitWindowFinder::TWindowFinder finder(desktop);
    EXPECT_THROW(finder.loadWindowList(), platform::DesktopUnavailable);
}

TEST(X11Desktop, ConnectingToNoServerThrowsDesktopUnavailable) {
    EXPECT_THROW(platform::x11::X11Desktop(":4243"), platform::DesktopUnavailable);
    EXPECT_THROW(platform::x11::X11Desktop(""), platform::DesktopUnavailable);
}

}  // namespace
}  // namespace quelvane::x11test::x11_desktop_test
