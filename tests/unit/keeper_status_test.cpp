// The keeper's tooltip: what it says, and that it fits.
#include "tool/keeper/keeper_status.h"

#include <gtest/gtest.h>

namespace quelvane::keeper_status_test {
namespace {

TEST(KeeperTooltip, SaysWhatTheKeeperDoesWithWhichRules) {
    const struct {
        KeeperStatus status;
        const char16_t* tooltip;
    } cases[] = {
        {{u"C:\\Tools\\quelvane.ini", 3, 2, false, false, false},
         u"quelvane - keeping titles\n3 rules, 2 windows held\nC:\\Tools\\quelvane.ini"},
        {{u"C:\\Tools\\quelvane.ini", 1, 1, false, false, false},
         u"quelvane - keeping titles\n1 rule, 1 window held\nC:\\Tools\\quelvane.ini"},
        {{u"C:\\Tools\\quelvane.ini", 0, 0, true, false, false},
         u"quelvane - paused\n0 rules, no window held\nC:\\Tools\\quelvane.ini"},
        {{u"C:\\Tools\\quelvane.ini", 2, 0, false, true, false},
         u"quelvane - keeping titles\n2 rules, no window held\nC:\\Tools\\quelvane.ini\nThe log cannot be written"},
        // No rule file: where it would be made, not "0 rules".
        {{u"C:\\Users\\u\\AppData\\Roaming\\quelvane\\quelvane.ini", 0, 0, false, false, true},
         u"quelvane - keeping titles\nNo rule file yet: Edit rules makes\n"
         u"C:\\Users\\u\\AppData\\Roaming\\quelvane\\quelvane.ini"},
        {{u"C:\\Tools\\quelvane.ini", 0, 0, true, false, true},
         u"quelvane - paused\nNo rule file yet: Edit rules makes\nC:\\Tools\\quelvane.ini"},
    };
    for (const auto& testCase : cases) EXPECT_EQ(keeperTooltip(testCase.status), testCase.tooltip);
}

TEST(KeeperTooltip, ALongPathLosesItsMiddleAndTheTooltipFits) {
    const std::u16string path = u"C:\\Users\\" + std::u16string(200, u'x') + u"\\quelvane\\quelvane.ini";
    for (const bool logUnwritable : {false, true}) {
        const std::u16string tooltip = keeperTooltip({path, 12, 10, false, logUnwritable, false});
        EXPECT_EQ(tooltip.size(), kTooltipLength);
        EXPECT_TRUE(tooltip.starts_with(u"quelvane - keeping titles\n12 rules, 10 windows held\nC:\\Users\\...x"))
            << logUnwritable;
        const std::u16string end = logUnwritable ? u"\\quelvane\\quelvane.ini\nThe log cannot be written"
                                                 : u"\\quelvane\\quelvane.ini";
        EXPECT_TRUE(tooltip.ends_with(end)) << logUnwritable;
    }
}

TEST(KeeperTooltip, NeverCutsACharacterInTwo) {
    // U+1F600 is a surrogate pair: cut between its halves, it would show as garbage.
    std::u16string path;
    for (int i = 0; i < 60; ++i) path += u"\U0001F600";
    const std::u16string tooltip = keeperTooltip({path, 1, 0, false, false, false});
    EXPECT_LE(tooltip.size(), kTooltipLength);
    const std::size_t cut = tooltip.find(u"...");
    ASSERT_NE(cut, std::u16string::npos);
    EXPECT_EQ(tooltip[cut + 3], u'\xD83D') << "after the cut, a whole character";
    EXPECT_EQ(tooltip[cut - 1], u'\xDE00') << "before the cut, a whole character";
}

}  // namespace
}  // namespace quelvane::keeper_status_test
