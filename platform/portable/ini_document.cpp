#include "platform/portable/ini_document.h"

#include <algorithm>
#include <array>
#include <stdexcept>

namespace platform::portable {
namespace {

bool isBlank(char16_t aChar) {
    return aChar == u' ' || aChar == u'\t' || aChar == u'\v' || aChar == u'\f' || aChar == u'\r' ||
           aChar == u'\n' || aChar == 0x1A;
}

std::u16string_view trim(std::u16string_view aText) { return trimIniBlanks(aText); }

// What a C-string interface would hand out: the text up to the first NUL.
std::u16string_view upToNul(std::u16string_view aText) { return aText.substr(0, aText.find(u'\0')); }

// Names compare without regard to the case of the letters a-z (the profile
// service, as Wine runs it, folds no other letters).
char16_t fold(char16_t aUnit) {
    return aUnit >= u'A' && aUnit <= u'Z' ? static_cast<char16_t>(aUnit + (u'a' - u'A')) : aUnit;
}

int compareFoldedText(std::u16string_view aLeft, std::u16string_view aRight) {
    const std::size_t common = std::min(aLeft.size(), aRight.size());
    for (std::size_t i = 0; i < common; ++i) {
        const char16_t left = fold(aLeft[i]);
        const char16_t right = fold(aRight[i]);
        if (left != right) return left < right ? -1 : 1;
    }
    return aLeft.size() == aRight.size() ? 0 : (aLeft.size() < aRight.size() ? -1 : 1);
}

// Remembers, by a hash of its folded form, the last entry read with each of
// a few thousand names, so that the repeats of a name are dropped as they
// are read instead of being stored and sorted away. A name it has forgotten
// is still dropped by the sort: it only saves time and memory.
class RecentNames {
public:
    static constexpr std::uint32_t kNone = UINT32_MAX;
    RecentNames() { fSlots.fill(kNone); }
    std::uint32_t& slot(std::u16string_view aName) {
        std::uint32_t hash = 2166136261u;  // FNV-1a
        for (const char16_t unit : aName) hash = (hash ^ fold(unit)) * 16777619u;
        return fSlots[hash % fSlots.size()];
    }

private:
    std::array<std::uint32_t, 4096> fSlots{};
};

// A name as the service compares an asked one: up to a NUL, blanks trimmed.
std::u16string_view askedName(std::u16string_view aName) { return trim(upToNul(aName)); }

// A value as the service copies it into the caller's buffer of
// kIniValueBuffer units: one pair of enclosing quotes removed, cut to fit.
// The closing quote is dropped by cutting the copy's last unit, so a quoted
// text that fills the buffer to its last unit loses that unit instead.
std::u16string copyOut(std::u16string_view aValue) {
    const bool quoted = aValue.size() >= 2 && (aValue.front() == u'"' || aValue.front() == u'\'') &&
                        aValue.back() == aValue.front();
    if (quoted) aValue.remove_prefix(1);
    std::u16string copy(aValue.substr(0, kIniValueBuffer - 1));
    if (quoted && aValue.size() <= kIniValueBuffer && !copy.empty()) copy.pop_back();
    return copy;
}

// A default as the service takes it: up to a NUL, trailing spaces dropped,
// though never the first character.
std::u16string_view asDefault(std::u16string_view aDefault) {
    aDefault = upToNul(aDefault);
    while (aDefault.size() > 1 && aDefault.back() == u' ') aDefault.remove_suffix(1);
    return aDefault;
}

// The code point of a multi-byte sequence whose lead byte (with
// aFollowing continuation bytes to come) is already taken; anIndex is moved
// over the continuation bytes it takes. It takes one only while the sequence
// can still be valid with it, so overlong forms, surrogates and code points
// beyond U+10FFFF stop where they show; nullopt for those.
std::optional<char32_t> sequence(unsigned char aLead, std::size_t aFollowing, std::string_view aBytes,
                                 std::size_t& anIndex) {
    if (aFollowing == 0) return std::nullopt;  // not a lead byte
    const auto next = [&] { return static_cast<char32_t>(static_cast<unsigned char>(aBytes[anIndex]) ^ 0x80); };
    char32_t code = aLead & (aFollowing == 1 ? 0x1F : aFollowing == 2 ? 0x0F : 0x07);
    if (aFollowing == 3) {
        if (next() >= 0x40) return std::nullopt;
        code = (code << 6) | next();
        ++anIndex;
        if (code < 0x10) return std::nullopt;
    }
    if (aFollowing >= 2) {
        if (next() >= 0x40) return std::nullopt;
        code = (code << 6) | next();
        if (code >= (0x110000 >> 6)) return std::nullopt;
        ++anIndex;
        if (code < 0x20 || (code >= (0xD800 >> 6) && code <= (0xDFFF >> 6))) return std::nullopt;
    }
    if (next() >= 0x40) return std::nullopt;
    code = (code << 6) | next();
    ++anIndex;
    if (code < 0x80) return std::nullopt;
    return code;
}

// UTF-8 read as Windows' converter reads it (MultiByteToWideChar, as Wine
// runs it), so that malformed text gives the same units: the valid start of
// a malformed sequence is one U+FFFD, and a sequence that the end of the
// text cuts short takes the rest of the text into its U+FFFD. Written here
// because no converter at hand replaces by these rules.
std::u16string decodeUtf8(std::string_view aBytes) {
    constexpr char16_t kReplacement = 0xFFFD;
    std::u16string text(aBytes.size(), u'\0');  // never more units than bytes
    std::size_t length = 0;
    std::size_t i = 0;
    while (i < aBytes.size()) {
        const auto lead = static_cast<unsigned char>(aBytes[i++]);
        if (lead < 0x80) {
            text[length++] = lead;
            continue;
        }
        const std::size_t following = lead >= 0xC2 && lead <= 0xDF   ? 1
                                      : lead >= 0xE0 && lead <= 0xEF ? 2
                                      : lead >= 0xF0 && lead <= 0xF4 ? 3
                                                                     : 0;
        if (i + following > aBytes.size()) {
            text[length++] = kReplacement;
            break;
        }
        const std::optional<char32_t> code = sequence(lead, following, aBytes, i);
        if (!code) {
            text[length++] = kReplacement;
        } else if (*code < 0x10000) {
            text[length++] = static_cast<char16_t>(*code);
        } else {
            text[length++] = static_cast<char16_t>(0xD800 + ((*code - 0x10000) >> 10));
            text[length++] = static_cast<char16_t>(0xDC00 + ((*code - 0x10000) & 0x3FF));
        }
    }
    text.resize(length);
    return text;
}

// A last byte that makes no whole unit is a unit of its own. The service
// reads it so too (it swaps whole units only), but takes its other half from
// whatever lies in memory after the file; this reader takes zero.
std::u16string decodeUtf16(std::string_view aBytes, bool aBigEndian) {
    std::u16string text;
    text.reserve((aBytes.size() + 1) / 2);
    for (std::size_t i = 0; i + 1 < aBytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(aBytes[i]);
        const auto second = static_cast<unsigned char>(aBytes[i + 1]);
        text += static_cast<char16_t>(aBigEndian ? (first << 8) | second : (second << 8) | first);
    }
    if (aBytes.size() % 2 != 0) text += static_cast<char16_t>(static_cast<unsigned char>(aBytes.back()));
    return text;
}

}  // namespace

std::u16string_view trimIniBlanks(std::u16string_view aText) {
    while (!aText.empty() && isBlank(aText.front())) aText.remove_prefix(1);
    while (!aText.empty() && isBlank(aText.back())) aText.remove_suffix(1);
    return aText;
}

bool hasIniByteOrderMark(std::string_view aBytes) {
    return aBytes.starts_with("\xFF\xFE") || aBytes.starts_with("\xFE\xFF") || aBytes.starts_with("\xEF\xBB\xBF");
}

std::u16string decodeIniText(std::string_view aBytes) {
    if (aBytes.starts_with("\xFF\xFE")) return decodeUtf16(aBytes.substr(2), false);
    if (aBytes.starts_with("\xFE\xFF")) return decodeUtf16(aBytes.substr(2), true);
    if (aBytes.starts_with("\xEF\xBB\xBF")) aBytes.remove_prefix(3);
    return decodeUtf8(aBytes);
}

IniDocument::IniDocument(std::u16string aText) : fText(std::move(aText)) {
    if (fText.size() >= kNoValue) throw std::length_error("INI text too long");
    const std::u16string_view whole(fText);
    const auto spanOf = [&](std::u16string_view aPart) {
        return Span{static_cast<std::uint32_t>(aPart.data() - whole.data()), static_cast<std::uint32_t>(aPart.size())};
    };

    // Lines before the first section header, and in a section without a
    // name, belong to no section that can be asked for: they are dropped; so
    // are the lines of a section whose name came before, since only the
    // first section of a name is asked.
    RecentNames recentSections;
    RecentNames recentKeys;
    bool keysCount = false;
    std::size_t lineStart = 0;
    while (lineStart < whole.size()) {
        std::size_t lineEnd = whole.find_first_of(u"\r\n", lineStart);
        if (lineEnd == std::u16string_view::npos) lineEnd = whole.size();
        const std::u16string_view line = trim(whole.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty()) continue;

        if (line.front() == u'[') {
            const std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos && close > 0) {
                const std::u16string_view name = upToNul(trim(line.substr(1, close - 1)));
                keysCount = false;
                if (name.empty()) continue;
                std::uint32_t& seen = recentSections.slot(name);
                const bool repeat = seen != RecentNames::kNone && compareFolded(fSections[seen].name, name) == 0;
                fSections.push_back({spanOf(name), static_cast<std::uint32_t>(fKeys.size())});
                if (!repeat) {
                    seen = static_cast<std::uint32_t>(fSections.size() - 1);
                    fSectionsByName.push_back(seen);
                    keysCount = true;
                }
                continue;
            }
        }
        // A comment is a key in the service too, but one whose name starts
        // with ";", and so is a key without a name: no asked name finds them.
        if (!keysCount || line.front() == u';') continue;

        const std::size_t equals = line.find(u'=');
        const std::u16string_view name = upToNul(trim(line.substr(0, equals)));
        if (name.empty()) continue;
        std::uint32_t& seen = recentKeys.slot(name);
        if (seen != RecentNames::kNone && seen >= fSections.back().firstKey &&
            compareFolded(fKeys[seen].name, name) == 0) {
            continue;  // the first line of a key wins
        }
        // A line without "=" is a key without a value: asked for, it gives
        // the default, and it hides a later line with the same key.
        const Span value = equals == std::u16string_view::npos ? Span{kNoValue, 0}
                                                                : spanOf(trim(line.substr(equals + 1)));
        seen = static_cast<std::uint32_t>(fKeys.size());
        fKeys.push_back({spanOf(name), value});
    }
    indexKeys();
    indexSections();
}

