#include "platform/portable/ini_document.h"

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
// service, as Wine runs it, folds no other letters): compare folded forms.
std::u16string fold(std::u16string_view aName) {
    std::u16string folded(aName);
    for (char16_t& unit : folded) {
        if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit + (u'a' - u'A'));
    }
    return folded;
}

std::u16string_view unquote(std::u16string_view aValue) {
    if (aValue.size() >= 2 && (aValue.front() == u'"' || aValue.front() == u'\'') && aValue.back() == aValue.front()) {
        return aValue.substr(1, aValue.size() - 2);
    }
    return aValue;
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

IniDocument::IniDocument(std::u16string_view aText) {
    Section* current = nullptr;  // lines before the first section header belong to none
    std::size_t lineStart = 0;
    while (lineStart < aText.size()) {
        std::size_t lineEnd = aText.find_first_of(u"\r\n", lineStart);
        if (lineEnd == std::u16string_view::npos) lineEnd = aText.size();
        const std::u16string_view line = trim(aText.substr(lineStart, lineEnd - lineStart));
        lineStart = lineEnd + 1;
        if (line.empty()) continue;

        if (line.front() == u'[') {
            const std::size_t close = line.rfind(u']');
            if (close != std::u16string_view::npos && close > 0) {
                // A section without a name takes the keys that follow, but is
                // neither listed nor found.
                const std::u16string name(upToNul(trim(line.substr(1, close - 1))));
                fSections.emplace_back();
                current = &fSections.back();
                if (!name.empty()) {
                    fSectionNames.push_back(name);
                    fFirstSection.try_emplace(fold(name), fSections.size() - 1);
                }
                continue;
            }
        }
        if (current == nullptr || line.front() == u';') continue;

        const std::size_t equals = line.find(u'=');
        if (equals == std::u16string_view::npos) continue;  // no key without an equals sign
        const std::u16string_view key = trim(line.substr(0, equals));
        current->values.try_emplace(fold(upToNul(key)), trim(line.substr(equals + 1)));
    }
}

std::optional<std::u16string> IniDocument::value(std::u16string_view aSection, std::u16string_view aKey) const {
    const auto section = fFirstSection.find(fold(aSection));
    if (section == fFirstSection.end()) return std::nullopt;
    const Section& found = fSections[section->second];
    const auto entry = found.values.find(fold(aKey));
    if (entry == found.values.end()) return std::nullopt;
    return std::u16string(upToNul(unquote(entry->second)));
}

}  // namespace platform::portable
