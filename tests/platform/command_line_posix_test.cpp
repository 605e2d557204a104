// Command-line arguments on POSIX: text for the tool, and for a path the very
// bytes the system gave, UTF-8 or not.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/command_line.h"

namespace platform::command_line_posix_test {
namespace {

// Passes the bytes as the second entry of a two-entry argv and expects one text back, so the
// program name must have been left out.
std::u16string argumentAsText(std::string aBytes) {
    std::string program = "quelvane";
    // Mutable strings supply the char* entries, and both outlive the call. No null pointer follows
    // them, so the count of 2 is the bound.
    std::vector<char*> argv{program.data(), aBytes.data()};
    const std::vector<std::u16string> arguments = commandLineArguments(2, argv.data());
    EXPECT_EQ(arguments.size(), 1u);
    // EXPECT_EQ does not stop the test, so an empty result must not reach front().
    return arguments.empty() ? std::u16string() : arguments.front();
}

TEST(CommandLinePosix, APathIsTheArgumentsOwnBytes) {
    struct Case {
        const char* what;
        std::string bytes;
        std::u16string text;
    };
    // A byte outside well-formed UTF-8 becomes the lone surrogate 0xDC00 plus its value: 0xE9
    // gives U+DCE9, and the cut-short E2 82 gives two units.
    const Case cases[] = {
        {"ASCII", "rules.ini", u"rules.ini"},
        {"UTF-8", "r\xC3\xA9gles \xF0\x9F\x93\x84.ini", u"r\u00E9gles \U0001F4C4.ini"},
        {"bytes that are no UTF-8", "bad\xFF\xFEname.ini", u"bad\xDCFF\xDCFEname.ini"},
        {"Latin-1", "caf\xE9.ini", u"caf\xDCE9.ini"},
        {"an encoded surrogate", "\xED\xA0\x80", u"\xDCED\xDCA0\xDC80"},
        {"an overlong slash", "a\xC0\xAF" "b", u"a\xDCC0\xDCAF" u"b"},
        {"a sequence cut short", "x\xE2\x82", u"x\xDCE2\xDC82"},
        {"beyond U+10FFFF", "\xF4\x90\x80\x80", u"\xDCF4\xDC90\xDC80\xDC80"},
    };
    for (const Case& each : cases) {
        const std::u16string text = argumentAsText(each.bytes);
        EXPECT_EQ(text, each.text) << each.what;
        // The way back must undo that mapping exactly.
        EXPECT_EQ(argumentPath(text).native(), each.bytes) << each.what;
    }
}

}  // namespace
}  // namespace platform::command_line_posix_test
