#include "platform/portable/title_record_text.h"

#include <charconv>

#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "quelvane-title-record 3\n";
// Left by a quelvane that kept no icon names: read as a record that does not say.
constexpr std::string_view kHeaderWithoutIconNames = "quelvane-title-record 2\n";

// The decimal number on the line at the start of someBytes, which it takes off.
std::optional<std::size_t> takeLength(std::string_view& someBytes) {
    const std::size_t lineEnd = someBytes.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd == 0) return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(someBytes.data(), someBytes.data() + lineEnd, length);
    if (error != std::errc() || end != someBytes.data() + lineEnd) return std::nullopt;
    someBytes.remove_prefix(lineEnd + 1);
    return length;
}

// The icon names' line: "-" where the record says none, else whether they
// follow the title (0 or 1) and the bits of those that were unset.
std::string iconNamesLine(const std::optional<IconNames>& someIconNames) {
    if (!someIconNames) return "-\n";
    return std::string(someIconNames->followTitle ? "1 " : "0 ") + std::to_string(someIconNames->unset) + "\n";
}

// Takes the icon names' line off someBytes into someIconNames; false when it does not parse.
bool takeIconNames(std::string_view& someBytes, std::optional<IconNames>& someIconNames) {
    const std::size_t lineEnd = someBytes.find('\n');
    if (lineEnd == std::string_view::npos) return false;
    const std::string_view line = someBytes.substr(0, lineEnd);
    someBytes.remove_prefix(lineEnd + 1);
    someIconNames.reset();
    if (line == "-") return true;
    if (line.size() < 3 || (line[0] != '0' && line[0] != '1') || line[1] != ' ') return false;
    unsigned unset = 0;
    const auto [end, error] = std::from_chars(line.data() + 2, line.data() + line.size(), unset);
    if (error != std::errc() || end != line.data() + line.size() || unset > 0xFF) return false;
    someIconNames = IconNames{line[0] == '1', static_cast<std::uint8_t>(unset)};
    return true;
}

}  // namespace

std::string encodeTitleRecord(const TitleRecord& aRecord) {
    const std::string written = toUtf8(keptByRead(aRecord.written));
    const std::string previous = toUtf8(keptByRead(aRecord.previous));
    std::u16string_view appTitle = aRecord.appTitle;
    if (appTitle.size() > kLongestWholeTitle) {
        // Never half a character.
        std::size_t kept = kLongestWholeTitle;
        if (appTitle[kept - 1] >= 0xD800 && appTitle[kept - 1] <= 0xDBFF) --kept;
        appTitle = appTitle.substr(0, kept);
    }
    return std::string(kHeader) + std::to_string(written.size()) + "\n" + std::to_string(previous.size()) + "\n" +
           iconNamesLine(aRecord.iconNames) + written + previous + toUtf8(appTitle);
}

std::optional<TitleRecord> decodeTitleRecord(std::string_view someBytes) {
    if (someBytes.size() > kLongestTitleRecord) return std::nullopt;
    const bool withIconNames = someBytes.starts_with(kHeader);
    if (!withIconNames && !someBytes.starts_with(kHeaderWithoutIconNames)) return std::nullopt;
    static_assert(kHeader.size() == kHeaderWithoutIconNames.size());
    someBytes.remove_prefix(kHeader.size());
    const std::optional<std::size_t> written = takeLength(someBytes);
    if (!written) return std::nullopt;
    const std::optional<std::size_t> previous = takeLength(someBytes);
    if (!previous) return std::nullopt;
    std::optional<IconNames> iconNames;
    if (withIconNames && !takeIconNames(someBytes, iconNames)) return std::nullopt;
    if (*written > someBytes.size() || *previous > someBytes.size() - *written) return std::nullopt;
    return TitleRecord{fromUtf8(someBytes.substr(0, *written)), fromUtf8(someBytes.substr(*written + *previous)),
                       fromUtf8(someBytes.substr(*written, *previous)), iconNames};
}

}  // namespace platform
