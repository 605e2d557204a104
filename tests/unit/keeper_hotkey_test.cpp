// The shortcut of "Rename a window…" as /HOTKEY takes it and the menu shows it.
#include "tool/keeper/keeper_hotkey.h"

#include <gtest/gtest.h>

namespace quelvane::keeper_hotkey_test {
namespace {

using H = KeeperHotkey;

TEST(KeeperHotkey, ReadsModifiersAndAKeyInAnyOrderAndCase) {
    // Letters and digits are kept as their upper-case character, function keys as Windows
    // virtual-key codes that run on from F1 at 0x70: F9 is 0x70 + 8 = 0x78, F24 is 0x70 + 23 =
    // 0x87. The shown text has one fixed order and case, however the shortcut was typed.
    const struct {
        const char16_t* text;
        KeeperHotkey hotkey;
        const char16_t* shown;
    } cases[] = {
        {u"Ctrl+Alt+Shift+T", {H::kCtrl | H::kAlt | H::kShift, 'T'}, u"Ctrl+Alt+Shift+T"},
        {u"shift+CTRL+alt+t", {H::kCtrl | H::kAlt | H::kShift, 'T'}, u"Ctrl+Alt+Shift+T"},
        {u"Win+F9", {H::kWin, 0x78}, u"Win+F9"},
        {u"Ctrl+Win+f24", {H::kCtrl | H::kWin, 0x87}, u"Ctrl+Win+F24"},
        {u"Alt+F1", {H::kAlt, 0x70}, u"Alt+F1"},
        {u"Ctrl+Shift+7", {H::kCtrl | H::kShift, '7'}, u"Ctrl+Shift+7"},
    };
    for (const auto& c : cases) {
        const KeeperHotkeyChoice choice = parseKeeperHotkey(c.text);
        EXPECT_EQ(choice.problem, u"");
        EXPECT_EQ(choice.hotkey, std::optional<KeeperHotkey>(c.hotkey));
        // EXPECT_EQ does not end the test, so a refused shortcut must not be dereferenced here.
        if (choice.hotkey) {
            EXPECT_EQ(keeperHotkeyText(*choice.hotkey), c.shown);
        }
    }
    EXPECT_EQ(keeperHotkeyText(kDefaultKeeperHotkey), u"Ctrl+Alt+Shift+T");
}

TEST(KeeperHotkey, OffTurnsItOffAndAnythingElseIsRefusedByName) {
    for (const char16_t* off : {u"off", u"OFF", u"Off"}) {
        const KeeperHotkeyChoice choice = parseKeeperHotkey(off);
        EXPECT_EQ(choice.hotkey, std::nullopt);
        // Off and a refusal both give no hotkey; the empty problem is what sets them apart.
        EXPECT_EQ(choice.problem, u"");
    }
    // Refused are a missing or unknown part, a key without a modifier, a modifier given twice, and
    // function keys outside F1 to F24 or with a leading zero.
    for (const char16_t* odd : {u"", u"T", u"Ctrl+", u"+T", u"Ctrl+Ctrl+T", u"Ctrl+Alt", u"Hyper+T", u"Ctrl+F0",
                                u"Ctrl+F25", u"Ctrl+F100", u"Ctrl+F01", u"Ctrl+TT", u"Ctrl+\u00e9", u"Ctrl+\nT"}) {
        const KeeperHotkeyChoice choice = parseKeeperHotkey(odd);
        EXPECT_EQ(choice.hotkey, std::nullopt) << std::u16string(odd).size();
        EXPECT_TRUE(choice.problem.starts_with(u"** The shortcut '")) << std::u16string(odd).size();
        // One line, whatever was given.
        EXPECT_EQ(choice.problem.find(u'\n'), std::u16string::npos);
    }
}

}  // namespace
}  // namespace quelvane::keeper_hotkey_test