int IniDocument::compareFolded(Span aName, std::u16string_view anOther) const {
    return compareFoldedText(text(aName), anOther);
}

void IniDocument::indexKeys() {
    // Each section's keys sorted by folded name, the first line of a name
    // kept (lines in a section are in file order, so by start).
    std::uint32_t kept = 0;
    for (std::size_t s = 0; s < fSections.size(); ++s) {
        const auto begin = fKeys.begin() + fSections[s].firstKey;
        const auto end = s + 1 < fSections.size() ? fKeys.begin() + fSections[s + 1].firstKey : fKeys.end();
        std::sort(begin, end, [&](const Key& aLeft, const Key& aRight) {
            const int order = compareFolded(aLeft.name, text(aRight.name));
            return order != 0 ? order < 0 : aLeft.name.start < aRight.name.start;
        });
        const auto unique = std::unique(begin, end, [&](const Key& aLeft, const Key& aRight) {
            return compareFolded(aLeft.name, text(aRight.name)) == 0;
        });
        fSections[s].firstKey = kept;
        for (auto key = begin; key != unique; ++key) fKeys[kept++] = *key;
    }
    fKeys.resize(kept);
    fKeys.shrink_to_fit();
}

void IniDocument::indexSections() {
    // Sorted by folded name, the first section of a name kept.
    std::sort(fSectionsByName.begin(), fSectionsByName.end(), [&](std::uint32_t aLeft, std::uint32_t aRight) {
        const int order = compareFolded(fSections[aLeft].name, text(fSections[aRight].name));
        return order != 0 ? order < 0 : aLeft < aRight;
    });
    fSectionsByName.erase(std::unique(fSectionsByName.begin(), fSectionsByName.end(),
                                      [&](std::uint32_t aLeft, std::uint32_t aRight) {
                                          return compareFolded(fSections[aLeft].name, text(fSections[aRight].name)) == 0;
                                      }),
                          fSectionsByName.end());
    fSectionsByName.shrink_to_fit();
}

