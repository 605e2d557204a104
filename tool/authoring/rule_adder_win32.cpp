#include "tool/authoring/rule_adder_win32.h"

#include <exception>
#include <memory>
#include <optional>

#include "platform/desktop_selection.h"
#include "platform/text_encoding.h"
#include "platform/win32/keeper_tray.h"
#include "platform/win32/rule_file_appender.h"
#include "platform/win32/win32_window_picker.h"
#include "tool/authoring/pick_window.h"

namespace quelvane {
namespace {

void tellUser(const std::wstring& aText) {
    MessageBoxW(nullptr, aText.c_str(), L"quelvane", MB_OK | MB_ICONWARNING | MB_SETFOREGROUND);
}

std::wstring wide(std::u16string_view aText) { return std::wstring(aText.begin(), aText.end()); }

}  // namespace

RuleAdder::~RuleAdder() {
    // The pick ends at a WM_QUIT; its thread may not have a queue yet, so
    // the request is posted until the thread is done.
    while (fBusy) {
        if (const DWORD thread = fThreadId) PostThreadMessageW(thread, WM_QUIT, 0, 0);
        Sleep(20);
    }
    if (fThread.joinable()) fThread.join();
}

bool RuleAdder::start() {
    if (fBusy.exchange(true)) return false;
    if (fThread.joinable()) fThread.join();
    fThreadId = 0;
    fThread = std::thread([this] { run(); });
    return true;
}

void RuleAdder::run() {
    fThreadId = GetCurrentThreadId();
    try {
        platform::win32::Win32WindowPicker picker;
        const platform::PickedWindow picked = picker.pick(kPickLimit, {});
        if (picked.outcome == platform::PickedWindow::Outcome::cancelled) {
            fBusy = false;
            return;
        }
        if (const std::u16string problem = pickProblem(picked); !problem.empty()) {
            tellUser(wide(problem));
            fBusy = false;
            return;
        }
        const std::unique_ptr<platform::Desktop> desktop = platform::openDesktop();
        const platform::win32::RuleFileAppender appender(fRuleFile);
        std::error_code absent;
        const PickedSection section = sectionForWindow(
            *desktop, picked.window,
            readRuleFileFacts(std::filesystem::exists(fRuleFile, absent) ? std::optional(fRuleFile) : std::nullopt),
            [&appender](std::u16string_view aCharacter) { return appender.carries(aCharacter); });
        if (!section.problem.empty()) {
            tellUser(wide(section.problem));
        } else {
            appender.append(section.lines);
            if (!platform::win32::openInShell(fRuleFile, L"edit")) {
                tellUser(L"No editor could be started for\n" + fRuleFile.wstring());
            }
        }
    } catch (const std::exception& anError) {
        tellUser(L"No rule could be added to\n" + fRuleFile.wstring() + L"\n" +
                 wide(platform::fromUtf8(anError.what())));
    }
    fBusy = false;
}

}  // namespace quelvane
