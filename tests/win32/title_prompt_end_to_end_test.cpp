// The Windows title prompt as a user meets it, under Wine on a virtual X
// display: the dialog opens on a thread of this program, and xdotool (a host
// program Wine starts) types into it, pastes, presses Enter, Escape or
// Alt+F4, as a user would on the keyboard.
#include <windows.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <optional>
#include <string>
#include <thread>

#include "platform/title_prompt.h"
#include "platform/win32/title_prompt_win32.h"
#include "tests/win32/test_windows.h"

namespace quelvane::win32test::title_prompt_end_to_end_test {
namespace {

using namespace std::chrono_literals;

std::wstring wide(std::u16string_view aText) { return std::wstring(aText.begin(), aText.end()); }

struct FoundDialog {
    DWORD thread = 0;
    HWND dialog = nullptr;
};

BOOL CALLBACK findPromptDialog(HWND aWindow, LPARAM aFound) {
    auto* found = reinterpret_cast<FoundDialog*>(aFound);
    wchar_t className[16]{};
    GetClassNameW(aWindow, className, 16);
    wchar_t caption[32]{};
    GetWindowTextW(aWindow, caption, 32);
    if (std::wstring_view(className) == L"#32770" && std::wstring_view(caption) == platform::win32::kTitlePromptCaption &&
        IsWindowVisible(aWindow)) {
        found->dialog = aWindow;
        return FALSE;
    }
    return TRUE;
}

std::wstring textOf(HWND aControl) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(aControl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(aControl, text.data(), static_cast<int>(text.size()))));
    return text;
}

void putOnClipboard(const std::wstring& aText) {
    ASSERT_TRUE(OpenClipboard(nullptr));
    EmptyClipboard();
    const std::size_t bytes = (aText.size() + 1) * sizeof(wchar_t);
    const HGLOBAL memory = GlobalAlloc(GMEM_MOVEABLE, bytes);
    ASSERT_NE(memory, nullptr);
    std::memcpy(GlobalLock(memory), aText.c_str(), bytes);
    GlobalUnlock(memory);
    // The clipboard owns the memory once it is set.
    if (SetClipboardData(CF_UNICODETEXT, memory) == nullptr) GlobalFree(memory);
    CloseClipboard();
}

// One prompt open on a thread of its own, as the tool opens it, and what it answered.
class OpenPrompt {
public:
    OpenPrompt(std::u16string aQuestion, std::u16string aDefault)
        : fAnswer(std::async(std::launch::async, [this, aQuestion, aDefault] {
              fThread = GetCurrentThreadId();
              return platform::openTitlePrompt()->ask(aQuestion, aDefault);
          })) {}
    ~OpenPrompt() {
        // A test that failed before the dialog ended: close it, so the thread ends.
        if (fAnswer.valid() && fAnswer.wait_for(0ms) != std::future_status::ready) {
            if (const HWND dialog = shown(1s)) PostMessageW(dialog, WM_COMMAND, IDCANCEL, 0);
            fAnswer.wait_for(10s);
        }
    }
    OpenPrompt(const OpenPrompt&) = delete;
    OpenPrompt& operator=(const OpenPrompt&) = delete;

    // The dialog once it is shown with the keyboard focus in its field; nullptr if not within aTimeout.
    HWND shown(std::chrono::milliseconds aTimeout = 20s) {
        const auto deadline = std::chrono::steady_clock::now() + aTimeout;
        do {
            FoundDialog found{fThread};
            if (found.thread != 0) EnumThreadWindows(found.thread, findPromptDialog, reinterpret_cast<LPARAM>(&found));
            GUITHREADINFO focus{};
            focus.cbSize = sizeof(focus);
            if (found.dialog != nullptr && GetGUIThreadInfo(found.thread, &focus) && focus.hwndFocus != nullptr &&
                GetParent(focus.hwndFocus) == found.dialog && GetForegroundWindow() == found.dialog) {
                return found.dialog;
            }
            std::this_thread::sleep_for(20ms);
        } while (std::chrono::steady_clock::now() < deadline);
        return nullptr;
    }

    // The field that has the focus.
    HWND field() const {
        GUITHREADINFO focus{};
        focus.cbSize = sizeof(focus);
        GetGUIThreadInfo(fThread, &focus);
        return focus.hwndFocus;
    }

