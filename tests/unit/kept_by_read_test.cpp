// What a read of a window text keeps: at most 255 UTF-16 units, and never
// half a character.
#include <gtest/gtest.h>

#include <string>

#include "platform/desktop.h"

namespace platform::kept_by_read_test {
namespace {

TEST(KeptByRead, AtMost255UnitsNeverHalfACharacter) {
    const std::u16string emoji = u"\U0001F600";
    struct Case {
        std::u16string text, kept;
    };
    const std::vector<Case> cases = {
        {u"", u""},
        {u"short", u"short"},
        {std::u16string(255, u'x'), std::u16string(255, u'x')},
        {std::u16string(300, u'x'), std::u16string(255, u'x')},
        {std::u16string(254, u'x') + emoji, std::u16string(254, u'x')},
        {std::u16string(253, u'x') + emoji + u"tail", std::u16string(253, u'x') + emoji},
        {std::u16string(254, u'x') + emoji + u"tail", std::u16string(254, u'x')},
    };
    for (const Case& each : cases) EXPECT_EQ(keptByRead(each.text), each.kept) << each.text.size() << " units";
}

}  // namespace
}  // namespace platform::kept_by_read_test