std::vector<std::u16string> IniDocument::sectionNames() const {
    std::vector<std::u16string> names;
    names.reserve(fSections.size());
    for (const Section& section : fSections) names.emplace_back(text(section.name));
    return names;
}

std::optional<std::u16string_view> IniDocument::value(std::u16string_view aSection, std::u16string_view aKey) const {
    const std::u16string_view sectionName = askedName(aSection);
    const std::u16string_view keyName = askedName(aKey);
    const auto section = std::lower_bound(
        fSectionsByName.begin(), fSectionsByName.end(), sectionName,
        [&](std::uint32_t anIndex, std::u16string_view aName) { return compareFolded(fSections[anIndex].name, aName) < 0; });
    if (section == fSectionsByName.end() || compareFolded(fSections[*section].name, sectionName) != 0) {
        return std::nullopt;
    }
    const auto begin = fKeys.begin() + fSections[*section].firstKey;
    const auto end = *section + 1 < fSections.size() ? fKeys.begin() + fSections[*section + 1].firstKey : fKeys.end();
    const auto key = std::lower_bound(begin, end, keyName, [&](const Key& anEntry, std::u16string_view aName) {
        return compareFolded(anEntry.name, aName) < 0;
    });
    if (key == end || compareFolded(key->name, keyName) != 0 || key->value.start == kNoValue) return std::nullopt;
    return upToNul(text(key->value));
}

namespace {

class PortableIniFile final : public IniFile {
public:
    explicit PortableIniFile(std::u16string aText) : fDocument(std::move(aText)) {}

    std::vector<std::u16string> sectionNames() const override { return fDocument.sectionNames(); }
    void forEachSectionName(const std::function<void(std::u16string_view)>& aVisit) const override {
        fDocument.forEachSectionName(aVisit);
    }

    std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                              std::u16string_view aDefault) const override {
        return copyOut(fDocument.value(aSection, aKey).value_or(asDefault(aDefault)));
    }

private:
    IniDocument fDocument;
};

}  // namespace

std::unique_ptr<IniFile> iniFileFromText(std::u16string aText) {
    return std::make_unique<PortableIniFile>(std::move(aText));
}

std::unique_ptr<IniFile> parseIniFile(std::string_view aBytes) { return iniFileFromText(decodeIniText(aBytes)); }

}  // namespace platform::portable
