#include "tool/keeper_status.h"

namespace quelvane {
namespace {

std::u16string counted(std::size_t aCount, std::u16string_view aSingular, std::u16string_view aPlural) {
    const std::string digits = std::to_string(aCount);
    return std::u16string(digits.begin(), digits.end()) + u" " + std::u16string(aCount == 1 ? aSingular : aPlural);
}

bool isLowSurrogate(char16_t aUnit) { return aUnit >= 0xDC00 && aUnit <= 0xDFFF; }

}  // namespace

std::u16string keeperTooltip(const KeeperStatus& aStatus) {
    std::u16string text = aStatus.paused ? u"quelvane - paused" : u"quelvane - keeping titles";
    text += u"\n" + counted(aStatus.rules, u"rule", u"rules") + u", " +
            (aStatus.held == 0 ? u"no window held" : counted(aStatus.held, u"window", u"windows") + u" held");
    const std::u16string logLine = aStatus.logUnwritable ? u"\nThe log cannot be written" : u"";
    constexpr std::u16string_view kCut = u"...";
    const std::size_t room = kTooltipLength - std::min(kTooltipLength, text.size() + 1 + logLine.size());
    std::u16string path = aStatus.ruleFile;
    if (path.size() > room) {
        std::size_t keep = room > kCut.size() ? room - kCut.size() : 0;
        // Never the second half of a surrogate pair first.
        if (keep > 0 && isLowSurrogate(path[path.size() - keep])) --keep;
        path = std::u16string(kCut) + path.substr(path.size() - keep);
    }
    return text + u"\n" + path + logLine;
}

}  // namespace quelvane
