// %title%, %exe%, %class%, %n% and %pid% in a new title: any letter case,
// every other "%" kept, a replacement never expanded again.
#include "tool/rules/title_placeholders.h"

#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace quelvane::title_placeholders_test {
namespace {

// The results are those of a scan from left to right in which a "%" that opens no full placeholder
// is kept and the scan goes on right after it. In "%%title%" the first "%" stays and the second
// opens %title%; in "%exe%%" the last one is left over.
TEST(TitlePlaceholders, ExpandsTheThreeWordsAndNothingElse) {
    struct Case {
        std::u16string_view pattern, expected;
    };
    // The window: title "Inbox (3) - Mail", exe "mail.exe", class "MailFrame".
    const Case cases[] = {
        {u"[PROD] %title%", u"[PROD] Inbox (3) - Mail"},
        {u"%TITLE% (%Exe%, %cLaSs%)", u"Inbox (3) - Mail (mail.exe, MailFrame)"},
        {u"%title%%title%", u"Inbox (3) - MailInbox (3) - Mail"},
        {u"100% done", u"100% done"},
        {u"%", u"%"},
        {u"%%", u"%%"},
        {u"%%title%", u"%Inbox (3) - Mail"},
        {u"%title", u"%title"},
        {u"%titles%", u"%titles%"},
        {u"%s and %1 and %path%", u"%s and %1 and %path%"},
        {u"%exe%%", u"mail.exe%"},
        {u"%t\u0131tle%", u"%t\u0131tle%"},  // dotless i is no ASCII letter
        {u"no placeholder", u"no placeholder"},
        {u"", u""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandTitle(c.pattern, TitleFacts{u"Inbox (3) - Mail", u"mail.exe", u"MailFrame"}), c.expected)
            << platform::toUtf8(c.pattern);
    }
}

// What a placeholder puts in is shown as a user expects in a title: a TAB
// (which Windows draws as a bar) and a line break as a space, other control
// characters left out; the rule's own text is as written.
TEST(TitlePlaceholders, ControlCharactersInWhatAPlaceholderPutsInAreShownAsATitleShowsThem) {
    using namespace std::string_view_literals;
    struct Case {
        std::u16string_view text, expected;
    };
    const Case cases[] = {
        {u"a\tb", u"a b"},
        {u"a\t\tb", u"a  b"},
        {u"line 1\r\nline 2", u"line 1 line 2"},
        {u"line 1\nline 2\rline 3", u"line 1 line 2 line 3"},
        {u"v\vf\f", u"v f "},
        {u"bell\a, escape\x1b[31m, nul\0!"sv, u"bell, escape[31m, nul!"},
        {u"delete\x7f, c1\x9b, next line\x85" u"end", u"delete, c1, next line end"},
        {u"separators\u2028\u2029", u"separators  "},
        {u"caf\u00e9 \U0001F600", u"caf\u00e9 \U0001F600"},
    };
    for (const Case& c : cases) {
        TitleFacts facts{c.text, c.text, c.text};
        facts.commandLine = c.text;
        const unitWindowFinder::TNamedGroups groups{{u"ticket", std::u16string(c.text)}};
        facts.groups = &groups;
        for (const std::u16string_view placeholder : {u"%title%", u"%exe%", u"%class%", u"%cmdline%", u"%ticket%"}) {
            EXPECT_EQ(expandTitle(u"\t[" + std::u16string(placeholder) + u"]", facts),
                      u"\t[" + std::u16string(c.expected) + u"]")
                << platform::toUtf8(c.text) << " in " << platform::toUtf8(placeholder);
        }
    }
}

// Number and process id are printed as unsigned decimals: 4294967295, the largest 32-bit value,
// must not turn into -1.
TEST(TitlePlaceholders, NumberAndProcessIdTellIdenticalWindowsApart) {
    struct Case {
        std::u16string_view pattern;
        std::uint32_t number, processId;
        std::u16string_view expected;
    };
    // The window: title "Terminal", exe "term.exe", class "Term".
    const Case cases[] = {
        {u"Terminal %n%", 1, 4242, u"Terminal 1"},
        {u"Terminal %N%", 12, 4242, u"Terminal 12"},
        {u"%title% [%n%] (%PID%)", 3, 4242, u"Terminal [3] (4242)"},
        {u"%Pid%/%exe%/%class%", 1, 4294967295u, u"4294967295/term.exe/Term"},
        {u"pid %pid%.", 2, 0, u"pid ."},  // unknown: nothing put in
        {u"%n%%n%", 7, 1, u"77"},
        {u"%n %pid %nn% %p%", 1, 5, u"%n %pid %nn% %p%"},
        {u"%%n%%", 4, 5, u"%4%"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(expandTitle(c.pattern, TitleFacts{u"Terminal", u"term.exe", u"Term", c.number, c.processId}),
                  c.expected)
            << platform::toUtf8(c.pattern);
    }
    // Leaving out the last two facts gives number 1 and process id 0; the id expands to nothing,
    // so the space after the 1 remains.
    EXPECT_EQ(expandTitle(u"%n% %pid%", TitleFacts{u"T", u"e.exe", u"C"}), u"1 ") << "by default the first, process unknown";
}

TEST(TitlePlaceholders, AReplacementIsNeverExpandedAgain) {
    EXPECT_EQ(expandTitle(u"<%title%>", TitleFacts{u"%exe% and %class%", u"e.exe", u"C"}), u"<%exe% and %class%>");
    // The "%" put in for %exe% is followed by the pattern's own "title%", and together they spell
    // %title%. Output is not scanned again, so it stays.
    EXPECT_EQ(expandTitle(u"%exe%title%", TitleFacts{u"T", u"%", u"C"}), u"%title%");
    EXPECT_EQ(expandTitle(u"%class%", TitleFacts{u"T", u"E", u""}), u"");
    // The title's %n% and %pid% are copied as they stand, while the pattern's own %n% becomes 2;
    // the id 9 appears nowhere.
    EXPECT_EQ(expandTitle(u"%title% %n%", TitleFacts{u"%n% %pid%", u"e", u"C", 2, 9}), u"%n% %pid% 2");
}

}  // namespace
}  // namespace quelvane::title_placeholders_test