    // What ask() returned; "(still open)" when it had not within aTimeout.
    std::optional<std::u16string> answer(std::chrono::milliseconds aTimeout = 20s) {
        if (fAnswer.wait_for(aTimeout) != std::future_status::ready) return u"(still open)";
        return fAnswer.get();
    }

private:
    std::atomic<DWORD> fThread{0};
    std::future<std::optional<std::u16string>> fAnswer;
};

// xdotool's commands that bring the pointer into the dialog from outside it
// (screen coordinates: Wine's are the X display's). A bare X server gives the
// keyboard to the window under the pointer, Wine takes a window as focused
// only once the pointer has entered it, and with no window manager the X
// window is the client area alone.
std::wstring pointerOnto(HWND aWindow) {
    RECT area{};
    GetClientRect(aWindow, &area);
    POINT middle{(area.left + area.right) / 2, (area.top + area.bottom) / 2};
    ClientToScreen(aWindow, &middle);
    return L"mousemove 0 0 mousemove " + std::to_wstring(middle.x) + L" " + std::to_wstring(middle.y);
}

TEST(TitlePromptEndToEnd, ShowsTheQuestionAndTheDefaultWhollySelectedInTheFocusedField) {
    const std::u16string question = u"New title for \"Build & log\":";
    const std::u16string current = u"Отчёты - Word ✓";
    OpenPrompt prompt(question, current);
    const HWND dialog = prompt.shown();
    ASSERT_NE(dialog, nullptr) << "no prompt with the keyboard focus";
    EXPECT_EQ(textOf(prompt.field()), wide(current));
    DWORD start = 99;
    DWORD end = 99;
    SendMessageW(prompt.field(), EM_GETSEL, reinterpret_cast<WPARAM>(&start), reinterpret_cast<LPARAM>(&end));
    EXPECT_EQ(start, 0u);
    EXPECT_EQ(end, current.size());
    // The question, & and all (no mnemonic taken from it).
    bool questionShown = false;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
        questionShown = questionShown || textOf(child) == wide(question);
    }
    EXPECT_TRUE(questionShown);
    startXdotool(pointerOnto(dialog) + L" key Escape");
    EXPECT_EQ(prompt.answer(), std::nullopt);
}

struct KeyCase {
    const char* what;
    std::wstring keys;  // xdotool's commands once the dialog has the keyboard
    std::optional<std::u16string> answer;
};

TEST(TitlePromptEndToEnd, EnterConfirmsWhatTheFieldHoldsEscapeAndClosingCancel) {
    const std::u16string current = u"build log - Terminal";
    const KeyCase cases[] = {
        {"typing replaces the selected default", L"key shift+d e p l o y", u"Deploy"},
        {"Enter alone keeps the default", L"key Return", current},
        {"the default can be edited", L"key End space numbersign 2", current + u" #2"},
        {"an emptied field is an empty answer", L"key BackSpace", u""},
        {"Escape cancels", L"key Escape", std::nullopt},
        {"closing the window cancels", L"key alt+F4", std::nullopt},
    };
    for (const KeyCase& each : cases) {
        SCOPED_TRACE(each.what);
        OpenPrompt prompt(u"New title:", current);
        const HWND dialog = prompt.shown();
        ASSERT_NE(dialog, nullptr) << "no prompt with the keyboard focus";
        const bool ends = each.keys.starts_with(L"key Escape") || each.keys.starts_with(L"key alt+F4");
        startXdotool(pointerOnto(dialog) + L" " + each.keys + (ends ? L"" : L" key Return"));
        EXPECT_EQ(prompt.answer(), each.answer);
    }
}

TEST(TitlePromptEndToEnd, APastedTitleOfAnyScriptIsConfirmedWhole) {
    const std::wstring pasted = L"Отчёты 東京 — ☕ \U0001F600";
    putOnClipboard(pasted);
    OpenPrompt prompt(u"New title:", u"old");
    const HWND dialog = prompt.shown();
    ASSERT_NE(dialog, nullptr) << "no prompt with the keyboard focus";
    startXdotool(pointerOnto(dialog) + L" key ctrl+v key Return");
    EXPECT_EQ(prompt.answer(), std::u16string(pasted.begin(), pasted.end()));
}

}  // namespace
}  // namespace quelvane::win32test::title_prompt_end_to_end_test
