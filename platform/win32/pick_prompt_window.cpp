#include "platform/win32/pick_prompt_window.h"

#include "platform/win32/last_error.h"
#include "platform/win32/wide_text.h"

namespace platform::win32 {
namespace {

constexpr int kPromptMargin = 6;
constexpr int kPromptOffset = 18;  // below and right of the pointer, clear of its arrow

void registerPromptClass(WNDPROC aProcedure) {
    WNDCLASSEXW windowClass{};
    windowClass.cbSize = sizeof(windowClass);
    windowClass.lpfnWndProc = aProcedure;
    windowClass.hInstance = GetModuleHandleW(nullptr);
    windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
    windowClass.hbrBackground = GetSysColorBrush(COLOR_INFOBK);
    windowClass.lpszClassName = PickPromptWindow::kClassName;
    // Registered once per process; a second registration fails harmlessly.
    RegisterClassExW(&windowClass);
}

HFONT promptFont() {
    NONCLIENTMETRICSW metrics{};
    metrics.cbSize = sizeof(metrics);
    if (!SystemParametersInfoW(SPI_GETNONCLIENTMETRICS, sizeof(metrics), &metrics, 0)) return nullptr;
    return CreateFontIndirectW(&metrics.lfStatusFont);
}

}  // namespace

PickPromptWindow::PickPromptWindow(std::u16string_view aText) : fText(toWide(aText)) {
    registerPromptClass(procedure);
    // Layered and transparent: the pointer's clicks go to the window beneath.
    fWindow = CreateWindowExW(WS_EX_TOPMOST | WS_EX_TOOLWINDOW | WS_EX_NOACTIVATE | WS_EX_LAYERED | WS_EX_TRANSPARENT,
                              kClassName, fText.c_str(), WS_POPUP | WS_BORDER, 0, 0, 0, 0, nullptr, nullptr,
                              GetModuleHandleW(nullptr), this);
    if (fWindow == nullptr) throwLastError("CreateWindowExW for the pick's prompt");
    SetLayeredWindowAttributes(fWindow, 0, 255, LWA_ALPHA);
    // As wide as its text, beside the pointer.
    const HDC context = GetDC(fWindow);
    const HFONT font = promptFont();
    const HGDIOBJ previous = font != nullptr ? SelectObject(context, font) : nullptr;
    RECT text{0, 0, 0, 0};
    DrawTextW(context, fText.c_str(), static_cast<int>(fText.size()), &text, DT_CALCRECT | DT_SINGLELINE | DT_NOPREFIX);
    if (previous != nullptr) SelectObject(context, previous);
    if (font != nullptr) DeleteObject(font);
    ReleaseDC(fWindow, context);
    POINT pointer{};
    GetCursorPos(&pointer);
    SetWindowPos(fWindow, HWND_TOPMOST, pointer.x + kPromptOffset, pointer.y + kPromptOffset,
                 text.right + 2 * kPromptMargin + 2, text.bottom + 2 * kPromptMargin + 2, SWP_NOACTIVATE | SWP_SHOWWINDOW);
    UpdateWindow(fWindow);
}

PickPromptWindow::~PickPromptWindow() {
    if (fWindow != nullptr) DestroyWindow(fWindow);
}

LRESULT CALLBACK PickPromptWindow::procedure(HWND aWindow, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    if (aMessage == WM_NCCREATE) {
        const auto* creation = reinterpret_cast<const CREATESTRUCTW*>(anLParam);
        SetWindowLongPtrW(aWindow, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(creation->lpCreateParams));
    }
    const auto* prompt = reinterpret_cast<const PickPromptWindow*>(GetWindowLongPtrW(aWindow, GWLP_USERDATA));
    if (aMessage == WM_PAINT && prompt != nullptr) {
        PAINTSTRUCT paint;
        const HDC context = BeginPaint(aWindow, &paint);
        const HFONT font = promptFont();
        const HGDIOBJ previous = font != nullptr ? SelectObject(context, font) : nullptr;
        SetBkMode(context, TRANSPARENT);
        SetTextColor(context, GetSysColor(COLOR_INFOTEXT));
        RECT area{};
        GetClientRect(aWindow, &area);
        InflateRect(&area, -kPromptMargin, -kPromptMargin);
        DrawTextW(context, prompt->fText.c_str(), static_cast<int>(prompt->fText.size()), &area,
                  DT_SINGLELINE | DT_NOPREFIX | DT_VCENTER);
        if (previous != nullptr) SelectObject(context, previous);
        if (font != nullptr) DeleteObject(font);
        EndPaint(aWindow, &paint);
        return 0;
    }
    if (aMessage == WM_MOUSEACTIVATE) return MA_NOACTIVATE;
    return DefWindowProcW(aWindow, aMessage, aWParam, anLParam);
}

}  // namespace platform::win32
