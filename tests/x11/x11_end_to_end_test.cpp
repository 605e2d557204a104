// The real quelvane binary against real X clients on a private Xvfb, with
// xprop reading the same windows independently.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <algorithm>
#include <fstream>
#include <memory>

#include "tests/support/child_process.h"
#include "tests/support/temp_directory.h"
#include "tests/x11/x11_session.h"
#include "tool/version.h"

namespace quelvane::x11test::x11_end_to_end_test {
namespace {

using testing::ChildResult;
using testing::linesStartingWith;
using testing::runChild;
using testing::splitLines;

// Started by the first test that calls it and kept until the process ends, so the tests using it
// share one display. A test that needs a window manager, a server without an extension or window
// ids of its own starts its own XvfbServer instead.
XvfbServer& server() {
    static XvfbServer instance;
    return instance;
}

// Looks at standard output alone and keeps the order of the lines, so a comparison with a whole
// vector checks the sorting as well as the content.
std::vector<std::string> linesOf(const ChildResult& aResult, const std::string& aPrefix) {
    return linesStartingWith(aResult.output, aPrefix);
}

// The start of a /list line for a window whose process is the test client. Filtering by it keeps
// windows of other programs out of the comparisons, and the expected lines are built from it as
// prefix, title and " - {class}".
const std::string kClientLine = "[x11_test_client] - ";

TEST(X11EndToEnd, ListsTheClientsWindowsAsXpropReadsThem) {
    // 6 + 294 = 300 characters, 45 more than the 255 the list is expected to show.
    const std::string longTitle = "QvLong" + std::string(294, 'L');
    const TestClient client(server().display(), {
                                                    "title=QvPlain\tclass=QvClass",
                                                    "title=QvHidden\tclass=QvClass\tunmapped",
                                                    "title=QvPopup\tclass=QvClass\toverride",
                                                    "title=Qv \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 "
                                                    "\xE4\xB8\x96\xE7\x95\x8C\tclass=QvClass",
                                                    "wmname=QvCaf\xC3\xA9\tclass=QvLatin",
                                                    "title=QvUtility\tclass=QvClass\ttype=UTILITY",
                                                    "title=QvSkip\tclass=QvClass\tskiptaskbar",
                                                    "title=QvDock\tclass=QvClass\ttype=DOCK",
                                                    "title=QvTwin\tclass=QvClass",
                                                    "title=QvTwin\tclass=QvClass",
                                                    "title=QvNoPid\tclass=QvClass\tnopid",
                                                    "title=QvFramed\tclass=QvFramedClass\tframed",
                                                    "title=QvNormal\tclass=QvClass\ttype=NORMAL",
                                                    "title=" + longTitle + "\tclass=QvClass",
                                                });
    const ToolCopy tool(server().display());
    const ChildResult result = tool.run({"/list"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::vector<std::string> lines = splitLines(result.output);
    ASSERT_GE(lines.size(), 3u);
    EXPECT_TRUE(lines[0].starts_with("Quelvane - Version 1.0"));
    EXPECT_EQ(lines[2], "Window List (Entries => [EXE] - TITLE - {CLASS})");

    // Fourteen windows make nine lines. The utility, skip-taskbar and dock windows are left out,
    // and so are both QvTwin windows, which share title, class and process and cannot be told
    // apart. Unmapped, override-redirect and framed windows do appear. The lines come by title
    // here, not in the order the windows were made.
    EXPECT_EQ(linesOf(result, kClientLine),
              (std::vector<std::string>{
                  kClientLine + "Qv \xD0\x9F\xD1\x80\xD0\xB8\xD0\xB2\xD0\xB5\xD1\x82 \xE4\xB8\x96\xE7\x95\x8C - {QvClass}",
                  kClientLine + "QvCaf\xC3\xA9 - {QvLatin}",
                  kClientLine + "QvFramed - {QvFramedClass}",
                  kClientLine + "QvHidden - {QvClass}",
                  kClientLine + longTitle.substr(0, 255) + " - {QvClass}",
                  kClientLine + "QvNoPid - {QvClass}",
                  kClientLine + "QvNormal - {QvClass}",
                  kClientLine + "QvPlain - {QvClass}",
                  kClientLine + "QvPopup - {QvClass}",
              }))
        << result.output;

    // An independent reader agrees on every listed window's title and class:
    // quelvane's line for each is the one xprop's reading makes.
    const auto unquote = [](const std::string& aValue) {
        // xprop puts a string value in double quotes, and one character is taken from each end. A
        // value shorter than two characters is returned as it is, so the empty value of an absent
        // property stays empty and the fallback to WM_NAME below can test for it.
        return aValue.size() >= 2 ? aValue.substr(1, aValue.size() - 2) : aValue;
    };
    const std::vector<std::string> listed = linesOf(result, kClientLine);
    // Positions in the client's list above. 5 to 9 are missing because they are the utility,
    // skip-taskbar, dock and twin windows, which have no line to compare.
    for (const std::size_t window : {0u, 1u, 2u, 3u, 4u, 10u, 11u, 12u, 13u}) {
        const std::string id = client.window(window);
        std::string title = unquote(xpropValue(server().display(), id, "_NET_WM_NAME"));
        if (title.empty()) title = unquote(xpropValue(server().display(), id, "WM_NAME"));
        const std::string wmClass = xpropValue(server().display(), id, "WM_CLASS");  // "instance", "class"
        // From "inst", "QvLatin" the search finds the comma and space, and the 2 skips them, so
        // that "QvLatin" with its quotes remains and unquote leaves QvLatin.
        const std::string windowClass = unquote(wmClass.substr(wmClass.find(", ") + 2));
        if (title.size() > 255) title.resize(255);  // ASCII here: 255 bytes are 255 units
        const std::string line = kClientLine + title + " - {" + windowClass + "}";
        EXPECT_NE(std::find(listed.begin(), listed.end(), line), listed.end()) << "window " << window << ": " << line;
    }
    // Window 4 was made with WM_NAME alone. Listing it must not have added the other property, and
    // this also shows that its line above came from WM_NAME.
    EXPECT_EQ(xpropValue(server().display(), client.window(4), "_NET_WM_NAME"), "");
    EXPECT_EQ(xpropValue(server().display(), client.window(4), "WM_NAME"), "\"QvCaf\xC3\xA9\"");
}

TEST(X11EndToEnd, RenamesWindowsAndXpropSeesTheNewNames) {
    const TestClient client(server().display(), {"title=QvPlain\tclass=QvClass", "wmname=QvOld\tclass=QvLatin",
                                                 "title=QvDock\tclass=QvClass\ttype=DOCK"});
    const ToolCopy tool(server().display());
    // The exe in [_default] keeps these rules to the test client's windows on the shared server.
    // The lower-case qvplain must find QvPlain, so matching ignores case. The dock window exists
    // but is not in the catalogue, hence the "could not find" line expected for its rule.
    tool.writeRules(
        "[_default]\nexe=x11_test_client\n"
        "[Plain]\ntitle=qvplain\nsettitle=QvRenamed \xE2\x9C\x93\n"
        "[Latin]\nclass=QvLatin\nsettitle=Qv\xC3\x89t\xC3\xA9\n"
        "[Dock]\ntitle=QvDock\nsettitle=never\n");
    const ChildResult result = tool.run({});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::vector<std::string> lines = splitLines(result.output);
    // The banner and the progress line are skipped, leaving what the rules wrote, in the order of
    // the rule file. A rule without a window does not change the exit status, which was 0 above.
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Plain", "-- Success", "Processing Latin", "-- Success",
                                        "Processing Dock", "** Could not find window for this section"}));

