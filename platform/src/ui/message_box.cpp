// Message boxes: through the question seam when a handler answers, else as our own dialog.
#include "user/message_box.h"

#include "gdi/wingdi.h"
#include "ui/control_base.h"
#include "ui/dialog_box.h"
#include "ui_host/questions.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/paint.h"
#include "user/system_metrics.h"

#include <algorithm>
#include <cwchar>
#include <string>
#include <utility>
#include <vector>

namespace {

// Shows a message box and returns the id of the button that ended it, or the result a handler gave
// instead. MessageBoxW packs its arguments into a question and passes it to Ask, which calls the
// handler set on this thread; without an answer, OwnBox builds a dialog template and runs it
// modally. On WM_INITDIALOG, BoxProcedure has FitToText measure the created controls and lay them
// out again in pixels; later it turns clicks into the result. The handler is kept per thread, so
// one set on another thread is not asked about boxes opened here.
thread_local platform::ui_host::QuestionHandler t_handler;

struct ButtonText {
    int id;
    const wchar_t* text;
};

// The order here is the order OwnBox creates the buttons in and the one the MB_DEFBUTTON flags
// count by. A type value without a case gets a lone OK.
std::vector<ButtonText> ButtonsOf(UINT type) {
    switch (type & MB_TYPEMASK) {
        case MB_OKCANCEL:
            return {{IDOK, L"ОК"}, {IDCANCEL, L"Отмена"}};
        case MB_ABORTRETRYIGNORE:
            return {{IDABORT, L"&Прервать"}, {IDRETRY, L"П&овтор"}, {IDIGNORE, L"П&ропустить"}};
        case MB_YESNOCANCEL:
            return {{IDYES, L"&Да"}, {IDNO, L"&Нет"}, {IDCANCEL, L"Отмена"}};
        case MB_YESNO:
            return {{IDYES, L"&Да"}, {IDNO, L"&Нет"}};
        case MB_RETRYCANCEL:
            return {{IDRETRY, L"&Повтор"}, {IDCANCEL, L"Отмена"}};
        case MB_CANCELTRYCONTINUE:
            return {
                {IDCANCEL, L"Отмена"}, {IDTRYAGAIN, L"&Повторить"}, {IDCONTINUE, L"&Продолжить"}};
    }
    return {{IDOK, L"ОК"}};
}

// Returns 0 when the type asks for no icon; OwnBox then adds no icon item and starts the text at 7
// instead of 36.
WORD IconOf(UINT type) {
    switch (type & MB_ICONMASK) {
        case MB_ICONHAND:
            return 32513;
        case MB_ICONQUESTION:
            return 32514;
        case MB_ICONEXCLAMATION:
            return 32515;
        case MB_ICONASTERISK:
            return 32516;
    }
    return 0;
}

// What BoxProcedure needs while the dialog is up. It lives on OwnBox's stack and the dialog keeps
// only a pointer to it, so it must outlast the modal call.
struct Box {
    UINT type;
    HWND owner;
    int default_id;
    bool has_cancel;
};

// Must differ from IDC_STATIC, the icon's id: FitToText looks both up by id and takes the
// remaining children for buttons.
constexpr int kTextId = 0xFFFF;
constexpr int kMargin = 11;  // pixels around the text and the buttons
constexpr int kButtonGap = 6;

RECT ClientRectOf(HWND dialog, HWND item) {
    RECT rect{};
    GetWindowRect(item, &rect);
    // The RECT is passed as two points, so both corners go from screen to dialog client
    // coordinates in one call.
    MapWindowPoints(nullptr, dialog, reinterpret_cast<POINT*>(&rect), 2);
    return rect;
}

// Sizes the box to its text, as wide as the longest line up to five eighths of the screen
// (longer lines wrap) and as high as the lines; the buttons go under the text at the right
// and the box is centred again where it was centred.
void FitToText(HWND dialog) {
    const HWND text = GetDlgItem(dialog, kTextId);
    if (text == nullptr) return;
    const int length = GetWindowTextLengthW(text);
    // One extra character leaves room for the terminator GetWindowTextW writes; the resize then
    // cuts the string to what was really copied.
    std::wstring content(static_cast<std::size_t>(length) + 1, L'\0');
    content.resize(static_cast<std::size_t>(
        GetWindowTextW(text, content.data(), static_cast<int>(content.size()))));
    const HDC hdc = GetDC(text);
    if (hdc == nullptr) return;
    const auto font = reinterpret_cast<HFONT>(SendMessageW(text, WM_GETFONT, 0, 0));
    const HGDIOBJ old = font != nullptr ? SelectObject(hdc, font) : nullptr;
    const int widest = std::max(100, GetSystemMetrics(SM_CXSCREEN) * 5 / 8);
    RECT measured{0, 0, widest, 0};
    // DT_CALCRECT only measures, and needs the text's own font selected to match what the control
    // will draw. A single word too long to wrap can widen the rectangle, hence the cap on
    // text_width below.
    DrawTextW(hdc, content.c_str(), static_cast<int>(content.size()), &measured,
              DT_CALCRECT | DT_WORDBREAK | DT_NOPREFIX | DT_EXPANDTABS);
    if (old != nullptr) SelectObject(hdc, old);
    ReleaseDC(text, hdc);
    const RECT place = ClientRectOf(dialog, text);
    int text_height = static_cast<int>(measured.bottom - measured.top);
    const int text_width = std::min<int>(widest, static_cast<int>(measured.right - measured.left));
    int top = place.top;
    // A text beside the icon is at least as high as the icon.
    if (const HWND icon = GetDlgItem(dialog, IDC_STATIC)) {
        const RECT icon_place = ClientRectOf(dialog, icon);
        text_height = std::max<int>(text_height, icon_place.bottom - icon_place.top);
        top = icon_place.top;
    }
    std::vector<HWND> buttons;
    int row = 0;
    int button_height = 0;
    for (HWND child = GetWindow(dialog, GW_CHILD); child != nullptr;
         child = GetWindow(child, GW_HWNDNEXT)) {
        if (child == text || GetDlgCtrlID(child) == IDC_STATIC) continue;
        const RECT r = ClientRectOf(dialog, child);
        // Gaps count only between buttons: two of 75 pixels give 75 + 6 + 75 = 156.
        row += (r.right - r.left) + (buttons.empty() ? 0 : kButtonGap);
        button_height = std::max<int>(button_height, r.bottom - r.top);
        buttons.push_back(child);
    }
    // Children stack first-created on top: the buttons go left to right in creation order.
    std::reverse(buttons.begin(), buttons.end());
    wchar_t caption[256] = {};
    GetWindowTextW(dialog, caption, 256);
    const int caption_width = static_cast<int>(std::wcslen(caption)) * 7 + 40;
    // The widest of three needs wins. With the text at 60 and 300 wide, 60 + 300 + 11 = 371 beats
    // a button row of 156 + 22 = 178 and a 20-character caption estimated at 20 * 7 + 40 = 180.
    // The row then starts at 371 - 11 - 156 = 204.
    const int width = std::max(
        {static_cast<int>(place.left) + text_width + kMargin, row + 2 * kMargin, caption_width});
    MoveWindow(text, place.left, top, width - kMargin - place.left, text_height, FALSE);
    const int buttons_top = top + text_height + kMargin;
    int x = width - kMargin - row;
    for (HWND button : buttons) {
        const RECT r = ClientRectOf(dialog, button);
        MoveWindow(button, x, buttons_top, r.right - r.left, r.bottom - r.top, FALSE);
        x += (r.right - r.left) + kButtonGap;
    }
    RECT frame{0, 0, width, buttons_top + button_height + kMargin};
    // Turns the client size into the outer window size. The adjusted left and top can be negative,
    // so the size is taken from differences.
    AdjustWindowRectEx(&frame, static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_STYLE)), FALSE,
                       static_cast<DWORD>(GetWindowLongPtrW(dialog, GWL_EXSTYLE)));
    const int frame_width = frame.right - frame.left;
    const int frame_height = frame.bottom - frame.top;
    RECT area{0, 0, GetSystemMetrics(SM_CXSCREEN), GetSystemMetrics(SM_CYSCREEN)};
    if (const HWND owner = GetWindow(dialog, GW_OWNER)) GetWindowRect(owner, &area);
    int left = area.left + (area.right - area.left - frame_width) / 2;
    int top_left = area.top + (area.bottom - area.top - frame_height) / 2;
    // Keeps the box on the screen: a 600-wide box over an owner spanning 0 to 400 would start at
    // -100 and is moved to 0. The inner max keeps the upper bound from falling below 0 when the
    // box is larger than the screen, since std::clamp needs ordered bounds.
    left = std::clamp(left, 0, std::max(0, GetSystemMetrics(SM_CXSCREEN) - frame_width));
    top_left = std::clamp(top_left, 0, std::max(0, GetSystemMetrics(SM_CYSCREEN) - frame_height));
    SetWindowPos(dialog, nullptr, left, top_left, frame_width, frame_height,
                 SWP_NOZORDER | SWP_NOACTIVATE);
    InvalidateRect(dialog, nullptr, TRUE);
}

