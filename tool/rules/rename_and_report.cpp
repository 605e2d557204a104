#include "tool/rules/rename_and_report.h"

#include <cstdio>
#include <optional>

#include "tool/rules/display_text.h"
#include "tool/rules/title_placeholders.h"

namespace quelvane {
namespace {

std::u16string hexErrorCode(std::uint32_t aCode) {
    char digits[9];
    std::snprintf(digits, sizeof(digits), "%08X", static_cast<unsigned>(aCode));
    return std::u16string(digits, digits + 8);
}

// "** Failed to set title - Last Error 0x" and the code in 8 hexadecimal digits.
std::u16string setTitleFailureLine(std::uint32_t anErrorCode) {
    return u"** Failed to set title - " + lastErrorText(anErrorCode);
}

bool isStill(platform::Desktop& aDesktop, platform::WindowHandle aWindow, const WindowIdentity& anIdentity) {
    const std::optional<platform::WindowFacts> facts = aDesktop.windowFacts(aWindow);
    return facts && facts->windowClass == anIdentity.windowClass && facts->processId == anIdentity.processId;
}

}  // namespace

std::u16string lastErrorText(std::uint32_t anErrorCode) { return u"Last Error 0x" + hexErrorCode(anErrorCode); }

std::u16string changeLine(std::u16string_view anExeName, std::u16string_view anOldTitle,
                          std::u16string_view aNewTitle) {
    return u"[" + displayText(anExeName) + u"] '" + displayText(anOldTitle) + u"' -> '" + displayText(aNewTitle) + u"'";
}

std::u16string placeholderTitle(platform::Desktop& aDesktop, platform::WindowHandle aWindow,
                                std::u16string_view aPattern, const std::u16string& aShownTitle) {
    // A cut title is kWindowTextBuffer - 1 units long, or one fewer when a
    // character across the limit was left out.
    if (aShownTitle.size() + 2 < platform::kWindowTextBuffer || !expandsTitle(aPattern)) return aShownTitle;
    const std::optional<std::u16string> whole = aDesktop.wholeTitle(aWindow);
    return whole && whole->size() > aShownTitle.size() ? *whole : aShownTitle;
}

// A section's name is the rule file's: shown as window texts are.
std::u16string processingLine(const std::u16string& aSection) { return u"Processing " + displayText(aSection); }

platform::SetTitleResult renameAndReport(const std::u16string& aSection, platform::WindowHandle aWindow,
                                         const std::u16string& aTitle, const WindowIdentity* anIdentity,
                                         platform::Desktop& aDesktop, platform::LineWriter& anOutput,
                                         const ChangedWindow* aChanged) {
    anOutput.writeLine(processingLine(aSection));
    return setTitleAndReport(aWindow, aTitle, anIdentity, aDesktop, anOutput, aChanged);
}

platform::SetTitleResult setTitleAndReport(platform::WindowHandle aWindow, const std::u16string& aTitle,
                                           const WindowIdentity* anIdentity, platform::Desktop& aDesktop,
                                           platform::LineWriter& anOutput, const ChangedWindow* aChanged) {
    const platform::SetTitleResult result = anIdentity == nullptr || isStill(aDesktop, aWindow, *anIdentity)
                                                ? aDesktop.setWindowText(aWindow, aTitle)
                                                : aDesktop.windowGone();
    return reportSetTitle(result, aTitle, anOutput, aChanged);
}

platform::SetTitleResult reportSetTitle(const platform::SetTitleResult& aResult, const std::u16string& aTitle,
                                        platform::LineWriter& anOutput, const ChangedWindow* aChanged) {
    const platform::SetTitleResult& result = aResult;
    if (!result.succeeded()) {
        anOutput.writeLine(setTitleFailureLine(result.errorCode()));
        if (result.windowElevated()) anOutput.writeLine(kElevatedWindowLine);
    } else if (aChanged != nullptr) {
        anOutput.writeLine(u"-- Success - " + changeLine(aChanged->exeName, aChanged->oldTitle, aTitle));
    } else {
        anOutput.writeLine(kSuccessLine);
    }
    return result;
}

}  // namespace quelvane
