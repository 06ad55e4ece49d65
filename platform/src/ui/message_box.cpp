// Message boxes: through the question seam when a handler answers, else as our own dialog.
#include "user/message_box.h"

#include "ui/control_base.h"
#include "ui/dialog_box.h"
#include "ui_host/questions.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"

#include <algorithm>
#include <string>
#include <utility>
#include <vector>

namespace {

thread_local platform::ui_host::QuestionHandler t_handler;

struct ButtonText {
    int id;
    const wchar_t* text;
};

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

struct Box {
    UINT type;
    HWND owner;
    int default_id;
    bool has_cancel;
};

INT_PTR BoxProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const auto* box = reinterpret_cast<const Box*>(lparam);
        SendMessageW(dialog, DM_SETDEFID, static_cast<WPARAM>(box->default_id), 0);
        SetFocus(GetDlgItem(dialog, box->default_id));
        MessageBeep(box->type & MB_ICONMASK);
        return FALSE;
    }
    const auto* box = reinterpret_cast<const Box*>(GetWindowLongPtrW(dialog, DWLP_USER));
    if (box == nullptr || message != WM_COMMAND || HIWORD(wparam) != BN_CLICKED) return FALSE;
    int id = LOWORD(wparam);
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
        if ((box->type & MB_TYPEMASK) != MB_OK) return TRUE;
        id = IDOK;
    }
    EndDialog(dialog, id);
    return TRUE;
}

int OwnBox(HWND owner, const std::wstring& text, const std::wstring& caption, UINT type) {
    const auto buttons = ButtonsOf(type);
    std::vector<ButtonText> all = buttons;
    if (type & MB_HELP) all.push_back({IDHELP, L"Справка"});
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
    t.items.push_back(platform::ui::TemplateItem(0x0082, 0xFFFF, SS_LEFT | SS_NOPREFIX, text_left,
                                                 7, static_cast<SHORT>(width - text_left - 7), 28,
                                                 text));
    const std::size_t default_index =
        std::min<std::size_t>((type & MB_DEFMASK) >> 8, all.size() - 1);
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
    return result < 0 ? 0 : static_cast<int>(result);
}

}  // namespace

namespace platform::ui_host {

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

int MessageBoxExW(HWND owner, LPCWSTR text, LPCWSTR caption, UINT type, WORD) noexcept {
    return MessageBoxW(owner, text, caption, type);
}