INT_PTR BoxProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // Stored first so that later messages can find the Box; messages that arrive before this
        // one see a null pointer and are left to default handling.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        FitToText(dialog);
        const auto* box = reinterpret_cast<const Box*>(lparam);
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(box->default_id), 0);
        SetFocus(GetDlgItem(dialog, box->default_id));
        MessageBeep(box->type & MB_ICONMASK);
        // FALSE tells the dialog manager that the focus is already set; TRUE would let it choose
        // the control itself.
        return FALSE;
    }
    const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // BN_CLICKED is 0, so the IDCANCEL command sent for Esc passes this test just like a real
    // click.
    if (box == nullptr || message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    int id = LOWORD(wparam);
    // Help asks the owner through WM_HELP and leaves the box open, so IDHELP is not returned as a
    // result from here.
    if (id == IDHELP) {
        HELPINFO info{};
        info.cbSize = sizeof info;
        info.iContextType = HELPINFO_WINDOW;
        info.hItemHandle = dialog;
        if (box->owner != nullptr)
            SendMessageW(box->owner, WM_HELP, 0, reinterpret_cast<LPARAM>(&info));
        return TRUE;
    }
    // Esc and closing mean Cancel; a box without one ends on them only when it has just OK.
    if (id == IDCANCEL && !box->has_cancel) {
        // Returning TRUE without ending the dialog makes Esc do nothing in a Yes/No box, where no
        // button stands for it.
        if ((box->type & MB_TYPEMASK) != MB_OK) return TRUE;
        id = IDOK;
    }
    EndDialog(dialog, id);
    return TRUE;
}

int OwnBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    const auto buttons = ButtonsOf(type);
    std::vector<ButtonText> all = buttons;
    // Help joins the list last and counts as a button for the default: MB_OK with MB_HELP and
    // MB_DEFBUTTON2 makes Help the default.
    if (type & MB_HELP) all.push_back({IDHELP, L"Справка"});
    // Each button takes 50 units plus a gap of 6, with 7 at either side. Three need 182 and fit
    // the minimum of 200; four widen the box to 238.
    const SHORT width = static_cast<SHORT>(std::max<std::size_t>(200, all.size() * 56 + 14));
    platform::DialogTemplate t =
        platform::ui::ModalTemplate(caption.empty() ? L"Ошибка" : caption, width, 62);
    const WORD icon = IconOf(type);
    const SHORT text_left = icon ? 36 : 7;
    if (icon) {
        auto item = platform::ui::TemplateItem(0x0082, static_cast<DWORD>(IDC_STATIC), SS_ICON, 7,
                                               7, 21, 20, L"");
        item.title.is_ordinal = true;
        item.title.ordinal = icon;
        t.items.push_back(std::move(item));
    }
    t.items.push_back(platform::ui::TemplateItem(0x0082, kTextId, SS_LEFT | SS_NOPREFIX, text_left,
                                                 7, static_cast<SHORT>(width - text_left - 7), 28,
                                                 text));
    // The shift turns MB_DEFBUTTON2 (0x100) into index 1. A number past the last button is held to
    // the last one, so MB_DEFBUTTON4 with two buttons gives index 1.
    const std::size_t default_index =
        std::min<std::size_t>((type & MB_DEFMASK) >> 8, all.size() - 1);
    // Right-aligns the row; the 6 takes back the gap after the last button. Two buttons in 200
    // units start at 87 and 143, and the second ends at 193, 7 from the edge.
    SHORT x = static_cast<SHORT>(width - 7 - static_cast<SHORT>(all.size()) * 56 + 6);
    bool has_cancel = false;
    for (std::size_t i = 0; i < all.size(); ++i) {
        has_cancel = has_cancel || all[i].id == IDCANCEL;
        const DWORD style = (i == default_index ? BS_DEFPUSHBUTTON : BS_PUSHBUTTON) | WS_TABSTOP |
                            (i == 0 ? WS_GROUP : 0);
        t.items.push_back(platform::ui::TemplateItem(0x0080, static_cast<DWORD>(all[i].id), style,
                                                     x, 42, 50, 14, all[i].text));
        x = static_cast<SHORT>(x + 56);
    }
    Box box{type, owner, all[default_index].id, has_cancel};
    const INT_PTR result = platform::ui::DialogBoxFromTemplate(nullptr, t, owner, &BoxProcedure,
                                                               reinterpret_cast<LPARAM>(&box));
    // A negative result means the dialog failed, which callers see as 0, the failure value of
    // MessageBoxW.
    return result < 0 ? 0 : static_cast<int>(result);
}

}  // namespace

namespace platform::ui_host {

// Hands back the previous handler so a caller can restore it later. An empty handler brings back
// the built-in dialog.
QuestionHandler SetQuestionHandler(QuestionHandler handler) {
    QuestionHandler before = std::move(t_handler);
    t_handler = std::move(handler);
    return before;
}

std::optional<Answer> Ask(const Question& question) {
    if (!t_handler) return std::nullopt;
    const QuestionHandler handler = t_handler;  // the handler may replace itself
    return handler(question);
}

}  // namespace platform::ui_host

// Null text or caption becomes an empty string, and OwnBox replaces an empty caption with its
// default title. Building the strings or running the handler may throw, and since the function is
// noexcept, an escaping exception would end the process; it is turned into 0 instead.
int MessageBoxW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type) noexcept {
    try {
        platform::ui_host::Question question;
        question.kind = platform::ui_host::QuestionKind::kMessageBox;
        question.owner = owner;
        question.text = text ? text : L"";
        question.caption = caption ? caption : L"";
        question.flags = type;
        if (const auto answer = platform::ui_host::Ask(question))
            return static_cast<int>(answer->result);
        return OwnBox(owner, question.text, question.caption, type);
    } catch (...) {
        return 0;
    }
}

// The language argument is ignored.
int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) noexcept {
    return MessageBoxW(owner, text, caption, type);
}
