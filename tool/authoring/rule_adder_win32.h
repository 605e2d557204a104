// "Add a rule for a window..." of quelvanew.exe's menu: the user picks a
// window, its section goes to the end of the rule file (made when missing),
// and the file opens in the editor, as "Edit rules" opens it. The pick waits
// on a thread of its own, with the hooks it needs, so that the keeper keeps
// its titles meanwhile; the new section's settitle is the window's title,
// so the keeper, reading the saved file, changes nothing.
#pragma once

#include <windows.h>

#include <atomic>
#include <filesystem>
#include <thread>

namespace quelvane {

class RuleAdder {
public:
    explicit RuleAdder(std::filesystem::path aRuleFile) : fRuleFile(std::move(aRuleFile)) {}
    // A pick under way is cancelled and waited for.
    ~RuleAdder();
    RuleAdder(const RuleAdder&) = delete;
    RuleAdder& operator=(const RuleAdder&) = delete;

    // Starts a pick; false while one is under way.
    bool start();

private:
    void run();

    std::filesystem::path fRuleFile;
    std::thread fThread;
    std::atomic<DWORD> fThreadId{0};
    std::atomic<bool> fBusy{false};
};

}  // namespace quelvane
