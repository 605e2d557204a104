#include "tool/keeper/keeper_status.h"

#include "tool/rules/display_text.h"

namespace quelvane {
namespace {

std::u16string counted(std::size_t aCount, std::u16string_view aSingular, std::u16string_view aPlural) {
    const std::string digits = std::to_string(aCount);
    return std::u16string(digits.begin(), digits.end()) + u" " + std::u16string(aCount == 1 ? aSingular : aPlural);
}

bool isSeparator(char16_t aUnit) { return aUnit == u'\\' || aUnit == u'/'; }

// aPath in at most aRoom characters: its start up to the second separator
// (a third of the room at most), "...", and as much of its end as fits.
std::u16string shortenedInTheMiddle(const std::u16string& aPath, std::size_t aRoom) {
    constexpr std::u16string_view kCut = u"...";
    if (aPath.size() <= aRoom) return aPath;
    const std::size_t keep = aRoom > kCut.size() ? aRoom - kCut.size() : 0;
    std::size_t head = 0;
    for (std::size_t separators = 0; head < aPath.size() && head < keep / 3; ++head) {
        if (isSeparator(aPath[head]) && ++separators == 2) {
            ++head;
            break;
        }
    }
    // Never half a character on either side of the cut.
    if (head > 0 && isHighSurrogate(aPath[head - 1])) --head;
    std::size_t tail = keep - head;
    if (tail > 0 && isLowSurrogate(aPath[aPath.size() - tail])) --tail;
    return aPath.substr(0, head) + std::u16string(kCut) + aPath.substr(aPath.size() - tail);
}

}  // namespace

std::u16string keeperTooltip(const KeeperStatus& aStatus) {
    std::u16string text = aStatus.paused ? u"quelvane - paused" : u"quelvane - keeping titles";
    if (aStatus.ruleFileMissing) {
        text += u"\nNo rule file yet: Edit rules makes";
    } else {
        text += u"\n" + counted(aStatus.rules, u"rule", u"rules") + u", " +
                (aStatus.held == 0 ? u"no window held" : counted(aStatus.held, u"window", u"windows") + u" held");
    }
    const std::u16string logLine = aStatus.logUnwritable ? u"\nThe log cannot be written" : u"";
    const std::size_t room = kTooltipLength - std::min(kTooltipLength, text.size() + 1 + logLine.size());
    return text + u"\n" + shortenedInTheMiddle(aStatus.ruleFile, room) + logLine;
}

}  // namespace quelvane
