#include "platform/portable/title_record_text.h"

#include <charconv>

#include "platform/text_encoding.h"

namespace platform {
namespace {

constexpr std::string_view kHeader = "quelvane-title-record 1\n";

}  // namespace

std::string encodeTitleRecord(const TitleRecord& aRecord) {
    const std::string written = toUtf8(aRecord.written);
    return std::string(kHeader) + std::to_string(written.size()) + "\n" + written + toUtf8(aRecord.appTitle);
}

std::optional<TitleRecord> decodeTitleRecord(std::string_view someBytes) {
    if (someBytes.size() > kLongestTitleRecord || !someBytes.starts_with(kHeader)) return std::nullopt;
    someBytes.remove_prefix(kHeader.size());
    const std::size_t lineEnd = someBytes.find('\n');
    if (lineEnd == std::string_view::npos || lineEnd == 0) return std::nullopt;
    std::size_t length = 0;
    const auto [end, error] = std::from_chars(someBytes.data(), someBytes.data() + lineEnd, length);
    if (error != std::errc() || end != someBytes.data() + lineEnd) return std::nullopt;
    const std::string_view titles = someBytes.substr(lineEnd + 1);
    if (length > titles.size()) return std::nullopt;
    return TitleRecord{fromUtf8(titles.substr(0, length)), fromUtf8(titles.substr(length))};
}

}  // namespace platform
