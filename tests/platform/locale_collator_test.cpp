// The locale comparison that orders and de-duplicates window keys; the same
// cases hold for CompareStringW on Windows and for ICU elsewhere.
#include "platform/locale_collator.h"

#include <gtest/gtest.h>

namespace platform {
namespace {

int sign(int aValue) { return (aValue > 0) - (aValue < 0); }

TEST(LocaleCollator, IgnoresCaseKeepsAccentsAndOrdersKeys) {
    struct Case {
        std::u16string_view left, right;
        int expected;
    };
    const Case cases[] = {
        {u"a.exe|Abc|C", u"A.EXE|abc|c", 0},
        {u"\u00c9", u"\u00e9", 0},
        {u"\u00e9cole", u"ecole", 1},
        {u"|x|y", u"a.exe|x|y", -1},
        {u"b.exe|X|C", u"a.exe|Y|D", 1},
        {u"a.exe|b|D", u"a.exe|\u00c9cole|D", -1},
        {u"", u"", 0},
        {u"", u"a", -1},
        {u"abc", u"abcd", -1},
    };
    const LocaleCollator& collator = userLocaleCollator();
    for (const Case& c : cases) {
        EXPECT_EQ(sign(collator.compare(c.left, c.right)), c.expected) << "case " << (&c - cases);
        EXPECT_EQ(sign(collator.compare(c.right, c.left)), -c.expected) << "case " << (&c - cases) << " reversed";
    }
}

}  // namespace
}  // namespace platform
