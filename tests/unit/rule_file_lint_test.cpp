// The lint of a rule file's lines: each kind of problem, where it is said,
// and a clean file that has none.
#include "tool/authoring/rule_file_lint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "platform/ini_file.h"
#include "platform/portable/ini_document.h"
#include "platform/text_encoding.h"
#include "tool/rules/rule.h"

namespace quelvane::rule_file_lint_test {
namespace {

using Lines = std::vector<std::u16string>;

// The lint as one list: the file's problems, then each section as "[NAME]"
// (with "(repeat)" for a later one of a name) and its problems.
Lines flattened(const RuleFileLint& aLint) {
    Lines lines = aLint.fileProblems;
    for (const RuleFileLint::Section& section : aLint.sections) {
        lines.push_back(u"[" + section.name + u"]" + (section.repeat ? u" (repeat)" : u""));
        lines.insert(lines.end(), section.problems.begin(), section.problems.end());
    }
    return lines;
}

TEST(RuleFileLint, EachKindOfProblemIsSaidOnALineOfItsOwn) {
    struct Case {
        const char* name;
        std::string text;
        Lines expected;
    };
    const Case cases[] = {
        {"clean: comments, blanks, defaults, quotes, every key",
         "; rules\n\n[_default]\nmatch=wildcard\nhidden=skip\n[Editor]\n  EXE = notepad.exe  \ntitle=\"* - Notepad\"\n"
         "class=Notepad\ncmdline=*\nwindows=all\nSetTitle=Pad %n%\n; [Old]\n[Other]\nexe=a.exe\nsettitle=\n",
         {u"[_default]", u"[Editor]", u"[Other]"}},
        {"a mistyped key, near a known one",
         "[Terminals]\nexe=xterm\ntitel=Other\nsetitle=PROD\n",
         {u"[Terminals]",
          u"** Unknown key 'titel' at line 3 in section [Terminals] - did you mean 'title'?",
          u"** Unknown key 'setitle' at line 4 in section [Terminals] - did you mean 'settitle'?"}},
        {"an unknown key near none",
         "[Eyes]\nmonitor=2\n",
         {u"[Eyes]", u"** Unknown key 'monitor' at line 2 in section [Eyes] - the keys are exe, title, class, "
                     u"instance, role, cmdline, notexe, nottitle, notclass, notinstance, notrole, notcmdline, match, "
                     u"windows, hidden, settitle"}},
        {"exclusions, in the defaults and in a rule, and one mistyped",
         "[_default]\nnotexe=steam.exe\n[Browsers]\nexe=firefox.exe\nNotTitle=Private*\nnotclas=x\nsettitle=B\n",
         {u"[_default]", u"[Browsers]",
          u"** Unknown key 'notclas' at line 6 in section [Browsers] - did you mean 'notclass'?"}},
        {"a header without its bracket, a hash comment, a key without a name, a bare word",
         "[A]\nexe=a\n[eyes\n# note\n=x\nsettitle\n",
         {u"[A]",
          u"** Line 3 is neither a section header, a key=value pair, a comment nor blank: '[eyes' - a section header "
          u"ends with ']'",
          u"** Line 4 is neither a section header, a key=value pair, a comment nor blank: '# note' - a comment starts "
          u"with ';'",
          u"** Line 5 is neither a section header, a key=value pair, a comment nor blank: '=x'",
          u"** Line 6 is neither a section header, a key=value pair, a comment nor blank: 'settitle'"}},
        {"keys before the first section, and a header without a name",
         "exe=a.exe\n; fine\nsettitle=A\n[]\ntitle=lost\n[B]\nexe=b\n",
         {u"** Line 1 comes before the first section, so no rule reads it: 'exe=a.exe'",
          u"** Line 3 comes before the first section, so no rule reads it: 'settitle=A'",
          u"** Line 4 is a section header without a name: no rule reads the lines under it", u"[B]"}},
        {"a section name used again, in another letter case",
         "[Editor]\nexe=a\n[Other]\nexe=b\n[EDITOR]\nexe=c\ntitel=x\n",
         {u"[Editor]", u"[Other]", u"[EDITOR] (repeat)",
          u"** Section [EDITOR] at line 5 has the name of the one at line 1: a run reads that first one's keys for "
          u"it, not its own"}},
        {"a key repeated in its section, also after a line without =",
         "[A]\ntitle=one\nTITLE=two\nsettitle\nsettitle=New\n[B]\ntitle=three\n",
         {u"[A]", u"** Key 'TITLE' at line 3 in section [A] repeats line 2: the first one counts",
          u"** Line 4 is neither a section header, a key=value pair, a comment nor blank: 'settitle'",
          u"** Key 'settitle' at line 5 in section [A] repeats line 4: the first one counts", u"[B]"}},
        {"a new title in the defaults section",
         "[_DEFAULT]\nexe=a\nsettitle=x\n",
         {u"[_DEFAULT]",
          u"** Key 'settitle' at line 3 in section [_DEFAULT] gives no default: each rule takes it from its own section"}},
        {"texts escaped as window texts are",
         "[Ev\x1B[2Jil]\nti\x07tle=x\n",
         {u"[Ev\x1B[2Jil]", u"** Unknown key 'ti\\x07tle' at line 2 in section [Ev\\e[2Jil] - did you mean 'title'?"}},
        {"CR LF and CR alone each end one line",
         "[A]\r\nexe=a\r\n\r\nbad\rtitel=x\r\n",
         {u"[A]", u"** Line 4 is neither a section header, a key=value pair, a comment nor blank: 'bad'",
          u"** Unknown key 'titel' at line 5 in section [A] - did you mean 'title'?"}},
        {"UTF-16 with its byte-order mark, decoded as the reader does",
         std::string("\xFF\xFE[\0A\0]\0\n\0t\0i\0t\0e\0l\0=\0x\0", 24),
         {u"[A]", u"** Unknown key 'titel' at line 2 in section [A] - did you mean 'title'?"}},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(flattened(lintRuleFile(each.text)), each.expected) << each.name;
    }
}

TEST(RuleFileLint, CountsEveryProblem) {
    EXPECT_EQ(lintRuleFile("[A]\nexe=a\nsettitle=b\n").problemCount(), 0u);
    EXPECT_EQ(lintRuleFile("").problemCount(), 0u);
    EXPECT_EQ(lintRuleFile("x=1\n[A]\ntitel=b\n[A]\n").problemCount(), 3u);
}

TEST(RuleFileLint, TheLikelyKeyIsTheNearestWithinReach) {
    struct Case {
        std::u16string key;
        std::optional<std::u16string_view> meant;
    };
    const Case cases[] = {
        {u"titel", u"title"},      {u"setitle", u"settitle"}, {u"Settitel", u"settitle"}, {u"ex", u"exe"},
        {u"exec", u"exe"},         {u"windwos", u"windows"},  {u"hiden", u"hidden"},      {u"clas", u"class"},
        {u"cmdlin", u"cmdline"},   {u"matches", u"match"},    {u"monitor", std::nullopt}, {u"x", std::nullopt},
        {u"commandline", std::nullopt}, {u"", std::nullopt},
    };
    for (const Case& each : cases) {
        EXPECT_EQ(likelyRuleKey(each.key), each.meant) << platform::toUtf8(each.key);
    }
}

// The lint reads the lines as this platform's reader does (on Windows the
// profile service itself, reading in the ANSI code page): the same sections,
// in the same order, on every file of the reader's fuzzing corpus (odd bytes,
// encodings, line ends, NULs); every problem one "** " line.
TEST(RuleFileLint, NamesTheSectionsTheReaderNames) {
    std::size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(QUELVANE_INI_CORPUS)) {
        std::ifstream in(entry.path(), std::ios::binary);
        const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        const RuleFileLint lint = lintRuleFile(bytes);
        Lines names;
        for (const RuleFileLint::Section& section : lint.sections) names.push_back(section.name);
        EXPECT_EQ(names, platform::iniFileFromBytes(bytes)->sectionNames()) << entry.path();
        Lines problems = lint.fileProblems;
        for (const RuleFileLint::Section& section : lint.sections) {
            problems.insert(problems.end(), section.problems.begin(), section.problems.end());
        }
        for (const std::u16string& line : problems) {
            EXPECT_TRUE(line.starts_with(u"** ") && line.find_first_of(u"\r\n") == std::u16string::npos)
                << entry.path() << ": " << platform::toUtf8(line);
        }
        ++files;
    }
    EXPECT_GT(files, 100u);
}

// Every key a rule reads is one the lint knows: both go by one table.
TEST(RuleFileLint, KnowsEveryKeyARuleReads) {
    std::string text = "[_default]\n";
    for (const RuleKey& key : kRuleKeys) {
        if (key.fromDefaults) text += platform::toUtf8(key.name) + "=x\n";
    }
    text += "[A]\n";
    for (const RuleKey& key : kRuleKeys) text += platform::toUtf8(key.name) + "=x\n";
    EXPECT_EQ(lintRuleFile(text).problemCount(), 0u) << text;
    EXPECT_EQ(std::size(kRuleKeys), 16u);
}

// A reader that takes a file without a byte-order mark in a single-byte code
// page: each byte its own character (code page 1252 where it agrees with
// Latin-1, as every byte these cases use does).
std::u16string readAsLatin1(std::string_view someBytes) {
    if (platform::portable::hasIniByteOrderMark(someBytes)) return platform::portable::decodeIniText(someBytes);
    std::u16string text;
    for (const char byte : someBytes) text.push_back(static_cast<unsigned char>(byte));
    return text;
}

// Text an editor saved as UTF-8 without a mark, where such a file is read in
// the ANSI code page: one line says so, and how that line reads (escaped as
// window texts are: here the dash's bytes read as C1 controls).
TEST(RuleFileLint, UnmarkedUtf8ReadInACodePageIsSaidOnce) {
    const std::u16string warning =
        u"** Line 3 is UTF-8, but a rule file without a byte-order mark is read in the ANSI code page (1252): "
        u"'settitle=R\u00E9gistre \u2013 caf\u00E9' reads as 'settitle=R\u00C3\u00A9gistre \u00E2\\x80\\x93 "
        u"caf\u00C3\u00A9' - save the file as \"UTF-8 with BOM\" or \"UTF-16 LE\" (Notepad: File, Save as, "
        u"Encoding)";
    const std::string utf8 = "[Ledger]\r\nexe=ledger.exe\r\nsettitle=R\xC3\xA9gistre \xE2\x80\x93 caf\xC3\xA9\r\n"
                             "title=\xC3\xA9t\xC3\xA9\r\n";
    struct Case {
        const char* what;
        std::string bytes;
        std::optional<unsigned> codePage;
        Lines expected;
    };
    const Case cases[] = {
        {"UTF-8 without a mark", utf8, 1252, {warning, u"[Ledger]"}},
        {"the same where such a file is read as UTF-8", utf8, std::nullopt, {u"[Ledger]"}},
        {"UTF-8 with its mark", "\xEF\xBB\xBF" + utf8, 1252, {u"[Ledger]"}},
        {"text in the code page itself", "[Ledger]\nexe=ledger.exe\nsettitle=R\xE9gistre\n", 1252, {u"[Ledger]"}},
        {"ASCII alone", "[Ledger]\nexe=ledger.exe\nsettitle=Register\n", 1252, {u"[Ledger]"}},
        {"a sequence UTF-8 does not allow (a surrogate)", "[Ledger]\nsettitle=\xED\xA0\x80\nexe=l\n", 1252,
         {u"[Ledger]"}},
        {"an overlong form", "[Ledger]\nsettitle=\xC0\xAF\nexe=l\n", 1252, {u"[Ledger]"}},
        {"a sequence cut at the end", "[Ledger]\nexe=l\nsettitle=\xE2\x80", 1252, {u"[Ledger]"}},
    };
    for (const Case& each : cases) {
        const RuleFileLint lint = lintRuleFile(each.bytes, {readAsLatin1, each.codePage});
        EXPECT_EQ(flattened(lint), each.expected) << each.what;
    }
}

// The lint reads the lines the reader reads: under a double-byte code page a
// trail byte may be "]" or "=", which UTF-8 would take for the end of a header.
TEST(RuleFileLint, ReadsTheTextAsTheReaderDecodesIt) {
    // As code page 932 reads these bytes: 0x83 0x5D is one character.
    const auto readAs932 = [](std::string_view someBytes) {
        std::u16string text;
        for (std::size_t i = 0; i < someBytes.size(); ++i) {
            if (someBytes[i] == '\x83' && i + 1 < someBytes.size()) {
                text.push_back(u'\u30BE');
                ++i;
            } else {
                text.push_back(static_cast<unsigned char>(someBytes[i]));
            }
        }
        return text;
    };
    const std::string bytes = "[Doc\x83]\nexe=doc.exe\nsettitle=D\n";
    EXPECT_EQ(flattened(lintRuleFile(bytes, {readAs932, 932})),
              (Lines{u"** Line 1 is neither a section header, a key=value pair, a comment nor blank: '[Doc\u30BE' - a "
                     u"section header ends with ']'",
                     u"** Line 2 comes before the first section, so no rule reads it: 'exe=doc.exe'",
                     u"** Line 3 comes before the first section, so no rule reads it: 'settitle=D'"}));
    EXPECT_EQ(flattened(lintRuleFile(bytes, {platform::portable::decodeIniText, std::nullopt})),
              (Lines{u"[Doc\uFFFD]"}));
}

}  // namespace
}  // namespace quelvane::rule_file_lint_test
