// The directory object picker over the question seam, with the path dialog as the person's
// name edit.
#include "ui_host/object_picker.h"

#include "ui/path_dialog.h"
#include "ui_host/questions.h"

#include "user/control_messages.h"

namespace platform::ui_host {

// Asks for one account or computer name, first through Ask and, when that gives no answer, through
// the path dialog. S_OK means that *name was set, and S_FALSE that the person cancelled or the
// answer was empty, in which case *name keeps its old value. The two routes share only the choice
// between computer and account wording.
HRESULT PickDirectoryObject(HWND owner, const wchar_t* target_computer, PickedObject kind,
                            std::wstring* name) noexcept {
    if (name == nullptr) return E_POINTER;
    // The function is noexcept, so an exception from a string copy or from either dialog route has
    // to end here; it is reported as E_OUTOFMEMORY whatever its type.
    try {
        const bool computer = kind == PickedObject::kComputer;
        Question question;
        question.kind = QuestionKind::kObjectPicker;
        question.owner = owner;
        question.caption = computer ? L"computer" : L"account";
        question.text = target_computer != nullptr ? target_computer : L"";
        if (const auto answer = Ask(question)) {
            if (answer->result != IDOK || answer->path.empty()) return S_FALSE;
            *name = answer->path;
            return S_OK;
        }
        platform::ui::PathRequest request;
        request.owner = owner;
        request.title = computer ? L"Выбор компьютера" : L"Выбор пользователя";
        request.label = computer ? L"Имя компьютера:" : L"Имя пользователя:";
        request.accept = [](HWND, const std::wstring& typed) { return !typed.empty(); };
        const auto chosen = platform::ui::AskPath(request);
        if (!chosen) return S_FALSE;
        *name = *chosen;
        return S_OK;
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

}  // namespace platform::ui_host
