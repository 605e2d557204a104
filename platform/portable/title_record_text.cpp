#include "platform/portable/title_record_text.h"

#include <charconv>

#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "quelvane-title-record 2\n";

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
           written + previous + toUtf8(appTitle);
}

std::optional<TitleRecord> decodeTitleRecord(std::string_view someBytes) {
    if (someBytes.size() > kLongestTitleRecord || !someBytes.starts_with(kHeader)) return std::nullopt;
    someBytes.remove_prefix(kHeader.size());
    const std::optional<std::size_t> written = takeLength(someBytes);
    if (!written) return std::nullopt;
    const std::optional<std::size_t> previous = takeLength(someBytes);
    if (!previous || *written > someBytes.size() || *previous > someBytes.size() - *written) return std::nullopt;
    return TitleRecord{fromUtf8(someBytes.substr(0, *written)), fromUtf8(someBytes.substr(*written + *previous)),
                       fromUtf8(someBytes.substr(*written, *previous))};
}

}  // namespace platform
