// The path dialog: Enter is OK, Esc is Cancel; an empty path is never accepted.
#include "ui/path_dialog.h"

#include "ui/dialog_box.h"

#include "user/controls.h"
#include "user/focus.h"
#include "user/message.h"

#include <utility>

namespace platform::ui {
namespace {

// Builds a small modal dialog in memory, runs it and returns the text typed. AskPath keeps a State
// on its stack and passes its address as the init parameter; PathProcedure stores that address in
// the dialog and writes the accepted text through it. The result is read only after the modal call
// has returned IDOK, so both State and the request outlive the dialog.
struct State {
    const PathRequest* request;
    std::wstring chosen;
};

std::wstring ItemText(HWND dialog, int id) {
    const HWND item = GetDlgItem(dialog, id);
    const int length = GetWindowTextLengthW(item);
    // One character more than the length makes room for the terminator; the resize below then cuts
    // the string to what was really copied, or to nothing on failure.
    std::wstring text(static_cast<std::size_t>(length > 0 ? length : 0) + 1, L'\0');
    const int got = GetWindowTextW(item, text.data(), static_cast<int>(text.size()));
    text.resize(static_cast<std::size_t>(got > 0 ? got : 0));
    return text;
}

INT_PTR PathProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        auto* state = reinterpret_cast<State*>(lparam);
        const HWND edit = GetDlgItem(dialog, kPathEditId);
        // Selects the whole initial text, so that typing replaces it.
        SendMessageW(edit, EM_SETSEL, 0, -1);
        SetFocus(edit);
        if (state->request->init) state->request->init(dialog);
        // FALSE keeps the dialog manager from moving the focus, which was just set by hand.
        return FALSE;
    }
    auto* state = reinterpret_cast<State*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages that arrive before WM_INITDIALOG find no state yet and get the default handling.
    if (state == nullptr || message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    const int id = LOWORD(wparam);
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    if (id != IDOK) return FALSE;
    std::wstring path = ItemText(dialog, kPathEditId);
    // The empty test comes first, so the caller's check never sees an empty path. A refusal leaves
    // the dialog open with the focus back in the edit.
    if (path.empty() || (state->request->accept && !state->request->accept(dialog, path))) {
        MessageBeep(0);
        SetFocus(GetDlgItem(dialog, kPathEditId));
        return TRUE;
    }
    state->chosen = std::move(path);
    EndDialog(dialog, IDOK);
    return TRUE;
}

}  // namespace

std::optional<std::wstring> AskPath(const PathRequest& request) {
    DialogTemplate t = ModalTemplate(request.title, 260, 62);
    t.items.push_back(TemplateItem(0x0082, 0xFFFF, SS_LEFT, 7, 7, 246, 10, request.label));
    t.items.push_back(TemplateItem(0x0081, static_cast<DWORD>(kPathEditId),
                                   ES_LEFT | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP | WS_GROUP, 7,
                                   19, 246, 14, request.initial));
    // The buttons line up with the edit's right edge: 147 + 50 leaves a gap of 6 before 203, and
    // 203 + 50 = 253 = 7 + 246.
    t.items.push_back(TemplateItem(0x0080, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 147, 41,
                                   50, 14, L"ОК"));
    t.items.push_back(
        TemplateItem(0x0080, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 203, 41, 50, 14, L"Отмена"));
    State state{&request, {}};
    const INT_PTR result = DialogBoxFromTemplate(nullptr, t, request.owner, &PathProcedure,
                                                 reinterpret_cast<LPARAM>(&state));
    if (result != IDOK) return std::nullopt;
    return state.chosen;
}

}  // namespace platform::ui
