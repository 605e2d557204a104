// The lint of a rule file's lines: each kind of problem, where it is said,
// and a clean file that has none.
#include "tool/authoring/rule_file_lint.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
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
// (with "(repeat)" for a later one of a name) and its problems. The lint
// keeps a section's name as its key alone: NAME is the section's own of
// someNames, in file order, when it has that key ("?" when not).
Lines flattened(const RuleFileLint& aLint, const Lines& someNames) {
    Lines lines = aLint.fileProblems;
    for (std::size_t i = 0; i < aLint.sections.size(); ++i) {
        const RuleFileLint::Section& section = aLint.sections[i];
        const bool named = i < someNames.size() && sectionKey(someNames[i]) == section.nameKey;
        const std::u16string name = named ? someNames[i] : u"?";
        lines.push_back(u"[" + name + u"]" + (section.repeat ? u" (repeat)" : u""));
        const std::span<const std::u16string> problems = aLint.problemsOf(i);
        lines.insert(lines.end(), problems.begin(), problems.end());
    }
    return lines;
}

// The section names in the "[NAME]" lines of someLines.
Lines namesIn(const Lines& someLines) {
    Lines names;
    for (const std::u16string& line : someLines) {
        if (!line.starts_with(u"[")) continue;
        names.push_back(line.substr(1, line.rfind(u']') - 1));
    }
    return names;
}

// The lint as flattened shows it, its sections named as someExpected names them.
Lines flattenedAs(const RuleFileLint& aLint, const Lines& someExpected) {
    return flattened(aLint, namesIn(someExpected));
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
        EXPECT_EQ(flattenedAs(lintRuleFile(each.text), each.expected), each.expected) << each.name;
    }
}

// The total adds the problems of the file to those of its sections. In the last text x=1 stands
// before any section, titel is unknown and the second [A] repeats a name, which makes 3. An empty
// text has none.
TEST(RuleFileLint, CountsEveryProblem) {
    EXPECT_EQ(lintRuleFile("[A]\nexe=a\nsettitle=b\n").problemCount(), 0u);
    EXPECT_EQ(lintRuleFile("").problemCount(), 0u);
    EXPECT_EQ(lintRuleFile("x=1\n[A]\ntitel=b\n[A]\n").problemCount(), 3u);
}

// A file of more faulty lines than the lint keeps: the first ones kept where
// they stand (the file's and the sections' alike), the rest counted, and
// every section still there to pair with the reader's.
TEST(RuleFileLint, KeepsTheFirstProblemsAndCountsTheRest) {
    const std::size_t extra = 7;
    std::string text = "before=1\n[A]\nexe=a\nsettitle=b\n";
    for (std::size_t i = 1; i < kLintLinesKept + extra; ++i) text += "[S" + std::to_string(i) + "]\nk=v\n";
    const RuleFileLint lint = lintRuleFile(text);
    ASSERT_EQ(lint.sections.size(), kLintLinesKept + extra);
    EXPECT_EQ(lint.fileProblems.size(), 1u);
    EXPECT_EQ(lint.fileProblems.size() + lint.sectionProblems.size(), kLintLinesKept);
    EXPECT_EQ(lint.untold, extra);
    EXPECT_EQ(lint.problemCount(), kLintLinesKept + extra);
    EXPECT_TRUE(lint.problemsOf(0).empty());
    ASSERT_EQ(lint.problemsOf(1).size(), 1u);
    EXPECT_EQ(lint.problemsOf(1)[0], u"** Unknown key 'k' at line 6 in section [S1] - the keys are " +
                                         std::u16string(u"exe, title, class, instance, role, cmdline, notexe, "
                                                        u"nottitle, notclass, notinstance, notrole, notcmdline, "
                                                        u"match, windows, hidden, settitle"));
    EXPECT_EQ(lint.problemsOf(kLintLinesKept - 1).size(), 1u) << "the last section kept";
    EXPECT_TRUE(lint.problemsOf(kLintLinesKept).empty()) << "the first section past the limit";
    EXPECT_EQ(lint.untoldLine(), u"** 7 more problems in the file's lines not listed: only the first 1000 are");
    EXPECT_EQ(lintRuleFile("[A]\nexe=a\nsettitle=b\n").untoldLine(), u"");
}

// A repeated key and a repeated section are told by their names as the
// reader compares them, among many names.
TEST(RuleFileLint, TellsRepeatsAmongManyNames) {
    std::string text = "[S]\n";
    for (int i = 0; i < 5000; ++i) text += "k" + std::to_string(i) + "=v\n";
    text += "K4999=w\n[s]\n";
    const RuleFileLint lint = lintRuleFile(text);
    EXPECT_EQ(lint.problemCount(), 5000u + 2u);
    ASSERT_EQ(lint.sections.size(), 2u);
    EXPECT_TRUE(lint.sections[1].repeat);
    EXPECT_EQ(lint.sections[1].nameKey, sectionKey(u"S"));
    EXPECT_EQ(lint.untold, 5002u - kLintLinesKept);
    const RuleFileLint small = lintRuleFile("[S]\nk1=v\nK1=w\n[T]\nk1=v\n[s]\n");
    EXPECT_EQ(flattened(small, {u"S", u"T", u"s"}),
              (Lines{u"[S]",
                     u"** Unknown key 'k1' at line 2 in section [S] - the keys are exe, title, class, instance, role, "
                     u"cmdline, notexe, nottitle, notclass, notinstance, notrole, notcmdline, match, windows, "
                     u"hidden, settitle",
                     u"** Key 'K1' at line 3 in section [S] repeats line 2: the first one counts", u"[T]",
                     u"** Unknown key 'k1' at line 5 in section [T] - the keys are exe, title, class, instance, role, "
                     u"cmdline, notexe, nottitle, notclass, notinstance, notrole, notcmdline, match, windows, "
                     u"hidden, settitle",
                     u"[s] (repeat)",
                     u"** Section [s] at line 6 has the name of the one at line 1: a run reads that first one's keys "
                     u"for it, not its own"}));
}

// Letter case does not count, so Settitel still leads to settitle. Nearness is not one fixed
// number of edits: matches is two deletions from match and gets it, while x is two insertions from
// exe and gets nothing. A key as far off as commandline gets no suggestion either, nor does an
// empty one.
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
        const Lines names = platform::iniFileFromBytes(bytes)->sectionNames();
        ASSERT_EQ(lint.sections.size(), names.size()) << entry.path();
        for (std::size_t i = 0; i < names.size(); ++i) {
            EXPECT_EQ(lint.sections[i].nameKey, sectionKey(names[i])) << entry.path() << ": section " << i;
        }
        Lines problems = lint.fileProblems;
        problems.insert(problems.end(), lint.sectionProblems.begin(), lint.sectionProblems.end());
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
        EXPECT_EQ(flattenedAs(lint, each.expected), each.expected) << each.what;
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
    EXPECT_EQ(flattened(lintRuleFile(bytes, {readAs932, 932}), Lines{}),
              (Lines{u"** Line 1 is neither a section header, a key=value pair, a comment nor blank: '[Doc\u30BE' - a "
                     u"section header ends with ']'",
                     u"** Line 2 comes before the first section, so no rule reads it: 'exe=doc.exe'",
                     u"** Line 3 comes before the first section, so no rule reads it: 'settitle=D'"}));
    EXPECT_EQ(flattened(lintRuleFile(bytes, {platform::portable::decodeIniText, std::nullopt}), Lines{u"Doc\uFFFD"}),
              (Lines{u"[Doc\uFFFD]"}));
}

}  // namespace
}  // namespace quelvane::rule_file_lint_test
