// The title prompt on a Windows console: the question and the current title
// on one line, the title shown selected (its colours swapped) until the first
// key, as in the dialog: typing replaces it, Backspace clears it, an arrow
// key, Home or End keeps it to edit at its end, Ctrl+U empties the field.
// Enter confirms; Escape, Ctrl+C, Ctrl+Z on an empty field or the end of
// the input cancel. Keys are read one by one as the console reports them, in
// UTF-16, so that any title can be typed whatever the console's code page;
// the console's modes and colours are put back whatever happens.
#include <windows.h>

#include <algorithm>
#include <string>

#include "platform/desktop.h"
#include "platform/title_prompt.h"
#include "platform/win32/unique_handle.h"

namespace platform {
namespace {

// What typing may add up to: no title is longer.
constexpr std::size_t kLongestConsoleAnswer = kLongestWholeTitle;

// The console's input mode while the prompt reads keys: none of the line
// editor's, Ctrl+C a key like the others.
class RawConsoleInput {
public:
    explicit RawConsoleInput(HANDLE anInput) : fInput(anInput) {
        fRestore = GetConsoleMode(fInput, &fSaved) != FALSE;
        SetConsoleMode(fInput, 0);
    }
    ~RawConsoleInput() {
        if (fRestore) SetConsoleMode(fInput, fSaved);
    }
    RawConsoleInput(const RawConsoleInput&) = delete;
    RawConsoleInput& operator=(const RawConsoleInput&) = delete;

private:
    HANDLE fInput;
    DWORD fSaved = 0;
    bool fRestore = false;
};

// Text as the console may show it: control characters as '?'.
std::u16string shownOnConsole(std::u16string_view aText) {
    std::u16string shown(aText);
    for (char16_t& unit : shown) {
        if (unit < 0x20 || unit == 0x7F) unit = u'?';
    }
    return shown;
}

// The last character of aText, a surrogate pair whole, taken off.
void dropLastUnit(std::u16string& aText) {
    if (aText.empty()) return;
    const char16_t last = aText.back();
    aText.pop_back();
    if (last >= 0xDC00 && last <= 0xDFFF && !aText.empty() && aText.back() >= 0xD800 && aText.back() <= 0xDBFF) {
        aText.pop_back();
    }
}

class ConsoleTitlePrompt final : public TitlePrompt {
public:
    ConsoleTitlePrompt(HANDLE anInput, win32::UniqueHandle anOutput) : fInput(anInput), fOutput(std::move(anOutput)) {}

    std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) override {
        const RawConsoleInput raw(fInput);
        CONSOLE_SCREEN_BUFFER_INFO info{};
        const bool drawn = GetConsoleScreenBufferInfo(fOutput.get(), &info) != FALSE;
        const WORD normal = drawn ? info.wAttributes : static_cast<WORD>(FOREGROUND_RED | FOREGROUND_GREEN | FOREGROUND_BLUE);
        // Foreground and background swapped: the selection, as the console shows one.
        const auto swapped = static_cast<WORD>((normal & 0xFF00) | ((normal & 0x0F) << 4) | ((normal & 0xF0) >> 4));
        write(shownOnConsole(aQuestion) + u": ");
        COORD start{};
        if (GetConsoleScreenBufferInfo(fOutput.get(), &info)) start = info.dwCursorPosition;
        const SHORT width = std::max<SHORT>(info.dwSize.X, 1);
        DWORD cellsShown = 0;

        std::u16string answer(aDefault.substr(0, kLongestConsoleAnswer));
        bool selected = !answer.empty();
        const auto redraw = [&] {
            DWORD done = 0;
            FillConsoleOutputCharacterW(fOutput.get(), L' ', cellsShown, start, &done);
            FillConsoleOutputAttribute(fOutput.get(), normal, cellsShown, start, &done);
            SetConsoleCursorPosition(fOutput.get(), start);
            if (selected) SetConsoleTextAttribute(fOutput.get(), swapped);
            write(shownOnConsole(answer));
            if (selected) SetConsoleTextAttribute(fOutput.get(), normal);
            CONSOLE_SCREEN_BUFFER_INFO after{};
            if (GetConsoleScreenBufferInfo(fOutput.get(), &after)) {
                const long cells = (after.dwCursorPosition.Y - start.Y) * static_cast<long>(width) +
                                   (after.dwCursorPosition.X - start.X);
                cellsShown = static_cast<DWORD>(std::max(cells, 0L));
            }
        };
        redraw();
        for (;;) {
            INPUT_RECORD record{};
            DWORD read = 0;
            if (!ReadConsoleInputW(fInput, &record, 1, &read) || read == 0) return cancelled();
            if (record.EventType != KEY_EVENT || !record.Event.KeyEvent.bKeyDown) continue;
            const KEY_EVENT_RECORD& key = record.Event.KeyEvent;
            const auto unit = static_cast<char16_t>(key.uChar.UnicodeChar);
            switch (key.wVirtualKeyCode) {
                case VK_RETURN:
                    write(u"\r\n");
                    return answer;
                case VK_ESCAPE:
                    return cancelled();
                case VK_BACK:
                    if (selected) answer.clear();
                    dropLastUnit(answer);
                    selected = false;
                    redraw();
                    continue;
                case VK_LEFT:
                case VK_RIGHT:
                case VK_HOME:
                case VK_END:
                    selected = false;
                    redraw();
                    continue;
                default:
                    break;
            }
            if (unit == 0x03 || (unit == 0x1A && answer.empty())) return cancelled();  // Ctrl+C, Ctrl+Z
            if (unit == 0x15) {  // Ctrl+U
                answer.clear();
                selected = false;
            } else if (unit >= 0x20 && unit != 0x7F) {
                if (selected) answer.clear();
                selected = false;
                for (WORD repeat = std::max<WORD>(key.wRepeatCount, 1); repeat > 0; --repeat) {
                    if (answer.size() < kLongestConsoleAnswer) answer += unit;
                }
            } else {
                continue;  // a shift key, a function key: nothing to show
            }
            redraw();
        }
    }

private:
    std::optional<std::u16string> cancelled() {
        write(u"\r\n");
        return std::nullopt;
    }

    // The prompt is a courtesy: a write that fails leaves the answer as it counts.
    void write(const std::u16string& aText) {
        const auto* units = reinterpret_cast<const wchar_t*>(aText.data());
        std::size_t left = aText.size();
        while (left > 0) {
            DWORD written = 0;
            const auto chunk = static_cast<DWORD>(std::min<std::size_t>(left, 8192));
            if (!WriteConsoleW(fOutput.get(), units, chunk, &written, nullptr) || written == 0) return;
            units += written;
            left -= written;
        }
    }

    HANDLE fInput;  // standard input's: not this object's to close
    win32::UniqueHandle fOutput;
};

}  // namespace

std::unique_ptr<TitlePrompt> openTerminalTitlePrompt() {
    const HANDLE input = GetStdHandle(STD_INPUT_HANDLE);
    DWORD mode = 0;
    if (input == nullptr || input == INVALID_HANDLE_VALUE || !GetConsoleMode(input, &mode)) return nullptr;
    // The console itself: standard output may be a file or a pipe.
    win32::UniqueHandle output(CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                           nullptr, OPEN_EXISTING, 0, nullptr));
    if (!output) return nullptr;
    return std::make_unique<ConsoleTitlePrompt>(input, std::move(output));
}

}  // namespace platform
