// The open and save file dialogs over the question seam and the path dialog.
#include "ui/path_dialog.h"
#include "ui_host/questions.h"

#include "kernel/file.h"
#include "user/common_dialogs.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message_box.h"

#include <algorithm>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>

namespace {

// Runs the open and save dialogs. FileDialog checks the caller's structure, then puts a Question
// to ui_host::Ask; if that gives no answer, AskPerson shows the path dialog, with Acceptable as
// its check and the caller's hook attached. Either way Fill writes the chosen path into the
// caller's buffers. The outcome is kept in t_error for the calling thread: FileDialog clears it
// first, so FALSE with a zero error means that nothing was chosen, and CommDlgExtendedError reads
// it afterwards.
thread_local DWORD t_error = 0;
// The caller's hook for the dialog now open on this thread. It stands outside the structure
// because HookProcedure, as a plain dialog procedure, has no other way to reach it.
thread_local LPOFNHOOKPROC t_hook = nullptr;

INT_PTR HookProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    return t_hook != nullptr ? static_cast<INT_PTR>(t_hook(dialog, message, wparam, lparam))
                             : FALSE;
}

// Index where the file name begins: 5 for C:\a\b.txt, 0 without a slash, and path.size() when the
// path ends in a slash, which callers take as an empty name.
std::size_t NameStart(const std::wstring& path) {
    const auto slash = path.find_last_of(L"\\/");
    return slash == std::wstring::npos ? 0 : slash + 1;
}

