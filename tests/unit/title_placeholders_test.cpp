// %title%, %exe%, %class%, %n% and %pid% in a new title: any letter case,
// every other "%" kept, a replacement never expanded again.
#include "tool/rules/title_placeholders.h"

#include <gtest/gtest.h>

#include "platform/text_encoding.h"

namespace quelvane {
namespace {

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
    EXPECT_EQ(expandTitle(u"%n% %pid%", TitleFacts{u"T", u"e.exe", u"C"}), u"1 ") << "by default the first, process unknown";
}

TEST(TitlePlaceholders, AReplacementIsNeverExpandedAgain) {
    EXPECT_EQ(expandTitle(u"<%title%>", TitleFacts{u"%exe% and %class%", u"e.exe", u"C"}), u"<%exe% and %class%>");
    EXPECT_EQ(expandTitle(u"%exe%title%", TitleFacts{u"T", u"%", u"C"}), u"%title%");
    EXPECT_EQ(expandTitle(u"%class%", TitleFacts{u"T", u"E", u""}), u"");
    EXPECT_EQ(expandTitle(u"%title% %n%", TitleFacts{u"%n% %pid%", u"e", u"C", 2, 9}), u"%n% %pid% 2");
}

}  // namespace
}  // namespace quelvane
