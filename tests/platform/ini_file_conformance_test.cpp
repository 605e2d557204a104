// One table of rule-file cases, read by the INI reader of the build: natively
// the tool's own reader, on Windows (and under Wine) the profile-string
// service. Both must give the same answers.
#include "platform/ini_file.h"

#include <gtest/gtest.h>

#include <system_error>

#include "platform/text_encoding.h"
#include "tests/support/temp_directory.h"

namespace platform::ini_file_conformance_test {
namespace {

using quelvane::testing::TempDirectory;
using quelvane::testing::utf16LeWithBom;

struct Lookup {
    std::u16string section, key, fallback, expected;
};

struct IniCase {
    const char* name;
    std::string bytes;
    std::vector<std::u16string> sections;
    std::vector<Lookup> lookups;
};

std::string utf16BeWithBom(std::u16string_view aText) {
    std::string bytes = "\xFE\xFF";
    for (const char16_t unit : aText) {
        bytes += static_cast<char>(unit >> 8);
        bytes += static_cast<char>(unit & 0xFF);
    }
    return bytes;
}

std::vector<IniCase> conformanceCases() {
    const std::u16string longValue(3000, u'v');
    return {
        {"plain", "[Editor]\r\nexe=notepad.exe\r\ntitle=Untitled - Notepad\r\n", {u"Editor"},
         {{u"Editor", u"exe", u"", u"notepad.exe"},
          {u"editor", u"EXE", u"", u"notepad.exe"},
          {u"EDITOR", u"Title", u"", u"Untitled - Notepad"},
          {u"Editor", u"class", u"fallback", u"fallback"},
          {u"Missing", u"exe", u"fallback", u"fallback"}}},
        {"comments and no inline comments",
         "; leading comment\r\n[A]\r\n; exe=commented out\r\nexe=real ; not a comment\r\n", {u"A"},
         {{u"A", u"exe", u"", u"real ; not a comment"}}},
        {"blank lines and spacing",
         "\r\n   \r\n  [  Spaced Name  ]  \r\n\r\n  key  =   value with  inner  spaces   \r\n\tTabbed\t=\tx\t\r\n",
         {u"Spaced Name"},
         {{u"Spaced Name", u"key", u"", u"value with  inner  spaces"}, {u"spaced name", u"tabbed", u"", u"x"}}},
        {"quotes",
         "[Q]\r\na=\"quoted\"\r\nb='single'\r\nc=\"unmatched\r\nd=\"mixed'\r\ne=\"\"\r\nf=\" padded \"\r\n", {u"Q"},
         {{u"Q", u"a", u"", u"quoted"},
          {u"Q", u"b", u"", u"single"},
          {u"Q", u"c", u"", u"\"unmatched"},
          {u"Q", u"d", u"", u"\"mixed'"},
          {u"Q", u"e", u"fallback", u""},
          {u"Q", u"f", u"", u" padded "}}},
        {"repeated sections: listed, first one used",
         "[S]\r\nexe=first\r\n[T]\r\nx=1\r\n[s]\r\nexe=second\r\nclass=only later\r\n", {u"S", u"T", u"s"},
         {{u"S", u"exe", u"", u"first"}, {u"s", u"exe", u"", u"first"}, {u"S", u"class", u"fallback", u"fallback"}}},
        {"repeated keys: the first wins", "[S]\r\nexe=first\r\nEXE=second\r\n", {u"S"},
         {{u"S", u"exe", u"", u"first"}}},
        {"empty values are present", "[S]\r\nexe=\r\ntitle=   \r\n", {u"S"},
         {{u"S", u"exe", u"fallback", u""}, {u"S", u"title", u"fallback", u""}}},
        {"keys before the first section belong to none", "exe=orphan\r\n[S]\r\ntitle=t\r\n", {u"S"},
         {{u"S", u"exe", u"fallback", u"fallback"}, {u"S", u"title", u"", u"t"}}},
        {"malformed lines are passed over", "[Broken\r\n[Good]\r\nno equals sign here\r\nexe=y\r\n=no key\r\n",
         {u"Good"}, {{u"Good", u"exe", u"", u"y"}}},
        {"text after the header", "[Name] trailing words\r\nexe=x\r\n", {u"Name"}, {{u"Name", u"exe", u"", u"x"}}},
        {"only the letters a-z are folded in names",
         "\xEF\xBB\xBF[\xC3\x89T\xC3\x89]\r\nSetTitle=Summer\r\n", {u"\u00c9T\u00c9"},
         {{u"\u00c9t\u00c9", u"settitle", u"", u"Summer"}, {u"\u00e9t\u00e9", u"settitle", u"fallback", u"fallback"}}},
        {"values are cut at 2047 characters", "[S]\r\nsettitle=" + std::string(3000, 'v') + "\r\n", {u"S"},
         {{u"S", u"settitle", u"", longValue.substr(0, 2047)}}},
        {"a quoted value that fills the buffer loses its last character to the closing quote",
         "[S]\r\na=\"" + std::string(2046, 'v') + "\"\r\nb=\"" + std::string(2047, 'v') + "\"\r\nc=\"" +
             std::string(2048, 'v') + "\"\r\n",
         {u"S"},
         {{u"S", u"a", u"", longValue.substr(0, 2046)},
          {u"S", u"b", u"", longValue.substr(0, 2046)},
          {u"S", u"c", u"", longValue.substr(0, 2047)},
          {u"S", u"absent", u"'" + longValue.substr(0, 2047) + u"'", longValue.substr(0, 2046)}}},
        {"LF line ends", "[S]\nexe=x\n[T]\nexe=y", {u"S", u"T"}, {{u"T", u"exe", u"", u"y"}}},
        {"UTF-8 with byte-order mark", "\xEF\xBB\xBF[Caf\xC3\xA9]\r\ntitle=\xC3\x89t\xC3\xA9 \xE2\x82\xAC\r\n",
         {u"Caf\u00e9"}, {{u"Caf\u00e9", u"title", u"", u"\u00c9t\u00e9 \u20ac"}}},
        {"malformed UTF-8 after a byte-order mark",
         "\xEF\xBB\xBF[S]\r\na=\xED\xA0\x80|\xC0\xAF|\xE0\x80\xAF|\xF4\x90\x80\x80|\xF8\x88\r\n"
         "b=\xE2\x82" "b|\xF0\x9F\x98x|\xC3\xA9\xA9|\xF0\x8F\xBF\xBF|\xF4\x8F\xBF\xBF|\xEF\xBF\xBF\r\nc=x\xE2" "a",
         {u"S"},
         {{u"S", u"a", u"", u"\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD|\uFFFD\uFFFD\uFFFD|\uFFFD\uFFFD"},
          {u"S", u"b", u"", u"\uFFFDb|\uFFFDx|\u00E9\uFFFD|\uFFFD\uFFFD\uFFFD|\U0010FFFF|\uFFFF"},
          // cut short by the end of the file: the rest goes into one U+FFFD
          {u"S", u"c", u"", u"x\uFFFD"}}},
        {"UTF-16 LE with byte-order mark", utf16LeWithBom(u"[\u0416urnal]\r\ntitle=\u65e5\u672c \u00e9\r\n"),
         {u"\u0416urnal"}, {{u"\u0416URNAL", u"title", u"", u"\u65e5\u672c \u00e9"}}},
        {"UTF-16 BE with byte-order mark", utf16BeWithBom(u"[S]\r\ntitle=\u00e9\u20ac\r\n"), {u"S"},
         {{u"S", u"title", u"", u"\u00e9\u20ac"}}},
        {"empty file", "", {}, {{u"S", u"exe", u"fallback", u"fallback"}}},
        {"a line without an equals sign is a key that gives the default", "[S]\r\nlonely\r\nexe=x\r\n", {u"S"},
         {{u"S", u"lonely", u"fallback", u"fallback"}, {u"S", u"lonely", u"", u""}, {u"S", u"exe", u"", u"x"}}},
        {"a key line without an equals sign hides the later lines of that key",
         "[n2]\r\nclass=C02\r\nsettitle\r\nsettitle=n2\r\n[n3]\r\nCLASS\r\nclass=C02\r\nexe=e\r\n  exe  \r\n",
         {u"n2", u"n3"},
         {{u"n2", u"settitle", u"", u""},
          {u"n2", u"settitle", u"fallback", u"fallback"},
          {u"n2", u"class", u"", u"C02"},
          {u"n3", u"class", u"", u""},
          {u"n3", u"class", u"fallback", u"fallback"},
          {u"n3", u"exe", u"fallback", u"e"}}},
        {"a key line without an equals sign hides nothing in another section",
         "[A]\r\nexe\r\n[B]\r\nexe=b\r\n[a]\r\nexe=later\r\n", {u"A", u"B", u"a"},
         {{u"A", u"exe", u"fallback", u"fallback"}, {u"B", u"exe", u"fallback", u"b"}}},
        {"a default comes back without trailing spaces and enclosing quotes", "[S]\r\nbare\r\n", {u"S"},
         {{u"S", u"absent", u"trailing  ", u"trailing"},
          {u"S", u"bare", u"trailing  ", u"trailing"},
          {u"Absent", u"exe", u"\"quoted\"", u"quoted"},
          {u"S", u"absent", u"'single'", u"single"},
          {u"S", u"absent", u"\"inner \"", u"inner "},
          {u"S", u"absent", u" leading", u" leading"},
          {u"S", u"absent", u"tab\t", u"tab\t"},
          {u"S", u"absent", u"  ", u" "},
          {u"S", u"absent", u"\"", u"\""},
          {u"S", u"absent", u"\"unmatched'", u"\"unmatched'"}}},
        {"asked names are trimmed", "[S]\r\nexe=x\r\n", {u"S"}, {{u" S\t", u"  exe ", u"", u"x"}}},
        {"a NUL ends a value before its quotes are looked at",
         std::string("[S]\r\nexe=\"a\0b\"\r\ntitle='t'\0'\r\n", 29), {u"S"},
         {{u"S", u"exe", u"", u"\"a"}, {u"S", u"title", u"", u"t"}}},
        {"sections without a name are not listed, nor their keys found",
         "[S]\r\nexe=s\r\n[]\r\nexe=x\r\ntitle=t\r\n[   ]\r\nclass=c\r\n[T]\r\n", {u"S", u"T"},
         {{u"", u"exe", u"fallback", u"fallback"}, {u"S", u"title", u"fallback", u"fallback"},
          {u"S", u"class", u"fallback", u"fallback"}, {u"S", u"exe", u"", u"s"}}},
        {"CR line ends", "[S]\rexe=x\r[T]\rexe=y\r", {u"S", u"T"}, {{u"S", u"exe", u"", u"x"}}},
        {"a NUL ends a name or value", std::string("[S]\r\nexe=a\0b\r\n[T\0U]\r\n", 22), {u"S", u"T"},
         {{u"S", u"exe", u"", u"a"}}},
        {"quotes around a section name are part of it", "[\"Q\"]\r\nexe=x\r\n", {u"\"Q\""},
         {{u"Q", u"exe", u"fallback", u"fallback"}, {u"\"q\"", u"exe", u"", u"x"}}},
        {"the last bracket closes the name", "[a]b]\r\nexe=x\r\n", {u"a]b"}, {{u"A]B", u"exe", u"", u"x"}}},
        {"Ctrl-Z counts as a blank, a no-break space does not",
         "\xEF\xBB\xBF[S]\r\nexe=x\x1a\r\ntitle=\xC2\xA0t\xC2\xA0\r\n", {u"S"},
         {{u"S", u"exe", u"", u"x"}, {u"S", u"title", u"", u"\u00a0t\u00a0"}}},
        {"UTF-16 without a byte-order mark holds no section", std::string("[\0S\0]\0\r\0\n\0e\0=\0x\0", 16), {},
         {{u"S", u"e", u"fallback", u"fallback"}}},
    };
}

TEST(IniFileConformance, ReadsEveryCaseLikeTheProfileService) {
    for (const IniCase& c : conformanceCases()) {
        SCOPED_TRACE(c.name);
        const TempDirectory directory;
        const auto path = directory.write("rules.ini", c.bytes);
        const std::unique_ptr<IniFile> file = openIniFile(path.u16string());
        EXPECT_EQ(file->sectionNames(), c.sections);
        for (const Lookup& lookup : c.lookups) {
            EXPECT_EQ(file->readString(lookup.section, lookup.key, lookup.fallback), lookup.expected)
                << toUtf8(lookup.section) << " / " << toUtf8(lookup.key);
        }
    }
}

TEST(IniFile, AMissingFileCannotBeOpened) {
    const TempDirectory directory;
    EXPECT_THROW(openIniFile((directory.path() / "absent.ini").u16string()), std::system_error);
}

}  // namespace
}  // namespace platform::ini_file_conformance_test
