#include "tool/rule_file_monitor.h"

#include <algorithm>
#include <utility>

namespace quelvane {

RuleFileMonitor::RuleFileMonitor(std::filesystem::path aRuleFile) : fRuleFile(std::move(aRuleFile)) {}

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
    return now != fRead;
}

// Only looked at, never opened: a FIFO or device in its place cannot block.
RuleFileMonitor::Signature RuleFileMonitor::signatureNow() const {
    Signature signature;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fRuleFile, error);
    // A directory of that name is no rule file, as nothing there is.
    signature.type = std::filesystem::is_directory(status) ? std::filesystem::file_type::not_found : status.type();
    if (error || !std::filesystem::is_regular_file(status)) return signature;
    signature.written = std::filesystem::last_write_time(fRuleFile, error);
    signature.size = std::filesystem::file_size(fRuleFile, error);
    return signature;
}

}  // namespace quelvane
