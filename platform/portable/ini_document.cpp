#include "platform/portable/ini_document.h"

#include <algorithm>
#include <stdexcept>

#include "platform/text_encoding.h"

namespace platform::portable {
namespace {

bool isBlank(char16_t aChar) {
    return aChar == u' ' || aChar == u'\t' || aChar == u'\v' || aChar == u'\f' || aChar == u'\r' ||
           aChar == u'\n' || aChar == 0x1A;
}

std::u16string_view trim(std::u16string_view aText) {
    while (!aText.empty() && isBlank(aText.front())) aText.remove_prefix(1);
    while (!aText.empty() && isBlank(aText.back())) aText.remove_suffix(1);
    return aText;
}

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

// A name as the service compares an asked one: up to a NUL, blanks trimmed.
std::u16string_view askedName(std::u16string_view aName) { return trim(upToNul(aName)); }

std::u16string_view unquote(std::u16string_view aValue) {
    if (aValue.size() >= 2 && (aValue.front() == u'"' || aValue.front() == u'\'') && aValue.back() == aValue.front()) {
        return aValue.substr(1, aValue.size() - 2);
    }
    return aValue;
}

// A default as the service hands it back: trailing spaces dropped, though
// never the first character, then quotes as for a value.
std::u16string_view asDefault(std::u16string_view aDefault) {
    aDefault = upToNul(aDefault);
    while (aDefault.size() > 1 && aDefault.back() == u' ') aDefault.remove_suffix(1);
    return unquote(aDefault);
}

std::u16string decodeUtf16(std::string_view aBytes, bool aBigEndian) {
    std::u16string text;
    text.reserve(aBytes.size() / 2);
    for (std::size_t i = 0; i + 1 < aBytes.size(); i += 2) {
        const auto first = static_cast<unsigned char>(aBytes[i]);
        const auto second = static_cast<unsigned char>(aBytes[i + 1]);
        text += static_cast<char16_t>(aBigEndian ? (first << 8) | second : (second << 8) | first);
    }
    return text;
}

}  // namespace

std::u16string decodeIniText(std::string_view aBytes) {
    if (aBytes.starts_with("\xFF\xFE")) return decodeUtf16(aBytes.substr(2), false);
    if (aBytes.starts_with("\xFE\xFF")) return decodeUtf16(aBytes.substr(2), true);
    if (aBytes.starts_with("\xEF\xBB\xBF")) aBytes.remove_prefix(3);
    return fromUtf8(aBytes);
}

IniDocument::IniDocument(std::u16string aText) : fText(std::move(aText)) {
    if (fText.size() >= kNoValue) throw std::length_error("INI text too long");
    const std::u16string_view whole(fText);
    const auto spanOf = [&](std::u16string_view aPart) {
        return Span{static_cast<std::uint32_t>(aPart.data() - whole.data()), static_cast<std::uint32_t>(aPart.size())};
    };

    // Lines before the first section header, and in a section without a
    // name, belong to no section that can be asked for: they are dropped.
    bool inNamedSection = false;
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
                inNamedSection = !name.empty();
                if (inNamedSection) fSections.push_back({spanOf(name), static_cast<std::uint32_t>(fKeys.size())});
                continue;
            }
        }
        // A comment is a key in the service too, but one whose name starts
        // with ";", and so is a key without a name: no asked name finds them.
        if (!inNamedSection || line.front() == u';') continue;

        const std::size_t equals = line.find(u'=');
        const std::u16string_view name = upToNul(trim(line.substr(0, equals)));
        if (name.empty()) continue;
        // A line without "=" is a key without a value: asked for, it gives
        // the default, and it hides a later line with the same key.
        const Span value = equals == std::u16string_view::npos ? Span{kNoValue, 0}
                                                                : spanOf(trim(line.substr(equals + 1)));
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
    fSectionsByName.resize(fSections.size());
    for (std::uint32_t s = 0; s < fSectionsByName.size(); ++s) fSectionsByName[s] = s;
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

std::optional<std::u16string> IniDocument::value(std::u16string_view aSection, std::u16string_view aKey) const {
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
    return std::u16string(unquote(upToNul(text(key->value))));
}

namespace {

class PortableIniFile final : public IniFile {
public:
    explicit PortableIniFile(std::u16string aText) : fDocument(std::move(aText)) {}

    std::vector<std::u16string> sectionNames() const override { return fDocument.sectionNames(); }

    std::u16string readString(std::u16string_view aSection, std::u16string_view aKey,
                              std::u16string_view aDefault) const override {
        std::u16string result = fDocument.value(aSection, aKey).value_or(std::u16string(asDefault(aDefault)));
        if (result.size() >= kIniValueBuffer) result.resize(kIniValueBuffer - 1);  // as the service's buffer cuts it
        return result;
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
