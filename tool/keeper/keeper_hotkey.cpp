#include "tool/keeper/keeper_hotkey.h"

#include <array>
#include <utility>

#include "tool/rules/display_text.h"

namespace quelvane {
namespace {

constexpr std::uint16_t kHotkeyF1 = 0x70;
constexpr int kHotkeyHighestF = 24;

constexpr std::array<std::pair<std::u16string_view, unsigned>, 4> kHotkeyModifierNames{{
    {u"Ctrl", KeeperHotkey::kCtrl},
    {u"Alt", KeeperHotkey::kAlt},
    {u"Shift", KeeperHotkey::kShift},
    {u"Win", KeeperHotkey::kWin},
}};

char16_t hotkeyUpper(char16_t aCharacter) { return aCharacter >= u'a' && aCharacter <= u'z' ? aCharacter - 32 : aCharacter; }

bool hotkeySameLetters(std::u16string_view aText, std::u16string_view aName) {
    if (aText.size() != aName.size()) return false;
    for (std::size_t i = 0; i < aText.size(); ++i) {
        if (hotkeyUpper(aText[i]) != hotkeyUpper(aName[i])) return false;
    }
    return true;
}

std::optional<std::uint16_t> hotkeyKeyNamed(std::u16string_view aText) {
    if (aText.size() == 1) {
        const char16_t key = hotkeyUpper(aText[0]);
        if ((key >= u'A' && key <= u'Z') || (key >= u'0' && key <= u'9')) return static_cast<std::uint16_t>(key);
        return std::nullopt;
    }
    if (aText.size() > 3 || hotkeyUpper(aText[0]) != u'F') return std::nullopt;
    int number = 0;
    for (const char16_t digit : aText.substr(1)) {
        if (digit < u'0' || digit > u'9') return std::nullopt;
        number = number * 10 + (digit - u'0');
    }
    if (number < 1 || number > kHotkeyHighestF || aText[1] == u'0') return std::nullopt;
    return static_cast<std::uint16_t>(kHotkeyF1 + number - 1);
}

KeeperHotkeyChoice hotkeyNotUnderstood(std::u16string_view aText) {
    return {std::nullopt, u"** The shortcut '" + displayText(std::u16string(aText)) +
                              u"' is not understood: give modifiers and a key, such as Ctrl+Alt+Shift+T "
                              u"(Ctrl, Alt, Shift, Win; A-Z, 0-9, F1-F24), or off"};
}

}  // namespace

KeeperHotkeyChoice parseKeeperHotkey(std::u16string_view aText) {
    if (hotkeySameLetters(aText, u"off")) return {};
    KeeperHotkey hotkey;
    std::size_t start = 0;
    for (;;) {
        const std::size_t plus = aText.find(u'+', start);
        const std::u16string_view part = aText.substr(start, plus == std::u16string_view::npos ? aText.npos : plus - start);
        if (plus == std::u16string_view::npos) {
            const std::optional<std::uint16_t> key = part.empty() ? std::nullopt : hotkeyKeyNamed(part);
            if (!key || hotkey.modifiers == 0) return hotkeyNotUnderstood(aText);
            hotkey.key = *key;
            return {hotkey, u""};
        }
        unsigned modifier = 0;
        for (const auto& [name, bit] : kHotkeyModifierNames) {
            if (hotkeySameLetters(part, name)) modifier = bit;
        }
        if (modifier == 0 || (hotkey.modifiers & modifier) != 0) return hotkeyNotUnderstood(aText);
        hotkey.modifiers |= modifier;
        start = plus + 1;
    }
}

std::u16string keeperHotkeyText(const KeeperHotkey& aHotkey) {
    std::u16string text;
    for (const auto& [name, bit] : kHotkeyModifierNames) {
        if ((aHotkey.modifiers & bit) != 0) text += std::u16string(name) + u"+";
    }
    if (aHotkey.key >= kHotkeyF1 && aHotkey.key < kHotkeyF1 + kHotkeyHighestF) {
        const int number = aHotkey.key - kHotkeyF1 + 1;
        text += u'F';
        if (number >= 10) text += static_cast<char16_t>(u'0' + number / 10);
        text += static_cast<char16_t>(u'0' + number % 10);
    } else {
        text += static_cast<char16_t>(aHotkey.key);
    }
    return text;
}

}  // namespace quelvane