    const std::string& display = server().display();
    // A window that has _NET_WM_NAME must show the new name in both properties, so that readers of
    // either one agree.
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"QvRenamed \xE2\x9C\x93\"");
    EXPECT_EQ(xpropValue(display, client.window(0), "WM_NAME"), "\"QvRenamed \xE2\x9C\x93\"");
    // It names itself by WM_NAME alone, and is left so.
    EXPECT_EQ(xpropValue(display, client.window(1), "_NET_WM_NAME"), "");
    EXPECT_EQ(xpropValue(display, client.window(1), "WM_NAME"), "\"Qv\xC3\x89t\xC3\xA9\"");
    EXPECT_EQ(xpropValue(display, client.window(2), "_NET_WM_NAME"), "\"QvDock\"");

    // A second process reads the names back from the server, so the new titles are shown to be on
    // the windows and not just in the memory of the run that wrote them.
    const ChildResult after = tool.run({"/LIST"});
    EXPECT_EQ(linesOf(after, kClientLine),
              (std::vector<std::string>{kClientLine + "Qv\xC3\x89t\xC3\xA9 - {QvLatin}",
                                        kClientLine + "QvRenamed \xE2\x9C\x93 - {QvClass}"}));
}

// An application that names its window by WM_NAME alone gets no _NET_WM_NAME
// from a rename, which would hide every title it sets afterwards.
TEST(X11EndToEnd, AWindowNamedByWmNameAloneShowsItsApplicationsNextTitleAfterARename) {
    TestClient client(server().display(), {"wmname=QvOnlyWmName\tclass=QvWmNameOnly"});
    const ToolCopy tool(server().display());
    tool.writeRules("[_default]\nexe=x11_test_client\n[Only]\nclass=QvWmNameOnly\nsettitle=QvRenamedOnce\n");
    ASSERT_EQ(tool.run({}).exitStatus, 0);
    EXPECT_EQ(linesOf(tool.run({"/LIST"}), kClientLine),
              std::vector<std::string>{kClientLine + "QvRenamedOnce - {QvWmNameOnly}"});
    // The application now sets its own title again through WM_NAME. The reply is awaited before
    // the next listing starts, so the listing is not begun while the command is still on its way
    // to the client.
    ASSERT_EQ(client.send("wmname " + client.window(0) + " QvItsOwnAgain"), "ok");
    EXPECT_EQ(linesOf(tool.run({"/LIST"}), kClientLine),
              std::vector<std::string>{kClientLine + "QvItsOwnAgain - {QvWmNameOnly}"});
}

// A zero byte inside a title is part of it: shown escaped, matched whole.
TEST(X11EndToEnd, AZeroByteInATitleNeitherCutsItNorShowsRaw) {
    // A command-line argument cannot hold a zero byte, since the byte would end it. The title is
    // therefore passed with a bar, and zerobars has the client put a zero byte in the bar's place.
    const TestClient client(server().display(), {"title=QvZero|Tail\tclass=QvZero\tzerobars"});
    const ToolCopy tool(server().display());
    EXPECT_EQ(linesOf(tool.run({"/LIST"}), kClientLine),
              std::vector<std::string>{kClientLine + "QvZero\\x00Tail - {QvZero}"});
    // The pattern needs the text behind the zero byte: a title cut there would be "QvZero", which
    // *Tail does not match, and the rule would report no window.
    tool.writeRules("[_default]\nexe=x11_test_client\n[Zero]\nmatch=wildcard\ntitle=*Tail\nsettitle=QvFound\n");
    const ChildResult renamed = tool.run({});
    EXPECT_NE(renamed.output.find("Processing Zero\n-- Success\n"), std::string::npos) << renamed.output;
}

// The test client's command line holds TABs (they part the fields of each
// window): a title made from it shows each as a space, as on Windows.
TEST(X11EndToEnd, ATabInWhatAPlaceholderPutsInIsASpaceInTheTitle) {
    const TestClient client(server().display(), {"title=QvTabbed\tclass=QvTabs"});
    const ToolCopy tool(server().display());
    tool.writeRules("[_default]\nexe=x11_test_client\n[Tabs]\nclass=QvTabs\nsettitle=[%cmdline%]\n");
    const ChildResult result = tool.run({});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_NE(result.output.find("Processing Tabs\n-- Success\n"), std::string::npos) << result.output;
    const std::string title = xpropValue(server().display(), client.window(0), "_NET_WM_NAME");
    // The client's last two fields are joined by a TAB on its command line and must be joined by a
    // space here. The "]" comes from the rule's settitle and the last quote from xprop. Only the
    // end is compared because the start holds the path of the client.
    EXPECT_TRUE(title.ends_with(" title=QvTabbed class=QvTabs]\"")) << title;
    EXPECT_EQ(title.find('\t'), std::string::npos) << title;
}

TEST(X11EndToEnd, WithoutTheResourceExtensionTheProcessComesFromNetWmPid) {
    // X-Resource lets a client ask the server which process owns a window. With it switched off,
    // _NET_WM_PID is what remains, so the nopid window has no known process and is listed with
    // empty brackets. On the shared server the same kind of window, QvNoPid, is still listed under
    // the client's name.
    const XvfbServer plainServer({"-extension", "X-Resource"});
    const TestClient client(plainServer.display(),
                            {"title=QvWithPid\tclass=QvClass", "title=QvWithoutPid\tclass=QvClass\tnopid"});
    const ChildResult result = runChild({QUELVANE_BINARY, "/list"}, {{"DISPLAY", plainServer.display()}});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    std::vector<std::string> own;
    // Selected by title and not by kClientLine, because one of the two expected lines starts with
    // "[]". Both titles contain "QvWith".
    for (const std::string& line : splitLines(result.output)) {
        if (line.find("QvWith") != std::string::npos) own.push_back(line);
    }
    EXPECT_EQ(own, (std::vector<std::string>{"[] - QvWithoutPid - {QvClass}",
                                             "[x11_test_client] - QvWithPid - {QvClass}"}));
}

