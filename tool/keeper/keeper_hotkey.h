// The keyboard shortcut of quelvanew.exe's "Rename a window…", as the user
// writes it after /HOTKEY ("Ctrl+Alt+Shift+T", "Win+F9", "off") and as the
// menu shows it. The key is a Windows virtual-key code; the modifiers are
// RegisterHotKey's MOD_ bits.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quelvane {

struct KeeperHotkey {
    static constexpr unsigned kAlt = 0x1;
    static constexpr unsigned kCtrl = 0x2;
    static constexpr unsigned kShift = 0x4;
    static constexpr unsigned kWin = 0x8;

    unsigned modifiers = 0;
    std::uint16_t key = 0;  // 'A'-'Z', '0'-'9', or VK_F1 (0x70) to VK_F24
    bool operator==(const KeeperHotkey&) const = default;
};

// Free on Windows and in the common applications: Ctrl+Alt+Shift with a
// letter is taken by neither, where Win+ combinations keep being claimed by
// Windows itself and Ctrl+Alt alone is AltGr on many keyboards.
inline constexpr KeeperHotkey kDefaultKeeperHotkey{KeeperHotkey::kCtrl | KeeperHotkey::kAlt | KeeperHotkey::kShift, 'T'};

// What /HOTKEY was given: a shortcut, none ("off"), or a text that is neither.
struct KeeperHotkeyChoice {
    std::optional<KeeperHotkey> hotkey;
    std::u16string problem;  // the "** " line; empty when understood
};

// "Ctrl+Alt+Shift+T" (modifiers in any order and letter case, at least one
// of them, each once; a letter, a digit or F1-F24 last), or "off".
KeeperHotkeyChoice parseKeeperHotkey(std::u16string_view aText);

// As the menu shows it: "Ctrl+Alt+Shift+T", modifiers in that order.
std::u16string keeperHotkeyText(const KeeperHotkey& aHotkey);

}  // namespace quelvane
