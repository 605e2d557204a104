#include "tool/rule_file_monitor.h"

#include <fstream>
#include <iterator>
#include <utility>

#include "platform/ini_file.h"

namespace quelvane {

RuleFileMonitor::RuleFileMonitor(std::filesystem::path aRuleFile) : fRuleFile(std::move(aRuleFile)) {}

void RuleFileMonitor::markRead() { fRead = stateNow(); }

void RuleFileMonitor::touched(Clock::time_point aNow) { fLookAt = aNow + kSettle; }

bool RuleFileMonitor::dueAndChanged(Clock::time_point aNow) {
    if (!fLookAt || *fLookAt > aNow) return false;
    fLookAt.reset();
    const State now = stateNow();
    if (now == fRead) return false;
    return now.exists || fRead.exists;
}

RuleFileMonitor::State RuleFileMonitor::stateNow() const {
    State state;
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(fRuleFile, error);
    if (error || !std::filesystem::is_regular_file(status)) return state;
    state.exists = true;
    state.written = std::filesystem::last_write_time(fRuleFile, error);
    const std::uintmax_t size = std::filesystem::file_size(fRuleFile, error);
    if (error || size > platform::kIniFileSizeLimit) return state;
    std::ifstream file(fRuleFile, std::ios::binary);
    state.content.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
    return state;
}

}  // namespace quelvane
