// A rule file parsed the way the Windows profile-string service reads one, so
// that a file behaves the same on every platform. Written by hand: no library
// reproduces that service's reading (duplicate sections listed but the first
// one used, first key wins, quotes, no inline comments), which is the contract.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/ini_file.h"

namespace platform::portable {

// The text of an INI file: UTF-16 (LE or BE) or UTF-8 after a byte-order mark,
// UTF-8 without one. Malformed sequences become U+FFFD.
std::u16string decodeIniText(std::string_view aBytes);

class IniDocument {
public:
    explicit IniDocument(std::u16string_view aText);

    const std::vector<std::u16string>& sectionNames() const { return fSectionNames; }

    // The value of aKey in the first section named aSection (names compared
    // without regard to case), blanks trimmed and one pair of enclosing quotes
    // removed; nullopt when there is no such section or key.
    std::optional<std::u16string> value(std::u16string_view aSection, std::u16string_view aKey) const;

private:
    struct Section {
        std::unordered_map<std::u16string, std::u16string> values;  // by folded key; the first one wins
    };

    std::vector<std::u16string> fSectionNames;
    std::vector<Section> fSections;
    std::unordered_map<std::u16string, std::size_t> fFirstSection;  // folded name -> index into fSections
};

// The reader's interface over the INI file whose bytes are aBytes.
std::unique_ptr<IniFile> parseIniFile(std::string_view aBytes);

}  // namespace platform::portable
