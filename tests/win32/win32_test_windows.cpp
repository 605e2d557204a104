// A Win32 program for scripts (the release check): creates the top-level
// windows its arguments describe, writes "ready", and keeps them answering
// messages until its standard input ends. Then it writes each window's title
// as it is at that moment, read back with GetWindowTextW, one line
// "title N TEXT" (UTF-8) per window in argument order, and exits.
// Each argument describes one window as tab-separated fields:
//   title=T   its title
//   class=C   its class name (default "QvTestWindow")
// Copied under another name (notepad.exe, say) it stands in for that program.
#include <windows.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

void writeUtf8(const std::wstring& aText) {
    const int size = WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), nullptr, 0,
                                         nullptr, nullptr);
    std::string bytes(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_UTF8, 0, aText.data(), static_cast<int>(aText.size()), bytes.data(), size, nullptr,
                        nullptr);
    DWORD written = 0;
    WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr);
}

struct WindowSpec {
    std::wstring title;
    std::wstring className = L"QvTestWindow";
};

WindowSpec parseSpec(const std::wstring& anArgument) {
    WindowSpec spec;
    std::size_t start = 0;
    while (start <= anArgument.size()) {
        std::size_t end = anArgument.find(L'\t', start);
        if (end == std::wstring::npos) end = anArgument.size();
        const std::wstring field = anArgument.substr(start, end - start);
        if (field.starts_with(L"title=")) spec.title = field.substr(6);
        if (field.starts_with(L"class=")) spec.className = field.substr(6);
        start = end + 1;
    }
    return spec;
}

std::wstring titleOf(HWND aWindow) {
    std::wstring title(static_cast<std::size_t>(GetWindowTextLengthW(aWindow)) + 1, L'\0');
    title.resize(static_cast<std::size_t>(GetWindowTextW(aWindow, title.data(), static_cast<int>(title.size()))));
    return title;
}

}  // namespace

int wmain(int argc, wchar_t** argv) {
    const HINSTANCE instance = GetModuleHandleW(nullptr);
    std::set<std::wstring> registered;
    std::vector<HWND> windows;
    for (int i = 1; i < argc; ++i) {
        const WindowSpec spec = parseSpec(argv[i]);
        if (registered.insert(spec.className).second) {
            WNDCLASSW windowClass{};
            windowClass.lpfnWndProc = DefWindowProcW;
            windowClass.hInstance = instance;
            windowClass.lpszClassName = spec.className.c_str();
            if (RegisterClassW(&windowClass) == 0) return 2;
        }
        const HWND window = CreateWindowExW(0, spec.className.c_str(), spec.title.c_str(),
                                            WS_OVERLAPPEDWINDOW | WS_VISIBLE, CW_USEDEFAULT, CW_USEDEFAULT, 300, 200,
                                            nullptr, nullptr, instance, nullptr);
        if (window == nullptr) return 2;
        windows.push_back(window);
    }

    // Standard input is a pipe, which a message loop cannot wait on: a
    // thread reads it to its end and then ends the loop.
    const DWORD loopThread = GetCurrentThreadId();
    std::thread stdinReader([loopThread] {
        char buffer[256];
        DWORD read = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof(buffer), &read, nullptr) && read > 0) {
        }
        PostThreadMessageW(loopThread, WM_QUIT, 0, 0);
    });
    writeUtf8(L"ready\n");

    MSG message;
    while (GetMessageW(&message, nullptr, 0, 0) > 0) {
        TranslateMessage(&message);
        DispatchMessageW(&message);
    }
    stdinReader.join();

    for (std::size_t i = 0; i < windows.size(); ++i) {
        writeUtf8(L"title " + std::to_wstring(i) + L" " + titleOf(windows[i]) + L"\n");
        DestroyWindow(windows[i]);
    }
    return 0;
}
