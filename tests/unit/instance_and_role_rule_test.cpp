// The X11 instance (WM_CLASS's first part) and role (WM_WINDOW_ROLE) as
// criteria, exclusions and placeholders, applied to the in-memory desktop by
// a plain run; and what a window without them (any Windows window) gives.
#include <gtest/gtest.h>

#include <cctype>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "tests/support/program_run.h"
#include "tests/support/recording_line_writer.h"
#include "tests/support/temp_directory.h"
#include "tests/support/test_desktop.h"
#include "tool/program/program.h"

namespace quelvane::instance_and_role_rule_test {
namespace {

using testing::RecordingLineWriter;
using testing::TempDirectory;
using testing::TestDesktop;
using Lines = std::vector<std::u16string>;

struct InstanceCase {
    const char* name;
    std::string rule;                               // the keys of section [S]
    std::map<std::string, std::u16string> renamed;  // window -> its new title
    std::u16string outcome = u"-- Success";         // the line after "Processing S" (each, for windows=all)
};

class InstanceAndRoleRules : public ::testing::TestWithParam<InstanceCase> {
protected:
    InstanceAndRoleRules() {
        desktop.addProcess(20, u"xterm");
        desktop.addProcess(21, u"xterm");
        desktop.addProcess(30, u"firefox");
        windows["web1"] = desktop.addWindow({u"ssh", u"XTerm", 20, {}, 0, true, {}, u"web1"});
        windows["db1"] = desktop.addWindow({u"ssh", u"XTerm", 21, {}, 0, true, {}, u"db1"});
        windows["browser"] = desktop.addWindow({u"Inbox", u"firefox", 30, {}, 0, true, {}, u"Navigator", u"browser"});
        windows["manager"] =
            desktop.addWindow({u"Library", u"firefox", 30, {}, 0, true, {}, u"Places", u"Organizer"});
        // As every window on Windows: neither an instance nor a role.
        windows["plain"] = desktop.add(u"notepad.exe", u"Untitled - Notepad", u"Notepad");
    }

    TempDirectory directory;
    TestDesktop desktop;
    std::map<std::string, platform::WindowHandle> windows;
};

TEST_P(InstanceAndRoleRules, TakeTheWindowsTheyName) {
    const InstanceCase& c = GetParam();
    directory.write("quelvane.ini", "[S]\n" + c.rule + "\n");
    RecordingLineWriter output;
    ASSERT_EQ(runProgram({}, directory.path() / "quelvane", desktop, output), 0);
    Lines expected{u"Processing S"};
    expected.insert(expected.end(), c.renamed.empty() ? 1 : c.renamed.size(), c.outcome);
    EXPECT_EQ(Lines(output.lines().begin() + 2, output.lines().end()), expected);
    for (const auto& [name, handle] : windows) {
        const auto renamed = c.renamed.find(name);
        if (renamed != c.renamed.end()) {
            EXPECT_EQ(desktop.window(handle).spec.title, renamed->second) << name;
        } else {
            EXPECT_EQ(desktop.window(handle).titleChanges, 0) << name << " is left alone";
        }
    }
}

const InstanceCase kInstanceCases[]{
    // Two xterms of one title are twins in the catalogue: the instance tells them apart.
    {"exact instance", "instance=WEB1\nsettitle=%instance% (%class%)", {{"web1", u"web1 (XTerm)"}}},
    {"instance of twins alike", "match=wildcard\ninstance=*1\nsettitle=X", {}, u"** Could not find window for this section"},
    {"instance is not the class", "class=web1\nsettitle=X", {}, u"** Could not find window for this section"},
    {"wildcard instance", "match=wildcard\ninstance=*1\nwindows=all\nsettitle=[%instance%] %title%",
     {{"web1", u"[web1] ssh"}, {"db1", u"[db1] ssh"}}},
    {"exact role", "role=Organizer\nsettitle=%role% of %exe%", {{"manager", u"Organizer of firefox"}}},
    {"regex role", "match=regex\nrole=^brow\nsettitle=%ROLE%", {{"browser", u"browser"}}},
    {"role exclusion", "exe=firefox\nnotrole=browser\nwindows=all\nsettitle=X", {{"manager", u"X"}}},
    {"instance exclusion",
     "match=wildcard\nclass=XTerm\nnotinstance=db*\nwindows=all\nsettitle=%instance%", {{"web1", u"web1"}}},
    // A window without them: an instance criterion never takes it, an
    // exclusion never keeps it out, and the placeholders put in nothing.
    {"none to match", "exe=notepad.exe\ninstance=notepad\nsettitle=X", {},
     u"** Could not find window for this section"},
    {"none to exclude", "exe=notepad.exe\nnotrole=browser\nsettitle=<%instance%|%role%>", {{"plain", u"<|>"}}},
    {"group of the instance", "match=regex\ninstance=^(?P<tier>[a-z]+)(?P<no>\\d)$\nwindows=all\nsettitle=%tier% #%no%",
     {{"web1", u"web #1"}, {"db1", u"db #1"}}},
    {"a group named as the placeholder", "match=regex\nrole=(?P<Role>.+)\nsettitle=X", {},
     u"** Invalid regular expression in 'role' for section - group name 'Role' is a built-in placeholder"},
};

INSTANTIATE_TEST_SUITE_P(Table, InstanceAndRoleRules, ::testing::ValuesIn(kInstanceCases), [](const auto& anInfo) {
    std::string name;
    for (const char c : std::string_view(anInfo.param.name)) name += std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
    return name;
});

}  // namespace
}  // namespace quelvane::instance_and_role_rule_test
