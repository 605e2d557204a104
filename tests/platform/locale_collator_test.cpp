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
        // Where non-empty sort-key prefixes differ, they order the texts the
        // same way; whole keys order them exactly.
        if (c.left.empty() || c.right.empty()) continue;
        for (const std::size_t bytes : {std::size_t{4}, std::size_t{1000}}) {
            const std::string left = collator.sortKeyPrefix(c.left, bytes);
            const std::string right = collator.sortKeyPrefix(c.right, bytes);
            EXPECT_LE(left.size(), bytes);
            const int byPrefix = sign(left.compare(right));
            if (byPrefix != 0 || bytes == 1000) {
                EXPECT_EQ(byPrefix, c.expected) << "case " << (&c - cases) << " by a prefix of " << bytes;
            }
        }
    }
}

}  // namespace
}  // namespace platform
