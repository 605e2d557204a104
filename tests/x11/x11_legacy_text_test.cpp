// Window texts in the ICCCM's older forms, and properties that are odd but
// legal, from a real xterm and the test client on a private Xvfb; xprop reads
// what quelvane wrote.
#include <unistd.h>

#include <gtest/gtest.h>

#include <sstream>

#include "tests/support/child_process.h"
#include "tests/x11/x11_session.h"

namespace quelvane::x11test::x11_legacy_text_test {
namespace {

// The tool's own locale plays no part in reading or writing window texts.
const testing::EnvironmentChanges kCLocale{{"LANG", "C"}, {"LC_ALL", "C"}};

// Shared by the tests, whose clients come and go: it must not reset itself
// when the last one leaves, refusing the next test's clients meanwhile.
XvfbServer& server() {
    static XvfbServer instance({"-noreset"});
    return instance;
}

// xprop's whole line for a property, "NAME(TYPE) = VALUE", read in a UTF-8 locale.
std::string xpropLine(const std::string& aDisplay, const std::string& aWindowId, const std::string& aProperty) {
    std::string output = testing::runChild({"xprop", "-id", aWindowId, aProperty},
                                           {{"DISPLAY", aDisplay}, {"LC_ALL", "C.UTF-8"}})
                             .output;
    while (!output.empty() && output.back() == '\n') output.pop_back();
    return output;
}

// The id of the first top-level window whose WM_CLASS is aClass (as xwininfo
// shows it, e.g. ("xterm" "XTerm")), waiting at most 20 s for one.
std::string waitForWindowOfClass(const std::string& aDisplay, const std::string& aClass) {
    for (int attempt = 0; attempt < 200; ++attempt) {
        const testing::ChildResult tree = testing::runChild({"xwininfo", "-root", "-children"}, {{"DISPLAY", aDisplay}});
        std::istringstream lines(tree.output);
        for (std::string line; std::getline(lines, line);) {
            if (line.find(aClass) == std::string::npos) continue;
            std::istringstream words(line);
            std::string id;
            words >> id;
            return id;
        }
        usleep(100000);
    }
    return {};
}

const std::string kTerminalTitle = "\xD0\xA2\xD0\xB5\xD1\x80\xD0\xBC\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xBB \xC3\xBC";  // Терминал ü
const std::string kNewTitle =
    "\xD0\x9D\xD0\xBE\xD0\xB2\xD1\x8B\xD0\xB9 \xD1\x82\xD0\xB5\xD1\x80\xD0\xBC\xD0\xB8\xD0\xBD\xD0\xB0\xD0\xBB";  // Новый терминал

TEST(X11LegacyText, AnXtermTitleInCompoundTextIsReadAndWrittenAsXlibDoes) {
    // In a UTF-8 locale xterm writes a title beyond Latin-1 as COMPOUND_TEXT
    // WM_NAME alone, with no _NET_WM_NAME.
    const testing::BackgroundChild xterm({"xterm", "-T", kTerminalTitle, "-e", "sleep", "600"},
                                         {{"DISPLAY", server().display()}, {"LANG", "C.UTF-8"}, {"LC_ALL", "C.UTF-8"}});
    const std::string window = waitForWindowOfClass(server().display(), "(\"xterm\" \"XTerm\")");
    ASSERT_FALSE(window.empty()) << "xterm did not appear";
    ASSERT_EQ(xpropLine(server().display(), window, "WM_NAME"), "WM_NAME(COMPOUND_TEXT) = \"" + kTerminalTitle + "\"");
    ASSERT_EQ(xpropLine(server().display(), window, "_NET_WM_NAME"), "_NET_WM_NAME:  not found.");

    const ToolCopy tool(server().display());
    const testing::ChildResult listed = tool.run({"/LIST"}, {}, kCLocale);
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    EXPECT_EQ(linesStartingWith(listed.output, "[xterm] - "),
              std::vector<std::string>{"[xterm] - " + kTerminalTitle + " - {XTerm}"})
        << listed.output;

    tool.writeRules("\xEF\xBB\xBF[Terminal]\nexe=xterm\ntitle=" + kTerminalTitle + "\nsettitle=" + kNewTitle + "\n");
    const testing::ChildResult renamed = tool.run({}, {}, kCLocale);
    ASSERT_EQ(renamed.exitStatus, 0) << renamed.errors;
    EXPECT_NE(renamed.output.find("Processing Terminal\n-- Success\n"), std::string::npos) << renamed.output;
    EXPECT_EQ(xpropLine(server().display(), window, "WM_NAME"), "WM_NAME(COMPOUND_TEXT) = \"" + kNewTitle + "\"");
    // xterm names itself by WM_NAME alone, and is left so: its own next title shows.
    EXPECT_EQ(xpropLine(server().display(), window, "_NET_WM_NAME"), "_NET_WM_NAME:  not found.");
}

TEST(X11LegacyText, OddButLegalPropertiesAreReadAsTheStandardsSay) {
    const std::string kJapanese = "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E";  // 日本語
    const TestClient client(
        server().display(),
        {
            // _NET_WM_NAME counts only as UTF8_STRING; else WM_NAME is the title.
            "title=QvNotUtf8\tnetwmnametype=STRING\twmname=QvFromWmName\tclass=QvOdd",
            // WM_NAME alone, in COMPOUND_TEXT (JIS X 0208).
            "wmname=\x1b$(B\x46\x7C\x4B\x5C\x38\x6C\x1b(B Qv\twmnametype=COMPOUND_TEXT\tclass=QvOdd",
            // WM_CLASS longer than the first read, and longer than is ever read whole.
            "title=QvLongInstance\tclass=QvLongInstanceClass\tinstancebytes=5000",
            "title=QvHugeInstance\tclass=QvHugeInstanceClass\tinstancebytes=200000",
            // Window types in order of preference: the first known one decides.
            "title=QvNormalThenUtility\tclass=QvTypes\ttypes=NORMAL,UTILITY",
            "title=QvUtilityThenNormal\tclass=QvTypes\ttypes=UTILITY,NORMAL",
            "title=QvUnknownThenUtility\tclass=QvTypes\ttypes=QV_UNKNOWN,UTILITY",
            "title=QvUnknownOnly\tclass=QvTypes\ttypes=QV_UNKNOWN",
            "title=QvDialogThenDock\tclass=QvTypes\ttypes=DIALOG,DOCK",
        });
    const ToolCopy tool(server().display());
    const testing::ChildResult listed = tool.run({"/LIST"}, {}, kCLocale);
    ASSERT_EQ(listed.exitStatus, 0) << listed.errors;
    const std::string prefix = "[x11_test_client] - ";
    EXPECT_EQ(linesStartingWith(listed.output, prefix),
              (std::vector<std::string>{
                  prefix + "QvDialogThenDock - {QvTypes}",
                  prefix + "QvFromWmName - {QvOdd}",
                  prefix + "QvHugeInstance - {QvHugeInstanceClass}",
                  prefix + "QvLongInstance - {QvLongInstanceClass}",
                  prefix + "QvNormalThenUtility - {QvTypes}",
                  prefix + "QvUnknownOnly - {QvTypes}",
                  prefix + kJapanese + " Qv - {QvOdd}",
              }))
        << listed.output;
}

}  // namespace
}  // namespace quelvane::x11test::x11_legacy_text_test
