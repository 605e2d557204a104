// A rule file parsed the way the Windows profile-string service reads one, so
// that a file behaves the same on every platform. Written by hand: no library
// reproduces that service's reading (duplicate sections listed but the first
// one used, first key wins, a key line without "=" that hides later ones,
// quotes, no inline comments), which is the contract.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/ini_file.h"

namespace platform::portable {

// The text of an INI file: UTF-16 (LE or BE) or UTF-8 after a byte-order mark,
// UTF-8 without one. Malformed sequences become U+FFFD, as on Windows.
std::u16string decodeIniText(std::string_view aBytes);

// Whether aBytes start with one of the byte-order marks decodeIniText reads.
bool hasIniByteOrderMark(std::string_view aBytes);

// A line or name without the blanks the reader drops around it (spaces, tabs,
// line ends, form feeds, Ctrl+Z): for a reader of the same lines, the lint.
std::u16string_view trimIniBlanks(std::u16string_view aText);

// The parsed file. It keeps the text once and, for each section and key, only
// where it lies in the text, so that it costs a small multiple of the file's
// size whatever the file holds.
class IniDocument {
public:
    // aText may hold at most 2^32 - 2 units.
    explicit IniDocument(std::u16string aText);

    std::vector<std::u16string> sectionNames() const;
    // The same without copies: each name lives as long as the document.
    template <typename Visit>
    void forEachSectionName(Visit aVisit) const {
        for (const Section& section : fSections) aVisit(text(section.name));
    }

    // The value of aKey in the first section named aSection (names compared
    // without regard to the case of a-z, blanks around the asked names
    // ignored): trimmed and cut at a NUL, quotes still on. nullopt when there
    // is no such section or key, or when the key's first line in that
    // section has no "=". The text lives as long as the document.
    std::optional<std::u16string_view> value(std::u16string_view aSection, std::u16string_view aKey) const;

private:
    struct Span {
        std::uint32_t start = 0;
        std::uint32_t length = 0;
    };
    struct Section {
        Span name;
        std::uint32_t firstKey = 0;  // its keys run up to the next section's firstKey
    };
    struct Key {
        Span name;
        Span value;  // start kNoValue for a line without "="
    };
    static constexpr std::uint32_t kNoValue = UINT32_MAX;

    std::u16string_view text(Span aSpan) const { return std::u16string_view(fText).substr(aSpan.start, aSpan.length); }
    int compareFolded(Span aName, std::u16string_view anOther) const;
    void indexKeys();
    void indexSections();

    std::u16string fText;
    std::vector<Section> fSections;              // the named ones, in file order
    std::vector<Key> fKeys;                      // by section, the first line of each name; after indexing by folded name
    std::vector<std::uint32_t> fSectionsByName;  // into fSections, by folded name, the first of each name kept
};

// The reader's interface over an INI file's decoded text or its bytes.
std::unique_ptr<IniFile> iniFileFromText(std::u16string aText);
std::unique_ptr<IniFile> parseIniFile(std::string_view aBytes);

}  // namespace platform::portable