TEST(X11EndToEnd, UnderAWindowManagerTheFramesStandForTheirClients) {
    const XvfbServer managed;
    const Openbox windowManager(managed.display());
    const TestClient client(managed.display(), {"title=QvManagedOne\tclass=QvClass",
                                                 "title=QvManagedTwo\tclass=QvOther",
                                                 "title=QvNeverMapped\tclass=QvClass\tunmapped"});
    // Openbox maps windows in its own time, so the test waits for the two that will be shown. The
    // third is never mapped, and waiting for it would not end well.
    waitUntilShown(managed.display(), {client.window(0), client.window(1)});

    const ToolCopy tool(managed.display());
    const ChildResult listed = tool.run({"/list"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    // Each client has one line with its own title, class and process, and the frames openbox puts
    // around the clients add none under this prefix. The window that was never mapped has no frame
    // and is listed too.
    EXPECT_EQ(linesOf(listed, kClientLine),
              (std::vector<std::string>{kClientLine + "QvManagedOne - {QvClass}",
                                        kClientLine + "QvManagedTwo - {QvOther}",
                                        kClientLine + "QvNeverMapped - {QvClass}"}))
        << listed.output;

    tool.writeRules("[Two]\nclass=QvOther\nsettitle=QvRenamedTwo\n");
    const ChildResult renamed = tool.run({});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_NE(renamed.output.find("Processing Two\n-- Success\n"), std::string::npos) << renamed.output;
    // Read by the client's own id, so the rename is shown to have reached the client window and
    // not the frame around it.
    EXPECT_EQ(xpropValue(managed.display(), client.window(1), "_NET_WM_NAME"), "\"QvRenamedTwo\"");
}

// The window manager's own windows are no application's: openbox's check
// window (named by the root's _NET_SUPPORTING_WM_CHECK, mapped and "visible")
// and its override-redirect popups are neither listed nor renamed by a rule
// that takes every window, and /JSON says why.
TEST(X11EndToEnd, TheWindowManagersOwnWindowsAreLeftAlone) {
    const XvfbServer managed;
    const Openbox windowManager(managed.display());
    const TestClient client(managed.display(), {"title=QvManagedApp\tclass=QvClass"});
    // By now openbox has taken one window, so it is running and has set the root property that is
    // read next.
    ASSERT_TRUE(waitForWindowManager(managed.display(), 1)) << "openbox did not take the window";
    const ChildResult root = runChild({"xprop", "-root", "_NET_SUPPORTING_WM_CHECK"}, {{"DISPLAY", managed.display()}});
    const std::size_t hash = root.output.find("# ");
    ASSERT_NE(hash, std::string::npos) << root.output;
    // The property prints as "... # 0x20000c" and a line break. With the hash at 45 and the break
    // at 55, the id starts at 47 and is 55 - 45 - 2 = 8 characters long.
    const std::string check = root.output.substr(hash + 2, root.output.find('\n', hash) - hash - 2);
    const std::string checkName = xpropValue(managed.display(), check, "_NET_WM_NAME");
    // The check window has a title of its own, so its absence from the list below cannot be
    // explained by a missing name.
    ASSERT_EQ(checkName, "\"Openbox\"");

    const ToolCopy tool(managed.display());
    const ChildResult listed = tool.run({"/list"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(linesOf(listed, kClientLine), std::vector<std::string>{kClientLine + "QvManagedApp - {QvClass}"});
    EXPECT_TRUE(linesOf(listed, "[openbox]").empty()) << listed.output;
    EXPECT_EQ(listed.output.find("OPENBOX"), std::string::npos) << listed.output;

    const ChildResult json = tool.run({"/JSON"});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    const std::size_t entry = json.output.find("\"handle\": \"" + check + "\"");
    ASSERT_NE(entry, std::string::npos) << json.output;
    // Searched from the window's own entry onwards, so that the reason of an earlier window is not
    // picked up. The expected text is 25 characters long: 10 for the key, its colon and the space,
    // and 15 for the quoted value.
    const std::size_t reason = json.output.find("\"reason\": ", entry);
    EXPECT_EQ(json.output.substr(reason, 25), "\"reason\": \"windowManager\"") << json.output.substr(entry, 600);

    // The broadest rule there is: a wildcard that fits any title, applied to all windows it finds.
    // The application must get number 1 and the check window must keep the name read before the
    // run.
    tool.writeRules("[Everything]\nmatch=wildcard\ntitle=*\nwindows=all\nsettitle=QvEverything %n%\n");
    const ChildResult renamed = tool.run({});
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    const std::vector<std::string> lines = splitLines(renamed.output);
    ASSERT_GE(lines.size(), 2u) << renamed.output;
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Everything", "-- Success"}));
    EXPECT_EQ(xpropValue(managed.display(), client.window(0), "_NET_WM_NAME"), "\"QvEverything 1\"");
    EXPECT_EQ(xpropValue(managed.display(), check, "_NET_WM_NAME"), checkName);
}

// openbox unmaps the windows of the desktops not in front and leaves them in
// the normal state: hidden=skip passes them over until their desktop is shown.
TEST(X11EndToEnd, AWindowOnAnotherDesktopIsHiddenUntilItsDesktopIsShown) {
    const XvfbServer managed;
    const Openbox windowManager(managed.display());
    const TestClient client(managed.display(), {"title=QvFront\tclass=QvDesks", "title=QvAway\tclass=QvDesks"});
    // Both windows must be on the screen first. Otherwise the wait for the second one to stop
    // being viewable could end before openbox had even mapped it.
    waitUntilShown(managed.display(), client.windows());
    const auto wmctrl = [&](const std::vector<std::string>& someArguments) {
        std::vector<std::string> command{"wmctrl"};
        command.insert(command.end(), someArguments.begin(), someArguments.end());
        return runChild(command, {{"DISPLAY", managed.display()}}).exitStatus;
    };
    // With -i the window is given by its numeric id instead of its title. wmctrl counts desktops
    // from 0, so 1 is the second desktop, behind the one in front.
    ASSERT_EQ(wmctrl({"-i", "-r", client.window(1), "-t", "1"}), 0);
    const auto mapStateOf = [&](const std::string& aWindow) {
        return runChild({"xwininfo", "-id", aWindow}, {{"DISPLAY", managed.display()}}).output;
    };
    // wmctrl sends a request and returns without waiting for openbox to act. The loop asks again
    // after each 10 ms pause, up to 2000 times, which is at least 20 s, and the assertion after it
    // tells a timeout from success.
    for (int attempt = 0; attempt < 2000 && mapStateOf(client.window(1)).find("IsViewable") != std::string::npos; ++attempt) {
        usleep(10000);
    }
    ASSERT_EQ(mapStateOf(client.window(1)).find("IsViewable"), std::string::npos) << "openbox did not move the window";

    const ToolCopy tool(managed.display());
    tool.writeRules("[Desks]\nclass=QvDesks\nhidden=skip\nwindows=all\nsettitle=QvSeen %n%\n");
    const auto titles = [&] {
        return std::vector<std::string>{xpropValue(managed.display(), client.window(0), "_NET_WM_NAME"),
                                        xpropValue(managed.display(), client.window(1), "_NET_WM_NAME")};
    };
    ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    // The window on the other desktop keeps its title and uses up no number: %n% counts the
    // windows the rule takes.
    EXPECT_EQ(titles(), (std::vector<std::string>{"\"QvSeen 1\"", "\"QvAway\""})) << run.output;

    ASSERT_EQ(wmctrl({"-s", "1"}), 0);
    waitUntilShown(managed.display(), {client.window(1)});
    // A different title shows which run wrote what. The first window is now the hidden one and
    // must still carry QvSeen 1 from the earlier run, while the second is the first window this
    // run takes and so gets QvNow 1.
    tool.writeRules("[Desks]\nclass=QvDesks\nhidden=skip\nwindows=all\nsettitle=QvNow %n%\n");
    run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    EXPECT_EQ(titles(), (std::vector<std::string>{"\"QvSeen 1\"", "\"QvNow 1\""})) << run.output;
}

// A window manager taking a window in reparents it into its frame before it
// sets WM_STATE and lists it: in between, the client inside the frame is the
// window, not the frame (openbox with many windows coming showed one missing
// from each /JSON run).
TEST(X11EndToEnd, AWindowTheWindowManagerIsStillTakingInIsListed) {
    // No window manager runs here, so nothing can finish taking the window in while the tool
    // looks. The client makes the frames itself, and nostate leaves the first window in the
    // halfway condition for the whole test. The settled window beside it is the ordinary case for
    // comparison.
    const XvfbServer bare;
    const TestClient client(bare.display(), {"title=QvTakingIn\tclass=QvClass\tframed\tnostate",
                                             "title=QvSettled\tclass=QvClass\tframed"});
    const ToolCopy tool(bare.display());
    const ChildResult listed = tool.run({"/list"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(linesOf(listed, kClientLine),
              (std::vector<std::string>{kClientLine + "QvSettled - {QvClass}", kClientLine + "QvTakingIn - {QvClass}"}))
        << listed.output;
}

// Between setting a new client's WM_STATE to normal and mapping it and its
// frame, a window manager has the window on its way to the screen: a
// hidden=skip run takes it. Its word decides for windows that are not
// viewable: minimised, or on another virtual desktop, they are hidden.
TEST(X11EndToEnd, HiddenSkipTakesAWindowItsWindowManagerIsShowing) {
    const XvfbServer bare;
    // The words added to a window's description, and whether a hidden=skip rule is expected to
    // take the window they make.
    struct Case {
        std::string fields;
        bool shown;
    };
    const std::vector<Case> cases{
        {"framed", true},                      // mapped in a mapped frame: viewable
        {"framed	unmapped", true},            // normal, the frame not shown yet
        {"framed	unmapped	desktop=0", true}, // ... on the desktop in front
        {"framed	unmapped	desktop=4294967295", true},  // ... on every desktop
        {"framed	unmapped	desktop=1", false},  // on another desktop
        {"framed	unmapped	iconic", false},     // minimised
        {"unmapped", false},                     // withdrawn: no WM_STATE
    };
    std::vector<std::string> specs;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // The number keeps the titles apart. These windows share class and process, and with equal
        // titles too they would be ambiguous and left out of the catalogue, so that no rule could
        // take them.
        specs.push_back("title=QvShown " + std::to_string(i) + "\tclass=QvShownClass\t" + cases[i].fields);
    }
    const TestClient client(bare.display(), specs);
    // Set while the client is connected: the server forgets its root's properties when the last client leaves.
    ASSERT_EQ(runChild({"xprop", "-root", "-f", "_NET_CURRENT_DESKTOP", "32c", "-set", "_NET_CURRENT_DESKTOP", "0"},
                       {{"DISPLAY", bare.display()}})
                  .exitStatus,
              0);
    const ToolCopy tool(bare.display());
    tool.writeRules("[Shown]\nclass=QvShownClass\nhidden=skip\nwindows=all\nsettitle=QvTaken\n");
    const ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.output;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        // A window that was passed over must still have its own numbered title. The case on
        // desktop 1 is number 4 in the table, for example, and has to read "QvShown 4".
        EXPECT_EQ(xpropValue(bare.display(), client.window(i), "_NET_WM_NAME"),
                  cases[i].shown ? "\"QvTaken\"" : "\"QvShown " + std::to_string(i) + "\"")
            << cases[i].fields << "\n" << run.output;
    }
}

TEST(X11EndToEnd, WithoutADisplayItSaysWhyAfterTheBannerAndFails) {
    // The list, a plain run and an unknown option meet the missing display in the same way. Even
    // -x ends with this message and status 1, and not with the status 2 an unknown option gives
    // when a display can be opened.
    for (const std::vector<std::string>& arguments :
         {std::vector<std::string>{"/list"}, std::vector<std::string>{}, std::vector<std::string>{"-x"}}) {
        std::vector<std::string> command{QUELVANE_BINARY};
        command.insert(command.end(), arguments.begin(), arguments.end());
        // The empty optional takes DISPLAY out of the child's environment, so the result does not
        // depend on the desktop the tests are started from.
        const ChildResult unset = runChild(command, {{"DISPLAY", std::nullopt}});
        EXPECT_EQ(unset.exitStatus, 1);
        const std::vector<std::string> lines = splitLines(unset.output);
        ASSERT_EQ(lines.size(), 3u) << unset.output;
        EXPECT_TRUE(lines[0].starts_with("Quelvane - Version 1.0")) << lines[0];
        EXPECT_EQ(lines[1], "Finding windows...");
        EXPECT_EQ(lines[2], "** Cannot open an X display: DISPLAY is not set");
    }

    const ChildResult refused = runChild({QUELVANE_BINARY, "/list"}, {{"DISPLAY", ":4242"}});
    EXPECT_EQ(refused.exitStatus, 1);
    const std::vector<std::string> lines = splitLines(refused.output);
    ASSERT_EQ(lines.size(), 3u) << refused.output;
    EXPECT_EQ(lines[1], "Finding windows...");
    // Just the start is compared, because the text after the display's name gives the cause and
    // can differ between systems.
    EXPECT_TRUE(lines[2].starts_with("** Cannot open X display \":4242\": ")) << refused.output;
}

TEST(X11EndToEnd, AFailedWriteToStandardOutputEndsTheRunWithAnError) {
    // Linux fails each write to /dev/full with "No space left on device", which stands in for a
    // full disk. The tool must pass the system's own text on to standard error and end with status
    // 1.
    const ChildResult full =
        runChild({QUELVANE_BINARY, "/list"}, {{"DISPLAY", server().display()}}, {"/dev/full", false});
    EXPECT_EQ(full.exitStatus, 1);
    EXPECT_EQ(full.errors, "quelvane: write to standard output: No space left on device\n");

    // Here the output is a pipe whose reading end is closed. By default the SIGPIPE signal would
    // kill a process that writes to it without a word; the status 1 and the message show that the
    // tool gets the failed write back as an error and reports it.
    const ChildResult closed = runChild({QUELVANE_BINARY, "/list"}, {{"DISPLAY", server().display()}}, {"", true});
    EXPECT_EQ(closed.exitStatus, 1);
    EXPECT_EQ(closed.errors, "quelvane: write to standard output: Broken pipe\n");
}

// Started with descriptor 1 closed, the tool must not let the X connection
// take it (its lines would go into the X protocol stream, and it would wait
// for ever for answers): the first line fails instead, in every mode.
TEST(X11EndToEnd, AClosedStandardOutputFailsTheFirstLine) {
    const TestClient client(server().display(), {"title=QvUntouched\tclass=QvClass"});
    const ToolCopy tool(server().display());
    tool.writeRules("[Rename]\ntitle=QvUntouched\nsettitle=QvTouched\n");
    for (const std::vector<std::string>& arguments : {std::vector<std::string>{"/list"}, std::vector<std::string>{}}) {
        // The last flag starts the tool with standard output closed, in contrast to the full
        // device and the broken pipe of the test before. Writing to a descriptor that is not open
        // gives "Bad file descriptor".
        const ChildResult closed = tool.run(arguments, {}, {}, {"", false, true});
        EXPECT_EQ(closed.exitStatus, 1);
        EXPECT_EQ(closed.errors, "quelvane: write to standard output: Bad file descriptor\n");
    }
    // The plain run had a rule that fits this window. The unchanged title shows that the run ended
    // at its first line, before the rule was applied.
    EXPECT_EQ(xpropValue(server().display(), client.window(0), "_NET_WM_NAME"), "\"QvUntouched\"");
}

// A window's texts are its own: however it names itself, /LIST gives it one
// line, with its controls escaped; a rule still matches the raw title.
TEST(X11EndToEnd, AWindowCannotForgeListLinesOrDriveTheTerminal) {
    // Printed raw, the line break would start a second line that looks like a Firefox window.
    // After it come a carriage return, a sequence that sets the terminal's title, one that clears
    // the screen, and U+202E, which turns the direction of the text. The class carries a colour
    // sequence of its own.
    const std::string forged = "QvNotes\n[firefox-esr] - Bank login\r\x1b]0;owned\x07\x1b[2J\xe2\x80\xae";
    const TestClient client(server().display(),
                            {"title=" + forged + "\tclass=QvForged\x1b[31m\tinstance=i", "title=QvPlain\tclass=QvClass"});
    const ToolCopy tool(server().display());
    const ChildResult listed = tool.run({"/list"});
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    // These three checks go over the whole output and not just this client's lines, so a raw
    // control character in the banner or the heading would be found as well.
    EXPECT_EQ(listed.output.find('\x1b'), std::string::npos);
    EXPECT_EQ(listed.output.find('\r'), std::string::npos);
    EXPECT_EQ(listed.output.find("\xe2\x80\xae"), std::string::npos);
    EXPECT_EQ(linesOf(listed, kClientLine),
              (std::vector<std::string>{
                  kClientLine + "QvNotes\\n[firefox-esr] - Bank login\\r\\e]0;owned\\x07\\e[2J\\u202E - {QvForged\\e[31m}",
                  kClientLine + "QvPlain - {QvClass}"}))
        << listed.output;
    // The forged part is still there as text inside the first window's line, but no line begins
    // with it.
    EXPECT_EQ(linesOf(listed, "[firefox-esr]"), std::vector<std::string>{});

    // An INI line cannot hold the title's line break: the rule names the
    // window by its class, escape character and all.
    tool.writeRules("[Forged]\nclass=QvForged\x1b[31m\nsettitle=QvCaught\n");
    const ChildResult renamed = tool.run({});
    EXPECT_NE(renamed.output.find("Processing Forged\n-- Success\n"), std::string::npos) << renamed.output;
    EXPECT_EQ(xpropValue(server().display(), client.window(0), "_NET_WM_NAME"), "\"QvCaught\"");
}

TEST(X11EndToEnd, WindowsComingAndGoingDuringTheRunAreNoFault) {
    const TestClient steady(server().display(), {"title=QvSteady\tclass=QvClass"});
    // With --churn the client keeps making and closing windows while the lists below are read, so
    // a window can be gone between being found and being asked for its title or class.
    const TestClient churn(server().display(), {"--churn"});
    for (int run = 0; run < 25; ++run) {
        const ChildResult result = runChild({QUELVANE_BINARY, "/list"}, {{"DISPLAY", server().display()}});
        ASSERT_EQ(result.exitStatus, 0) << result.errors;
        const std::vector<std::string> lines = splitLines(result.output);
        ASSERT_GE(lines.size(), 3u);
        for (std::size_t i = 3; i < lines.size(); ++i) {
            EXPECT_TRUE(lines[i].starts_with("[") && lines[i].ends_with("}")) << lines[i];
        }
        // The window that stays must be in each of the 25 lists, however much the others change
        // around it.
        EXPECT_NE(std::find(lines.begin(), lines.end(), kClientLine + "QvSteady - {QvClass}"), lines.end());
    }
}

TEST(X11EndToEnd, WildcardRulesAndPlaceholdersRenameRealWindows) {
    const TestClient client(server().display(), {"title=QvInbox (3) - Mail\tclass=QvMail",
                                                 "title=QvReport-v12.docx - Word\tclass=QvWord",
                                                 "title=QvReport-v1.docx - Word\tclass=QvWord"});
    const ToolCopy tool(server().display());
    tool.writeRules(
        "[_default]\nexe=x11_test_client\nmatch=wildcard\n"
        "[Mail]\ntitle=qvinbox* - mail\nsettitle=[PROD] %title%\n"
        "[Word]\ntitle=QvReport-v??.docx - Word\nsettitle=%EXE% | %class% | %Title% | 100%\n"
        "[Exact]\nmatch=exact\ntitle=QvInbox*\nsettitle=never\n"
        "[Bad]\nmatch=glob\ntitle=x\nsettitle=never\n");
    const ChildResult result = tool.run({});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    const std::vector<std::string> lines = splitLines(result.output);
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()),
              (std::vector<std::string>{"Processing Mail", "-- Success", "Processing Word", "-- Success",
                                        "Processing Exact", "** Could not find window for this section",
                                        "Processing Bad", "** Unknown match mode 'glob' for section"}));
    const std::string& display = server().display();
    EXPECT_EQ(xpropValue(display, client.window(0), "_NET_WM_NAME"), "\"[PROD] QvInbox (3) - Mail\"");
    // Placeholder names are found in whatever case they are written, as %EXE%, %class% and %Title%
    // show. The "%" after 100 has no partner to make a placeholder with and stays as it is.
    EXPECT_EQ(xpropValue(display, client.window(1), "_NET_WM_NAME"),
              "\"x11_test_client | QvWord | QvReport-v12.docx - Word | 100%\"");
    EXPECT_EQ(xpropValue(display, client.window(2), "_NET_WM_NAME"), "\"QvReport-v1.docx - Word\"");
}

// /CHECK says what a run would do with real windows and renames none; the
// run then does just that.
TEST(X11EndToEnd, CheckSaysWhatARunWouldDoAndRenamesNothing) {
    const TestClient client(server().display(), {"title=QvCheckA - prod\tclass=QvCheck",
                                                 "title=QvCheckB - prod\tclass=QvCheck",
                                                 "title=QvCheckStaging\tclass=QvCheck"});
    const std::string& display = server().display();
    // Reads the titles from the server at each call, so the same function serves before the
    // checks, after each of them and after the real run.
    const auto titles = [&] {
        std::vector<std::string> each;
        for (std::size_t i = 0; i < 3; ++i) each.push_back(xpropValue(display, client.window(i), "_NET_WM_NAME"));
        return each;
    };
    const std::vector<std::string> before = titles();
    ASSERT_EQ(before[0], "\"QvCheckA - prod\"");
    const ToolCopy tool(server().display());
    // Six lines long, which is why the lines added by the second case below are reported as 7 and
    // 8. The pattern fits QvCheckA and QvCheckB; QvCheckStaging has no " - prod" and is the window
    // that must stay out.
    const std::string rules =
        "[Prod]\nexe=x11_test_client\nmatch=wildcard\ntitle=QvCheck? - prod\nwindows=all\nsettitle=PROD %n%\n";
    struct Case {
        std::string extra;  // lines after the rule
        std::vector<std::string> problems;
        int status;
    };
    const Case cases[] = {
        {"", {"-- No problem found"}, 0},
        {"titel=QvCheckStaging\n[eyes\n",
         {"** Unknown key 'titel' at line 7 in section [Prod] - did you mean 'title'?",
          "** Line 8 is neither a section header, a key=value pair, a comment nor blank: '[eyes' - a section header "
          "ends with ']'",
          "-- 2 problems found"},
         1},
    };
    for (const Case& each : cases) {
        SCOPED_TRACE(each.extra);
        tool.writeRules(rules + each.extra);
        const ChildResult check = tool.run({"/CHECK"});
        // Status 0 means that no problem was found and 1 that there was at least one. The renames
        // are listed in both cases, so a faulty line elsewhere in the file does not hide what the
        // good rule would do.
        EXPECT_EQ(check.exitStatus, each.status) << check.errors;
        const std::vector<std::string> lines = splitLines(check.output);
        ASSERT_GE(lines.size(), 3u) << check.output;
        std::vector<std::string> expected{"Checking rule file " + tool.ruleFile().string(), "Processing Prod",
                                          kClientLine + "QvCheckA - prod - {QvCheck} to 'PROD 1'",
                                          kClientLine + "QvCheckB - prod - {QvCheck} to 'PROD 2'"};
        // Completes the two window lines, giving for example "-- Would rename [x11_test_client] -
        // QvCheckA - prod - {QvCheck} to 'PROD 1'".
        expected[2].insert(0, "-- Would rename ");
        expected[3].insert(0, "-- Would rename ");
        expected.insert(expected.end(), each.problems.begin(), each.problems.end());
        EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
        EXPECT_EQ(titles(), before) << "nothing renamed";
    }
    // The loop ended with the faulty file in place, so the clean rules are written again. The run
    // must then give the same two windows the same numbers that the check announced.
    tool.writeRules(rules);
    const ChildResult run = tool.run({});
    ASSERT_EQ(run.exitStatus, 0) << run.errors;
    EXPECT_EQ(titles(), (std::vector<std::string>{"\"PROD 1\"", "\"PROD 2\"", "\"QvCheckStaging\""}));
}

TEST(X11EndToEnd, AnUnknownOptionEndsWithStatus2) {
    // A misspelt /WATCH must not start a keeper: runChild waits for the tool to end, and the tool
    // has to say what it did not understand and stop.
    const ChildResult result = runChild({QUELVANE_BINARY, "/WACTH"}, {{"DISPLAY", server().display()}});
    EXPECT_EQ(result.exitStatus, 2) << result.errors;
    const std::vector<std::string> lines = splitLines(result.output);
    // The banner and the progress line come first, then the short hint, then the line that names
    // the argument. The size is asserted because the lines below are read by position.
    ASSERT_EQ(lines.size(), 4u) << result.output;
    EXPECT_EQ(lines[2], "Unknown option - Use /list to get a list of windows");
    EXPECT_EQ(lines[3], "** Unknown option '/WACTH' - quelvane /? lists the options");
}

// What the command line does not say clearly runs nothing: no keeper starts,
// no titles are given back, no click is awaited; the data modes keep their
// standard output empty and say it on standard error.
TEST(X11EndToEnd, ACommandLineNotUnderstoodRunsNothingAndSaysWhy) {
    const TestClient client(server().display(), {"title=QvOptions\tclass=QvOptions"});
    const std::string before = xpropValue(server().display(), client.window(0), "_NET_WM_NAME");
    // One command line, the start of the message it must produce, and which stream carries that
    // message.
    struct Case {
        std::vector<std::string> arguments;
        std::string line;
        bool onStandardError;
    };
    const Case cases[] = {
        {{"--list"}, "** Unknown option '--list' (the option is /LIST)", false},
        {{"/LIST", "/CHECK"}, "** Unknown option '/CHECK' after /LIST: one option at a time", false},
        {{"/WATCH", "extra"}, "** /WATCH takes no argument, not 'extra'", false},
        {{"/RESTORE", "all"}, "** /RESTORE takes no argument, not 'all'", false},
        {{"/CHECK", "a.ini", "b.ini"}, "** /CHECK takes one rule file, not also 'b.ini'", false},
        {{"/PICK", "now"}, "** /PICK takes no argument, not 'now'", true},
        {{"/JSON", "/LIST"}, "** Unknown option '/LIST' after /JSON: one option at a time", true},
    };
    for (const Case& each : cases) {
        std::vector<std::string> command{QUELVANE_BINARY};
        command.insert(command.end(), each.arguments.begin(), each.arguments.end());
        SCOPED_TRACE(each.line);
        const ChildResult result = runChild(command, {{"DISPLAY", server().display()}});
        EXPECT_EQ(result.exitStatus, 2) << result.errors;
        // Both lines are the same on either stream; what differs is what comes before them.
        const std::vector<std::string> expected{"Unknown option - Use /list to get a list of windows",
                                                each.line + " - quelvane /? lists the options"};
        // For /PICK and /JSON a program may be reading the output, so it must stay empty, and
        // standard error holds these two lines with no banner. The other modes write the banner
        // and the progress line first and then the same two lines, which makes four.
        if (each.onStandardError) {
            EXPECT_EQ(result.output, "");
            EXPECT_EQ(splitLines(result.errors), expected);
        } else {
            const std::vector<std::string> lines = splitLines(result.output);
            ASSERT_EQ(lines.size(), 4u) << result.output;
            EXPECT_EQ(lines[1], "Finding windows...");
            EXPECT_EQ(std::vector<std::string>(lines.begin() + 2, lines.end()), expected);
        }
    }
    EXPECT_EQ(xpropValue(server().display(), client.window(0), "_NET_WM_NAME"), before) << "nothing renamed";
}

TEST(X11EndToEnd, VersionWritesTheVersionLineAlone) {
    for (const char* option : {"--version", "/VERSION"}) {
        // No display is needed to say the version.
        const ChildResult result = runChild({QUELVANE_BINARY, option}, {{"DISPLAY", ""}});
        EXPECT_EQ(result.exitStatus, 0) << result.errors;
        // The version comes from the same macro the tool is built with, so a new version needs no
        // change here. The comparison is exact, which also rules out a "Finding windows..." line
        // after it.
        EXPECT_EQ(result.output, "Quelvane - Version " QUELVANE_VERSION
                                 " - retitles desktop windows by the rules in quelvane.ini\n");
        EXPECT_EQ(result.errors, "");
    }
}

// Python's json reads the output: the shape is checked there, and each of the
// lines it prints (handle, pid, exe, host, title, class, catalogued, reason) is
// compared here with what the test knows of its own windows.
std::vector<std::string> windowListAsPythonReadsIt(const ToolCopy& aTool, const ChildResult& aResult) {
    const std::filesystem::path file = aTool.directory() / "window-list.json";
    // The stream is a temporary object and is closed at the end of this statement, so the whole
    // output is in the file before Python opens it. Binary mode keeps the bytes as the tool wrote
    // them.
    std::ofstream(file, std::ios::binary) << aResult.output;
    const ChildResult checked = runChild({"python3", CHECK_WINDOW_LIST_JSON, file.string()});
    // A test function that returns a value cannot use the ASSERT macros, so a failed check is
    // recorded here and the caller goes on with the lines that were printed.
    EXPECT_EQ(checked.exitStatus, 0) << checked.errors << aResult.output;
    return splitLines(checked.output);
}

// A window whose process has ended but is not yet reaped (a zombie, as the
// leader of a process whose other threads still draw): its command line is
// gone, not an empty one that was read.
TEST(X11EndToEnd, JsonSaysAZombiesCommandLineIsGone) {
    // Without X-Resource the process is taken from _NET_WM_PID, which the test can set to the
    // zombie's number. With it the server could name the test client, which is alive.
    const XvfbServer plainServer({"-extension", "X-Resource"});
    const std::string& display = plainServer.display();
    const TestClient client(display, {"title=QvZombie\tclass=QvClass\tnopid"});
    const pid_t zombie = fork();
    ASSERT_GE(zombie, 0);
    // _exit leaves at once. A normal exit would run the destructors of static objects copied from
    // the parent, among them the shared server's.
    if (zombie == 0) _exit(0);
    siginfo_t ended{};
    // WNOWAIT waits until the child has ended but does not reap it, so it stays a zombie and its
    // number cannot go to another process while the tool looks at it.
    ASSERT_EQ(waitid(P_PID, static_cast<id_t>(zombie), &ended, WEXITED | WNOWAIT), 0);
    // _NET_WM_PID is a number on the machine named by WM_CLIENT_MACHINE, so both properties are
    // set and the machine is this one. The buffer starts as zeros and its last byte is not offered
    // to gethostname, so the name is terminated even at full length.
    char host[256] = {};
    ASSERT_EQ(gethostname(host, sizeof(host) - 1), 0);
    const std::string& window = client.window(0);
    ASSERT_EQ(runChild({"xprop", "-display", display, "-id", window, "-f", "WM_CLIENT_MACHINE", "8s", "-set",
                        "WM_CLIENT_MACHINE", host}).exitStatus, 0);
    ASSERT_EQ(runChild({"xprop", "-display", display, "-id", window, "-f", "_NET_WM_PID", "32c", "-set", "_NET_WM_PID",
                        std::to_string(zombie)}).exitStatus, 0);
    const ToolCopy tool(display);
    const ChildResult json = tool.run({"/JSON"});
    ASSERT_EQ(json.exitStatus, 0) << json.errors;
    const std::filesystem::path file = tool.directory() / "window-list.json";
    std::ofstream(file, std::ios::binary) << json.output;
    const ChildResult checked = runChild({"python3", CHECK_WINDOW_LIST_JSON, "--cmdline", file.string()});
    ASSERT_EQ(checked.exitStatus, 0) << checked.errors << json.output;
    const std::vector<std::string> lines = splitLines(checked.output);
    const auto line = std::find_if(lines.begin(), lines.end(),
                                   [&](const std::string& aLine) { return aLine.starts_with(window + "\t"); });
    ASSERT_NE(line, lines.end()) << checked.output;
    // The fields are parted by TABs. The process number is known and the window is catalogued, but
    // the exe is empty, as a zombie has no program any more, and the command line reads "gone".
    EXPECT_EQ(*line, window + "\t" + std::to_string(zombie) + "\t\tnull\tQvZombie\tQvClass\ttrue\tnull\t\tgone\ttrue");
    // Reaps the child now that the tool has been run, which frees its process number.
    ASSERT_EQ(waitpid(zombie, nullptr, 0), zombie);
}

TEST(X11EndToEnd, JsonListsEveryWindowAndWhyItIsLeftOut) {
    // Without X-Resource a window that gives no _NET_WM_PID has no known process.
    const XvfbServer plainServer({"-extension", "X-Resource"});
    const std::string& display = plainServer.display();
    const TestClient client(display, {
                                         "title=QvPlain\tclass=QvClass",
                                         "title=QvUtility\tclass=QvClass\ttype=UTILITY",
                                         "title=QvTwin\tclass=QvClass",
                                         "title=QvTwin\tclass=QvClass",
                                         "title=QvNoPid\tclass=QvClass\tnopid",
                                         "title=Qv \xD0\x9F\xD1\x80\xD0\xB8 \xE4\xB8\x96\tclass=QvClass",
                                         "title=Qv\"Quote\"\\Back\x1b[2J\tclass=QvClass",
                                     });
    const ToolCopy tool(display);
    const ChildResult result = tool.run({"/json"});
    ASSERT_EQ(result.exitStatus, 0) << result.errors;
    EXPECT_TRUE(result.output.starts_with("{")) << "no banner, no progress: " << result.output;
    EXPECT_NE(result.output.find("\\u001b"), std::string::npos) << "control characters are escaped";
    const std::vector<std::string> lines = windowListAsPythonReadsIt(tool, result);

    // Read from a window and not known in advance, because the test client is a process of its
    // own. The windows it makes with a pid share this one.
    const std::string pid = xpropValue(display, client.window(0), "_NET_WM_PID");
    ASSERT_FALSE(pid.empty());
    // Builds a line as the Python script prints it, with the host as null. aFlags is all that
    // follows the class: "true", "null", "true" for a window in the catalogue, or "false" and the
    // reason for one that is left out.
    const auto expected = [&](std::size_t aWindow, const std::string& aPid, const std::string& anExe,
                              const std::string& aTitle, const std::string& aFlags) {
        return client.window(aWindow) + "\t" + aPid + "\t" + anExe + "\tnull\t" + aTitle + "\tQvClass\t" + aFlags;
    };
    std::vector<std::string> own;  // the lines of this test's windows, in document order
    for (const std::string& line : lines) {
        for (std::size_t window = 0; window < 7; ++window) {
            // The TAB after the id makes the match exact, so an id that is the beginning of a
            // longer one is not taken for it.
            if (line.starts_with(client.window(window) + "\t")) own.push_back(line);
        }
    }
    const std::string exe = "x11_test_client";
    // Catalogued first: the one without a process ("|QvNoPid...") leads by key.
    ASSERT_EQ(own.size(), 7u) << result.output;
    EXPECT_EQ(own[0], expected(4, "null", "", "QvNoPid", "true\tnull\ttrue"));
    // Entries 1 to 3, the catalogued windows that have a process. They are looked up one by one,
    // so the test does not fix their order among themselves.
    const std::vector<std::string> catalogued(own.begin() + 1, own.begin() + 4);
    for (const std::string& line : {expected(0, pid, exe, "QvPlain", "true\tnull\ttrue"),
                                    expected(5, pid, exe, "Qv \xD0\x9F\xD1\x80\xD0\xB8 \xE4\xB8\x96", "true\tnull\ttrue"),
                                    expected(6, pid, exe, "Qv\"Quote\"\\Back\x1b[2J", "true\tnull\ttrue")}) {
        EXPECT_NE(std::find(catalogued.begin(), catalogued.end(), line), catalogued.end()) << line;
    }
    // Then the rest, in the order the windows were met.
    EXPECT_EQ(std::vector<std::string>(own.begin() + 4, own.end()),
              (std::vector<std::string>{expected(1, pid, exe, "QvUtility", "false\ttool\ttrue"),
                                        expected(2, pid, exe, "QvTwin", "false\tambiguous\ttrue"),
                                        expected(3, pid, exe, "QvTwin", "false\tambiguous\ttrue")}));
}

TEST(X11EndToEnd, JsonWithoutADisplaySaysWhyOnStandardError) {
    const ChildResult unset = runChild({QUELVANE_BINARY, "/JSON"}, {{"DISPLAY", std::nullopt}});
    // A program that reads the JSON gets an empty output and status 1, while the reason goes to
    // standard error without the banner that /list would write before it.
    EXPECT_EQ(unset.exitStatus, 1);
    EXPECT_EQ(unset.output, "");
    EXPECT_EQ(unset.errors, "** Cannot open an X display: DISPLAY is not set\n");
}

// A window id freed by a closing client and taken by a new one between the
// catalogue and the rename: the new window has the old one's title and class
// but another process, and must be left alone.
TEST(X11EndToEnd, AWindowIdReusedByAnotherClientIsNotRenamed) {
    // A server of its own, since the test depends on which client slot is free: clients of other
    // tests on a shared server could take the slot first.
    const XvfbServer privateServer;
    const std::string& display = privateServer.display();
    // Held by a pointer so that the client can be closed in the middle of the test, while the tool
    // is still running.
    auto original = std::make_unique<TestClient>(display, std::vector<std::string>{"title=QvOriginal\tclass=QvClass"});
    const std::string id = original->window(0);

    const ToolCopy tool(display);
    // Enough output to fill the pipe while the test reads nothing, so that the
    // run waits between its catalogue and the last rule.
    std::string rules;
    // Each filler rule finds nothing and writes two lines, about 65 bytes. 3000 of them make some
    // 194,000 bytes, about three times the 64 KiB a Linux pipe holds by default, so the tool
    // blocks on writing long before it gets to [Target].
    for (int i = 0; i < 3000; ++i) rules += "[Filler " + std::to_string(i) + "]\nexe=absent.exe\nsettitle=x\n";
    rules += "[Target]\ntitle=QvOriginal\nclass=QvClass\nsettitle=QvRenamed\n";
    tool.writeRules(rules);
    const std::unique_ptr<testing::BackgroundChild> run = tool.start({});
    // The rules are applied after the catalogue is built, so this line means that QvOriginal has
    // been recorded. From here on nothing is read, and the tool waits on the full pipe while the
    // windows are exchanged.
    while (run->readLine() != "Processing Filler 0") {
    }

    // The same id for a window of a new client: the server hands a freed
    // client slot, and with it the same ids, to the next client.
    original.reset();
    std::unique_ptr<TestClient> successor;
    // The server may need a moment to free the old client's slot. A successor with another id is
    // closed before the next try so that it does not hold a slot itself, and after 20 tries with a
    // pause of 100 ms each the assertion below reports the failure.
    for (int attempt = 0; attempt < 20 && (successor == nullptr || successor->window(0) != id); ++attempt) {
        successor.reset();
        usleep(100000);
        successor = std::make_unique<TestClient>(display, std::vector<std::string>{"title=QvOriginal\tclass=QvClass"});
    }
    ASSERT_EQ(successor->window(0), id) << "the new client did not get the old window id";

    std::string line;
    // Reading again empties the pipe, which lets the tool work through the remaining fillers and
    // reach the last rule.
    while ((line = run->readLine()) != "Processing Target") {
    }
    // The id is valid again, but the window behind it belongs to another process, so the tool
    // reports the same error 3 as for a window that is gone.
    EXPECT_EQ(run->readLine(), "** Failed to set title - Last Error 0x00000003");
    // The successor had this title from the start. It must not read QvRenamed, although its id,
    // title and class are those the rule was matched with.
    EXPECT_EQ(xpropValue(display, id, "_NET_WM_NAME"), "\"QvOriginal\"");
}

}  // namespace
}  // namespace quelvane::x11test::x11_end_to_end_test
