#include "tool/authoring/rule_file_edit.h"

#include "platform/portable/ini_document.h"

namespace quelvane {
namespace {

#ifdef _WIN32
constexpr std::u16string_view kPlatformLineEnding = u"\r\n";
#else
constexpr std::u16string_view kPlatformLineEnding = u"\n";
#endif

// The code unit at anOffset, in the file's byte order.
char16_t unitAt(std::string_view someBytes, std::size_t anOffset, platform::RuleFileEncoding anEncoding) {
    const auto first = static_cast<unsigned char>(someBytes[anOffset]);
    if (platform::codeUnitSize(anEncoding) == 1) return first;
    const auto second = static_cast<unsigned char>(someBytes[anOffset + 1]);
    return static_cast<char16_t>(anEncoding == platform::RuleFileEncoding::utf16be ? (first << 8) | second
                                                                                     : (second << 8) | first);
}

bool isKeyOrHeader(std::u16string_view aLine) {
    const std::u16string_view line = platform::portable::trimIniBlanks(aLine);
    return !line.empty() && line.front() != u';' && line.front() != u'#';
}

}  // namespace

RuleFileEdit::RuleFileEdit(std::string someBytes)
    : fBytes(std::move(someBytes)), fEncoding(platform::ruleFileEncodingOf(fBytes)) {
    const std::size_t unit = platform::codeUnitSize(fEncoding);
    std::size_t start = platform::byteOrderMarkSize(fEncoding);
    std::size_t at = start;
    const std::size_t whole = fBytes.size() - (fBytes.size() - start) % unit;
    for (; at < whole; at += unit) {
        if (unitAt(fBytes, at, fEncoding) != u'\n') continue;
        const bool cr = at >= start + unit && unitAt(fBytes, at - unit, fEncoding) == u'\r';
        if (fLineEnding.empty()) fLineEnding = cr ? u"\r\n" : u"\n";
        fLines.push_back({start, cr ? at - unit : at, at + unit});
        start = at + unit;
    }
    if (start < fBytes.size()) fLines.push_back({start, fBytes.size(), fBytes.size()});
    if (fLineEnding.empty()) fLineEnding = kPlatformLineEnding;

    for (const Line& line : fLines) {
        const std::u16string text = textOf(line);
        const std::u16string_view trimmed = platform::portable::trimIniBlanks(text);
        if (trimmed.starts_with(u"[")) {
            const std::size_t close = trimmed.find(u']');
            const std::u16string_view name = trimmed.substr(1, close == std::u16string_view::npos ? close : close - 1);
            fSections.push_back({std::u16string(platform::portable::trimIniBlanks(name)), {}, line.begin, line.end});
        }
        if (fSections.empty()) continue;
        Section& section = fSections.back();
        section.lines.push_back(text);
        if (isKeyOrHeader(text)) section.end = line.end;
    }
}

std::u16string RuleFileEdit::textOf(const Line& aLine) const {
    return platform::decodeRuleFileText(std::string_view(fBytes).substr(aLine.begin, aLine.content - aLine.begin),
                                        fEncoding);
}

std::string RuleFileEdit::encoded(const std::vector<std::u16string>& someLines) const {
    std::u16string text;
    for (const std::u16string& line : someLines) text += line + fLineEnding;
    return platform::encodeRuleFileText(text, fEncoding);
}

std::string RuleFileEdit::replaced(const Section& aSection, const std::vector<std::u16string>& someLines) const {
    std::string bytes = fBytes.substr(0, aSection.begin) + encoded(someLines);
    // A section that ended the file without a line ending still ends it so.
    if (aSection.end == fBytes.size() && !fLines.empty() && fLines.back().content == fLines.back().end &&
        fLines.back().end == aSection.end) {
        const std::string ending = platform::encodeRuleFileText(fLineEnding, fEncoding);
        bytes.resize(bytes.size() - ending.size());
    }
    return bytes + fBytes.substr(aSection.end);
}

std::string RuleFileEdit::appended(const std::vector<std::u16string>& someLines) const {
    std::string bytes = fBytes;
    if (!fLines.empty() && fLines.back().content == fLines.back().end) bytes += encoded({u""});
    std::vector<std::u16string> lines;
    if (!fLines.empty()) lines.emplace_back();
    lines.insert(lines.end(), someLines.begin(), someLines.end());
    return bytes + encoded(lines);
}

std::string RuleFileEdit::removed(const Section& aSection) const {
    std::size_t begin = aSection.begin;
    // The blank line a writer put before it goes with it.
    for (std::size_t i = 0; i < fLines.size(); ++i) {
        if (fLines[i].begin != aSection.begin || i == 0) continue;
        const Line& before = fLines[i - 1];
        if (platform::portable::trimIniBlanks(textOf(before)).empty()) begin = before.begin;
    }
    return fBytes.substr(0, begin) + fBytes.substr(aSection.end);
}

}  // namespace quelvane
