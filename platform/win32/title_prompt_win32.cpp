// The title prompt on Windows: a modal dialog of quelvane's own, built from
// a template in memory (so every program that links the desktop has it
// without a resource of its own): the question, an edit field holding the
// default with all of it selected, OK and Cancel. Enter is OK (the default
// button), Escape and closing the window are Cancel, as in any dialog.
#include <windows.h>

#include <algorithm>
#include <cstddef>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "platform/desktop.h"
#include "platform/title_prompt.h"
#include "platform/win32/title_prompt_win32.h"
#include "platform/win32/wide_text.h"

namespace platform {
namespace win32 {
namespace {

// A dialog template (DLGTEMPLATE and its DLGITEMTEMPLATEs) written word by
// word: every item starts on a DWORD boundary, strings are UTF-16 with a
// terminating zero.
class DialogTemplate {
public:
    DialogTemplate(DWORD aStyle, DWORD anExStyle, short aWidth, short aHeight, std::wstring_view aCaption,
                   WORD aPointSize, std::wstring_view aFont) {
        dword(aStyle);
        dword(anExStyle);
        fCountAt = fWords.size();
        word(0);  // items, counted as they are added
        coordinates(0, 0, aWidth, aHeight);
        word(0);  // no menu
        word(0);  // the dialog's own class
        text(aCaption);
        word(aPointSize);
        text(aFont);
    }

    // aClassAtom: 0x0080 button, 0x0081 edit, 0x0082 static.
    void item(DWORD aStyle, short anX, short aY, short aWidth, short aHeight, WORD anId, WORD aClassAtom,
              std::wstring_view aText = {}) {
        align();
        dword(aStyle | WS_CHILD | WS_VISIBLE);
        dword(0);
        coordinates(anX, aY, aWidth, aHeight);
        word(anId);
        word(0xFFFF);
        word(aClassAtom);
        text(aText);
        word(0);  // no creation data
        ++fWords[fCountAt];
    }

    const DLGTEMPLATE* get() const { return reinterpret_cast<const DLGTEMPLATE*>(fWords.data()); }

private:
    void word(WORD aValue) { fWords.push_back(aValue); }
    void dword(DWORD aValue) {
        word(LOWORD(aValue));
        word(HIWORD(aValue));
    }
    void coordinates(short anX, short aY, short aWidth, short aHeight) {
        for (const short value : {anX, aY, aWidth, aHeight}) word(static_cast<WORD>(value));
    }
    void text(std::wstring_view aText) {
        for (const wchar_t character : aText) word(static_cast<WORD>(character));
        word(0);
    }
    // The vector's storage is aligned for WORDs at least as well as for DWORDs
    // (operator new's alignment), so an even count of words is a DWORD boundary.
    void align() {
        if (fWords.size() % 2 != 0) word(0);
    }

    std::vector<WORD> fWords;
    std::size_t fCountAt = 0;
};

constexpr WORD kQuestionId = 100;
constexpr WORD kTitleId = 101;
constexpr WORD kButtonClass = 0x0080;
constexpr WORD kEditClass = 0x0081;
constexpr WORD kStaticClass = 0x0082;

DialogTemplate titleDialog() {
    // Dialog units: about a quarter of the font's average width, an eighth of its height.
    DialogTemplate dialog(DS_MODALFRAME | DS_SETFONT | DS_FIXEDSYS | DS_CENTER | DS_SETFOREGROUND | WS_POPUP |
                              WS_CAPTION | WS_SYSMENU,
                          WS_EX_APPWINDOW, 300, 62, kTitlePromptCaption, 8, L"MS Shell Dlg");
    dialog.item(SS_LEFT | SS_NOPREFIX | SS_ENDELLIPSIS, 7, 7, 286, 10, kQuestionId, kStaticClass);
    dialog.item(ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP, 7, 20, 286, 14, kTitleId, kEditClass);
    dialog.item(BS_DEFPUSHBUTTON | WS_TABSTOP, 189, 41, 50, 14, IDOK, kButtonClass, L"OK");
    dialog.item(BS_PUSHBUTTON | WS_TABSTOP, 243, 41, 50, 14, IDCANCEL, kButtonClass, L"Cancel");
    return dialog;
}

// What the dialog shows and, once confirmed, what the user left in the field.
struct TitleDialogState {
    std::wstring question;
    std::wstring shown;
    std::wstring confirmed;
};

std::wstring textOf(HWND aControl) {
    std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(aControl)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(GetWindowTextW(aControl, text.data(), static_cast<int>(text.size()))));
    return text;
}

INT_PTR CALLBACK titleDialogProcedure(HWND aDialog, UINT aMessage, WPARAM aWParam, LPARAM anLParam) {
    switch (aMessage) {
    case WM_INITDIALOG: {
        SetWindowLongPtrW(aDialog, DWLP_USER, anLParam);
        const auto* state = reinterpret_cast<const TitleDialogState*>(anLParam);
        SetDlgItemTextW(aDialog, kQuestionId, state->question.c_str());
        const HWND field = GetDlgItem(aDialog, kTitleId);
        // A title longer than the field's usual limit is shown whole, and may grow.
        SendMessageW(field, EM_SETLIMITTEXT, std::max<std::size_t>(state->shown.size(), kTitlePromptLimit), 0);
        SetWindowTextW(field, state->shown.c_str());
        SetFocus(field);
        SendMessageW(field, EM_SETSEL, 0, -1);
        return FALSE;  // the focus is set
    }
    case WM_COMMAND:
        switch (LOWORD(aWParam)) {
        case IDOK: {
            auto* state = reinterpret_cast<TitleDialogState*>(GetWindowLongPtrW(aDialog, DWLP_USER));
            state->confirmed = textOf(GetDlgItem(aDialog, kTitleId));
            EndDialog(aDialog, IDOK);
            return TRUE;
        }
        case IDCANCEL:  // Escape, the close box and Alt+F4 come here too
            EndDialog(aDialog, IDCANCEL);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}

class DialogTitlePrompt final : public TitlePrompt {
public:
    std::optional<std::u16string> ask(std::u16string_view aQuestion, std::u16string_view aDefault) override {
        TitleDialogState state{toWide(aQuestion), toWide(aDefault), {}};
        const DialogTemplate dialog = titleDialog();
        SetLastError(0);
        const INT_PTR answer = DialogBoxIndirectParamW(GetModuleHandleW(nullptr), dialog.get(), nullptr,
                                                       titleDialogProcedure, reinterpret_cast<LPARAM>(&state));
        if (answer == IDOK) return fromWide(state.confirmed);
        // 0: the thread was told to quit (WM_QUIT) while the dialog was open.
        if (answer == IDCANCEL || answer == 0) return std::nullopt;
        throw DesktopUnavailable("The title cannot be asked for in a window: " +
                                 std::system_category().message(static_cast<int>(GetLastError())));
    }
};

}  // namespace
}  // namespace win32

std::unique_ptr<TitlePrompt> openTitlePrompt() { return std::make_unique<win32::DialogTitlePrompt>(); }

}  // namespace platform
