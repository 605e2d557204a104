// The new title of a rule may carry the matched window's own texts and what
// tells identical windows apart: %title%, %exe%, %class%, %n% and %pid%, in
// any letter case.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace quelvane {

// What the placeholders of one window stand for.
struct TitleFacts {
    std::u16string_view title;      // as the catalogue holds it
    std::u16string_view exeName;
    std::u16string_view windowClass;
    std::uint32_t number = 1;       // %n%: its number among the windows the rule renames
    std::uint32_t processId = 0;    // %pid%: 0 when unknown, which puts in nothing
};

// aPattern with each placeholder replaced by what it stands for. Every other
// "%" is kept, and a replacement is never expanded again.
std::u16string expandTitle(std::u16string_view aPattern, const TitleFacts& someFacts);

// aPattern holds %title%.
bool expandsTitle(std::u16string_view aPattern);

}  // namespace quelvane
