// Draws small choices from a run of bytes: a fuzzer's input, or random bytes
// in a property test. Past the end every choice is 0.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

namespace quelvane::testing {

class ByteReader {
public:
    explicit ByteReader(std::string_view someBytes) : fBytes(someBytes) {}

    // A number from 0 to aLimit - 1.
    std::size_t pick(std::size_t aLimit) {
        if (aLimit <= 1) return 0;
        std::size_t value = 0;
        for (std::size_t span = aLimit - 1; span > 0; span >>= 8) value = (value << 8) | next();
        return value % aLimit;
    }
    bool chance(unsigned aPercent) { return pick(100) < aPercent; }
    bool empty() const { return fPosition >= fBytes.size(); }

private:
    std::uint8_t next() { return fPosition < fBytes.size() ? static_cast<std::uint8_t>(fBytes[fPosition++]) : 0; }

    std::string_view fBytes;
    std::size_t fPosition = 0;
};

}  // namespace quelvane::testing
