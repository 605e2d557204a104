// quelvane /?: what the text says.
#include "tool/program/help.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "platform/file_system.h"
#include "platform/text_encoding.h"

namespace quelvane::help_test {
namespace {

namespace fs = std::filesystem;

#ifdef _WIN32
const fs::path kBesideExe = "C:\\Tools\\quelvane.ini";
const fs::path kUserConfig = "C:\\Users\\u\\quelvane.ini";
#else
const fs::path kBesideExe = "/opt/tools/quelvane.ini";
const fs::path kUserConfig = "/home/u/.config/quelvane/quelvane.ini";
#endif

bool hasLine(const std::vector<std::u16string>& someLines, std::u16string_view aStart) {
    return std::any_of(someLines.begin(), someLines.end(),
                       [&](const std::u16string& aLine) { return aLine.starts_with(aStart); });
}

std::u16string joined(const std::vector<std::u16string>& someLines) {
    std::u16string text;
    for (const std::u16string& line : someLines) text += line + u"\n";
    return text;
}

TEST(Help, NamesEveryModeKeyAndExitStatus) {
    const std::vector<std::u16string> lines = helpLines({{kBesideExe}, std::nullopt});
    for (const std::u16string_view mode : {u"  (none) ", u"  /LIST ", u"  /WATCH ", u"  /CHECK [PATH] ", u"  /JSON ", u"  /PICK ", u"  /RENAME [TITLE] ",
                                          u"  /VERSION ", u"  /?, -h, --help "}) {
        EXPECT_TRUE(hasLine(lines, mode)) << platform::toUtf8(mode);
    }
    for (const std::u16string_view key :
         {u"  exe=", u"  title=", u"  class=", u"  notexe=", u"  match=wildcard ", u"  windows=all ", u"  settitle="}) {
        EXPECT_TRUE(hasLine(lines, key)) << platform::toUtf8(key);
    }
    const std::u16string text = joined(lines);
    for (const std::u16string_view part : {u"[_default]", u"match=exact", u"windows=first", u"%title%", u"%exe%",
                                           u"%class%", u"%n%", u"%pid%", u"Exit status: 0 when the run ends", u"1 when the\ndesktop cannot be reached, or /CHECK finds a problem", u"2 for an unknown option, a second option or an argument\nthe option does not take",
                                           u"non-zero\nwhen standard output cannot be written"}) {
        EXPECT_NE(text.find(part), std::u16string::npos) << platform::toUtf8(part);
    }
}

TEST(Help, EndsWithWhereTheManualIs) {
    const std::vector<std::u16string> lines = helpLines({{kBesideExe}, 0}, kBesideExe.parent_path());
#ifdef _WIN32
    // No manual beside the executable: the help says nothing of one.
    EXPECT_FALSE(hasLine(lines, u"More in the manual"));
    EXPECT_EQ(lines.back(), u"when standard output cannot be written.");
    // The archive's manual beside it: the help ends with its path.
    const fs::path directory = fs::temp_directory_path() / L"quelvane-help-manual é";
    fs::create_directories(directory);
    std::ofstream(directory / L"README.html") << "<html></html>";
    const std::vector<std::u16string> withManual = helpLines({{directory / L"quelvane.ini"}, 0}, directory);
    EXPECT_EQ(withManual.back(), u"More in the manual: " + platform::displayPath(directory / L"README.html"));
    fs::remove_all(directory);
#else
    EXPECT_EQ(lines.back(), u"More in the manual page: man quelvane");
#endif
}

TEST(Help, FitsAnEightyColumnTerminal) {
    for (const std::u16string& line : helpLines({{kBesideExe}, 0})) {
        EXPECT_LE(line.size(), 79u) << platform::toUtf8(line);
        EXPECT_EQ(line.find_first_of(u"\t\r\n"), std::u16string::npos);
    }
}

TEST(Help, SaysWhichRuleFileIsUsed) {
    const std::u16string beside = platform::displayPath(kBesideExe);
    const std::u16string user = platform::displayPath(kUserConfig);
    struct Case {
        RuleFileLocation location;
        std::vector<std::u16string> expected;
    };
    const Case cases[] = {
        {{{kBesideExe}, 0}, {u"Rule file:", u"  " + beside + u" - used"}},
        {{{kBesideExe}, std::nullopt}, {u"Rule file:", u"  " + beside + u" - not found"}},
        {{{kBesideExe, kUserConfig}, 0},
         {u"Rule file, the first of these that exists:", u"  " + beside + u" - used", u"  " + user + u" - not read"}},
        {{{kBesideExe, kUserConfig}, 1},
         {u"Rule file, the first of these that exists:", u"  " + beside + u" - not found", u"  " + user + u" - used"}},
        {{{kBesideExe, kUserConfig}, std::nullopt},
         {u"Rule file, the first of these that exists:", u"  " + beside + u" - not found",
          u"  " + user + u" - not found"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::u16string> lines = helpLines(c.location);
        const auto header = std::find(lines.begin(), lines.end(), c.expected.front());
        ASSERT_NE(header, lines.end()) << (&c - cases);
        ASSERT_GE(lines.end() - header, static_cast<std::ptrdiff_t>(c.expected.size()));
        EXPECT_EQ(std::vector<std::u16string>(header, header + static_cast<std::ptrdiff_t>(c.expected.size())),
                  c.expected)
            << (&c - cases);
        // No file but the candidates is named.
        const auto named = std::count_if(lines.begin(), lines.end(), [](const std::u16string& aLine) {
            return aLine.ends_with(u" - used") || aLine.ends_with(u" - not found") || aLine.ends_with(u" - not read");
        });
        EXPECT_EQ(static_cast<std::size_t>(named), c.location.candidates.size()) << (&c - cases);
    }
}

TEST(Help, ShowsAPathWithControlCharactersEscapedOnOneLine) {
    // XDG_CONFIG_HOME may hold anything, a line break and a terminal escape included.
    const fs::path odd = kUserConfig.parent_path() / "line\nbreak\x1b[2J" / "quelvane.ini";
    const std::vector<std::u16string> lines = helpLines({{kBesideExe, odd}, std::nullopt});
    for (const std::u16string& line : lines) {
        EXPECT_EQ(line.find_first_of(u"\n\x1b"), std::u16string::npos) << platform::toUtf8(line);
    }
    EXPECT_TRUE(std::any_of(lines.begin(), lines.end(), [](const std::u16string& aLine) {
        return aLine.find(u"line\\nbreak\\e[2J") != std::u16string::npos && aLine.ends_with(u"quelvane.ini - not found");
    }));
}

#ifndef _WIN32
TEST(Help, NamesAPathThatIsNotUtf8WithoutFailing) {
    // Directory names on Linux are bytes; the file is opened by them, and
    // what cannot be read as UTF-8 only shows as U+FFFD.
    const fs::path odd(std::string("/tmp/caf\xE9/quelvane.ini"));
    EXPECT_TRUE(hasLine(helpLines({{odd}, std::nullopt}), u"  /tmp/caf\uFFFD/quelvane.ini - not found"));
}
#endif

}  // namespace
}  // namespace quelvane::help_test
