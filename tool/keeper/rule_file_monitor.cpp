#include "tool/keeper/rule_file_monitor.h"

#include <algorithm>
#include <functional>
#include <string>
#include <system_error>
#include <utility>

#include "platform/ini_file.h"

namespace quelvane {

RuleFileMonitor::RuleFileMonitor(std::filesystem::path aRuleFile)
    : RuleFileMonitor([aRuleFile = std::move(aRuleFile)] { return aRuleFile; }) {}

RuleFileMonitor::RuleFileMonitor(Locator aLocator) : fLocator(std::move(aLocator)) { fRead.path = fLocator(); }

void RuleFileMonitor::markRead() { fRead = signatureNow(); }

void RuleFileMonitor::touched(Clock::time_point aNow) {
    if (fLookAt) return;
    fFirstChange = aNow;
    fLastLook = signatureNow();
    fLookAt = aNow + kSettle;
}

bool RuleFileMonitor::dueAndChanged(Clock::time_point aNow) {
    if (!fLookAt || *fLookAt > aNow) return false;
    const Signature now = signatureNow();
    if (now != fLastLook && aNow < fFirstChange + kLongestDelay) {
        // Still being written: look again once it has been quiet for a while.
        fLastLook = now;
        fLookAt = std::min(aNow + kSettle, fFirstChange + kLongestDelay);
        return false;
    }
    fLookAt.reset();
    return !now.holdsTheSameAs(fRead);
}

// Only a regular file is opened, and the same way as for reading its rules:
// a FIFO or device in its place cannot block.
RuleFileMonitor::Signature RuleFileMonitor::signatureNow() const {
    Signature signature;
    signature.path = fLocator();
    const std::filesystem::path& file = signature.path;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(file, error);
    // A directory of that name is no rule file, as nothing there is.
    signature.type = std::filesystem::is_directory(status) ? std::filesystem::file_type::not_found : status.type();
    if (error || !std::filesystem::is_regular_file(status)) return signature;
    signature.written = std::filesystem::last_write_time(file, error);
    signature.size = std::filesystem::file_size(file, error);
    try {
        signature.content = std::hash<std::string>{}(platform::readIniFileBytes(file));
        signature.contentRead = true;
    } catch (const std::system_error&) {
        // Unreadable now: its type, time and size tell what can be told.
    }
    return signature;
}

}  // namespace quelvane