// An attribute query that fails for whatever reason counts as not existing. With folder set, a
// plain file does not count either.
bool Exists(const std::wstring& path, bool folder) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return false;
    return !folder || (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

void Warn(HWND dialog, const std::wstring& text, const std::wstring& title) {
    MessageBoxW(dialog, text.c_str(), title.c_str(), MB_OK | MB_ICONWARNING);
}

bool Ask(HWND dialog, const std::wstring& text, const std::wstring& title) {
    return MessageBoxW(dialog, text.c_str(), title.c_str(), MB_YESNO | MB_ICONWARNING) == IDYES;
}

// The dot is looked for in the name alone, so C:\v1.2\readme with txt becomes C:\v1.2\readme.txt,
// while "notes." already has its dot and stays as it is. An empty name gets no extension.
std::wstring WithDefaultExtension(std::wstring path, const OPENFILENAMEW& ofn) {
    if (ofn.lpstrDefExt == nullptr || *ofn.lpstrDefExt == 0) return path;
    const std::size_t name = NameStart(path);
    if (name < path.size() && path.find(L'.', name) == std::wstring::npos) {
        path += L'.';
        path += ofn.lpstrDefExt;
    }
    return path;
}

// What the person's own dialog accepts for the flags.
bool Acceptable(HWND dialog, const std::wstring& typed, const OPENFILENAMEW& ofn, bool save,
                const std::wstring& title) {
    // The checks must see the name that Fill will return, and Fill adds the same extension to the
    // path it gets.
    const std::wstring path = WithDefaultExtension(typed, ofn);
    const std::size_t name = NameStart(path);
    if (name >= path.size()) {
        Warn(dialog, path + L"\nНеверное имя файла.", title);
        return false;
    }
    const DWORD flags = ofn.Flags;
    // The folder is checked only when one was typed; a bare name has name == 0 and passes on to
    // the file checks.
    if ((flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && name > 0 &&
        !Exists(path.substr(0, name), true)) {
        Warn(dialog, path + L"\nПуть не существует.\nПроверьте правильность пути.", title);
        return false;
    }
    const bool exists = Exists(path, false);
    if (exists && Exists(path, true)) {
        Warn(dialog, path + L"\nЭто папка, а не файл.", title);
        return false;
    }
    if (!exists && (flags & OFN_FILEMUSTEXIST)) {
        Warn(dialog, path + L"\nФайл не найден.\nПроверьте правильность имени файла.", title);
        return false;
    }
    // With OFN_FILEMUSTEXIST a missing file was already refused above, so this question comes up
    // only without that flag.
    if (!exists && (flags & OFN_CREATEPROMPT))
        return Ask(dialog, path + L" не существует.\nСоздать этот файл?", title);
    if (exists && save && (flags & OFN_OVERWRITEPROMPT))
        return Ask(dialog, path + L" уже существует.\nВы хотите заменить его?", title);
    return true;
}

// The template's controls go below the standard ones; the dialog grows by their height.
void PlaceBelow(HWND dialog, HWND child) {
    RECT client{};
    RECT own{};
    RECT outer{};
    // All three sizes are taken before anything moves, since the child goes at the old bottom
    // edge. With a client height of 120, an outer height of 150 and a child of 80, the child lands
    // at y = 120 and the dialog grows to 230.
    GetClientRect(dialog, &client);
    GetWindowRect(child, &own);
    GetWindowRect(dialog, &outer);
    SetWindowPos(child, nullptr, 0, client.bottom, 0, 0, SWP_NOSIZE | SWP_NOZORDER);
    SetWindowPos(dialog, nullptr, 0, 0, outer.right - outer.left,
                 outer.bottom - outer.top + (own.bottom - own.top), SWP_NOMOVE | SWP_NOZORDER);
    ShowWindow(child, SW_SHOW);
}

std::optional<std::wstring> AskPerson(OPENFILENAMEW& ofn, bool save, const std::wstring& initial) {
    platform::ui::PathRequest request;
    request.owner = ofn.hwndOwner;
    request.title = ofn.lpstrTitle != nullptr && *ofn.lpstrTitle != 0
                        ? std::wstring(ofn.lpstrTitle)
                        : std::wstring(save ? L"Сохранить как" : L"Открыть");
    request.label = L"&Имя файла:";
    request.initial = initial;
    if (initial.empty() || NameStart(initial) == 0) {
        if (ofn.lpstrInitialDir != nullptr && *ofn.lpstrInitialDir != 0) {
            std::wstring folder = ofn.lpstrInitialDir;
            if (folder.back() != L'\\' && folder.back() != L'/') folder += L'\\';
            request.initial = folder + initial;
        }
    }
    const std::wstring title = request.title;
    if (!(ofn.Flags & OFN_NOVALIDATE)) {
        // ofn is held by reference, which is enough because the request lives no longer than this
        // call and the caller's structure outlasts it.
        request.accept = [&ofn, save, title](HWND dialog, const std::wstring& path) {
            return Acceptable(dialog, path, ofn, save, title);
        };
    }
    // Kept so that a dialog opened from within another one's hook hands the outer hook back when
    // it returns.
    const LPOFNHOOKPROC before = t_hook;
    if ((ofn.Flags & OFN_ENABLEHOOK) && ofn.lpfnHook != nullptr) {
        t_hook = ofn.lpfnHook;
        request.init = [&ofn](HWND dialog) {
            const LPARAM data = reinterpret_cast<LPARAM>(&ofn);
            // With a template the hook becomes the procedure of a child dialog and gets that
            // child's messages. Without one it is called once, with the dialog itself. Both ways
            // its WM_INITDIALOG carries the OPENFILENAMEW in lparam.
            if ((ofn.Flags & OFN_EXPLORER) && (ofn.Flags & OFN_ENABLETEMPLATE)) {
                const HWND child = CreateDialogParamW(ofn.hInstance, ofn.lpTemplateName, dialog,
                                                      &HookProcedure, data);
                if (child != nullptr) PlaceBelow(dialog, child);
            } else {
                HookProcedure(dialog, WM_INITDIALOG, 0, data);
            }
        };
    }
    auto chosen = platform::ui::AskPath(request);
    t_hook = before;
    return chosen;
}

// Puts the answer into the caller's buffers; false when they are too small.
bool Fill(OPENFILENAMEW& ofn, std::wstring path) {
    const bool multiple = (ofn.Flags & OFN_ALLOWMULTISELECT) != 0;
    const auto first_nul = path.find(L'\0');
    std::size_t offset = 0;
    if (first_nul != std::wstring::npos) {
        offset = first_nul + 1;  // a folder, then names
    } else {
        path = WithDefaultExtension(std::move(path), ofn);
        offset = NameStart(path);
    }
    // Counts the terminators too: one, or two with OFN_ALLOWMULTISELECT, where an empty string
    // closes the list. The 0xFFFF limit is there because the offsets below are stored in a WORD.
    const std::size_t needed = path.size() + (multiple ? 2 : 1);
    if (needed > ofn.nMaxFile || needed > 0xFFFF) {
        // The first character of the buffer tells the caller the size needed: a path of 12
        // characters in a buffer of 10 leaves 13 there.
        if (ofn.nMaxFile >= 1)
            ofn.lpstrFile[0] = static_cast<WCHAR>(std::min<std::size_t>(needed, 0xFFFF));
        t_error = FNERR_BUFFERTOOSMALL;
        return false;
    }
    std::copy(path.begin(), path.end(), ofn.lpstrFile);
    ofn.lpstrFile[path.size()] = 0;
    if (multiple) ofn.lpstrFile[path.size() + 1] = 0;
    // Only the first name counts here. When no further NUL follows, npos minus offset is still
    // large enough for substr to take the rest.
    const std::wstring name = path.substr(offset, path.find(L'\0', offset) - offset);
    ofn.nFileOffset = static_cast<WORD>(offset);
    const auto dot = name.rfind(L'.');
    // Points just past the last dot of the name: for C:\dir\a.txt the name starts at 7 and the
    // extension at 9. Zero means no dot.
    ofn.nFileExtension = dot == std::wstring::npos ? 0 : static_cast<WORD>(offset + dot + 1);
    if (ofn.lpstrFileTitle != nullptr && ofn.nMaxFileTitle > 0) {
        // The title is cut to fit, leaving one place for the terminator, and a short buffer here
        // is no error.
        const std::size_t count = std::min<std::size_t>(name.size(), ofn.nMaxFileTitle - 1);
        std::copy_n(name.begin(), count, ofn.lpstrFileTitle);
        ofn.lpstrFileTitle[count] = 0;
    }
    return true;
}

BOOL FileDialog(LPOPENFILENAMEW ofn, bool save) noexcept {
    t_error = 0;
    try {
        // Both sizes of the structure are accepted, as the fields read here exist in each.
        if (ofn == nullptr || (ofn->lStructSize != sizeof(OPENFILENAMEW) &&
                               ofn->lStructSize != OPENFILENAME_SIZE_VERSION_400W)) {
            t_error = CDERR_STRUCTSIZE;
            return FALSE;
        }
        if (ofn->lpstrFile == nullptr || ofn->nMaxFile == 0) {
            t_error = CDERR_INITIALIZATION;
            return FALSE;
        }
        // Reads up to the first NUL but never past nMaxFile, in case the caller's buffer has no
        // terminator.
        std::wstring initial(ofn->lpstrFile,
                             std::find(ofn->lpstrFile, ofn->lpstrFile + ofn->nMaxFile, L'\0'));
        platform::ui_host::Question question;
        question.kind = save ? platform::ui_host::QuestionKind::kSaveFile
                             : platform::ui_host::QuestionKind::kOpenFile;
        question.owner = ofn->hwndOwner;
        question.text = initial;
        question.caption = ofn->lpstrTitle != nullptr ? ofn->lpstrTitle : L"";
        question.flags = ofn->Flags;
        question.path = ofn->lpstrInitialDir != nullptr ? ofn->lpstrInitialDir : L"";
        if (ofn->lpstrFilter != nullptr) {
            // Up to the empty text that ends the list.
            for (const wchar_t* part = ofn->lpstrFilter; *part != L'\0';
                 part += std::wcslen(part) + 1) {
                question.filter.append(part).push_back(L'\0');
            }
        }
        std::optional<std::wstring> chosen;
        // An answer settles the matter even when it is a refusal: the person is asked only when
        // there is no answer at all.
        if (const auto answer = platform::ui_host::Ask(question)) {
            if (answer->result == TRUE && !answer->path.empty()) chosen = answer->path;
        } else {
            chosen = AskPerson(*ofn, save, initial);
        }
        if (!chosen) return FALSE;
        return Fill(*ofn, std::move(*chosen)) ? TRUE : FALSE;
    } catch (...) {
        // The entry points are noexcept, so an exception leaving here would end the process; it
        // becomes an error code instead.
        t_error = CDERR_DIALOGFAILURE;
        return FALSE;
    }
}

}  // namespace

BOOL GetOpenFileNameW(LPOPENFILENAMEW ofn) noexcept { return FileDialog(ofn, false); }

BOOL GetSaveFileNameW(LPOPENFILENAMEW ofn) noexcept { return FileDialog(ofn, true); }

DWORD CommDlgExtendedError() noexcept { return t_error; }
