// Any pattern against any text: the wildcard matcher must agree with the plain
// quadratic reference. Input: pattern, a zero byte, text, both UTF-8, where the
// bytes F8-FB (never part of UTF-8) stand for lone surrogate units, so that
// surrogate pairs can be made, split and mixed.
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz/require.h"
#include "platform/text_encoding.h"
#include "tests/support/reference_wildcard.h"
#include "window_catalogue/wildcard_match.h"

using quelvane::fuzzing::require;

namespace {

std::u16string decode(std::string_view aBytes) {
    static constexpr char16_t kSurrogates[] = {0xD83D, 0xDE00, 0xDBFF, 0xDC00};
    std::u16string text;
    std::size_t chunkStart = 0;
    for (std::size_t i = 0; i <= aBytes.size(); ++i) {
        const auto byte = i < aBytes.size() ? static_cast<unsigned char>(aBytes[i]) : 0;
        if (i < aBytes.size() && (byte < 0xF8 || byte > 0xFB)) continue;
        text += platform::fromUtf8(aBytes.substr(chunkStart, i - chunkStart));
        if (i < aBytes.size()) text += kSurrogates[byte - 0xF8];
        chunkStart = i + 1;
    }
    return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* someData, std::size_t aSize) {
    const std::string_view bytes(reinterpret_cast<const char*>(someData), aSize);
    const std::size_t separator = bytes.find('\0');
    const std::u16string pattern = decode(bytes.substr(0, separator));
    const std::u16string text = separator == std::string_view::npos ? std::u16string() : decode(bytes.substr(separator + 1));

    const bool expected = quelvane::testing::referenceWildcardMatches(pattern, text);
    const unitWindowFinder::TWildcardPattern compiled(pattern);
    require(compiled.matches(text) == expected);
    // A pattern taken apart once answers every text alike.
    require(compiled.matches(pattern) == quelvane::testing::referenceWildcardMatches(pattern, pattern));
    require(compiled.matches(text) == expected);
    return 0;
}
