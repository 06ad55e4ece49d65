// The frame's console menu: open, save and save as of the console file, adding a snap-in (its
// add-snap-in pages as a wizard before it is initialized) and exit. Changes the snap-in has not
// saved are offered to be saved before it goes; a failure is shown with the system's text and
// leaves the console as it was.
#include "console_frame.h"
#include "host_state.h"

#include "ui/dialog_box.h"

#include "com/activation.h"
#include "com/guid.h"
#include "registry/registry.h"
#include "user/common_dialogs.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/menu.h"
#include "user/message.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"

#include <algorithm>
#include <cwchar>

namespace platform::mmc {

namespace {

// The code shows the console menu and runs the command picked from it, or the one Ctrl+O or Ctrl+S
// posts to the frame. RunConsoleCommand is where commands are dispatched, and it works on the one
// HostState it is given, calling its owner to open, save or replace. Open, Exit and AddSnapIn must
// get past OfferSave before the loaded snap-in is given up, so a cancelled prompt or a failed save
// stops them. Adding a snap-in goes from the registry list through a choice dialog and the
// snap-in's own wizard to ReplaceSnapIn, and a step that is cancelled or fails ends the chain.
constexpr const wchar_t* kCaption = L"Консоль";
constexpr const wchar_t* kSnapInsKey = L"Software\\Microsoft\\MMC\\SnapIns";
// Console files: the filter of the file dialogs and the extension a name without one gets.
constexpr wchar_t kFilter[] = L"Файлы консоли (*.msc)\0*.msc\0Все файлы (*.*)\0*.*\0";
// The dialog appends this itself, so it is written without a dot.
constexpr const wchar_t* kExtension = L"msc";
constexpr DWORD kPathLength = 4096;
constexpr int kSnapInList = 1000;

// The system's text ends in a line break, which is trimmed so that it does not add blank space to
// the message box. A code without system text is shown as a number, so E_FAIL would read
// 0x80004005.
std::wstring ErrorText(HRESULT hr) {
    std::wstring message = ui::SystemErrorText(hr);
    while (!message.empty() && (message.back() == L'\n' || message.back() == L'\r')) {
        message.pop_back();
    }
    if (message.empty()) {
        wchar_t code[32] = {};
        std::swprintf(code, 32, L"Ошибка 0x%08X.", static_cast<unsigned>(hr));
        message = code;
    }
    return message;
}

void ShowError(HostState* host, const std::wstring& what, HRESULT hr) {
    const std::wstring text = what + L"\n\n" + ErrorText(hr);
    MessageBoxW(host->frame, text.c_str(), kCaption, MB_OK | MB_ICONERROR);
}

// The path a person picks in the open or save dialog; empty when cancelled.
std::wstring AskPath(HostState* host, bool save) {
    // The buffer is filled with zeros, and at most kPathLength - 1 = 4095 characters of the last
    // path are copied in. A terminator therefore always remains for the dialog to find. When
    // opening, the buffer starts empty and no name is suggested.
    std::wstring file(kPathLength, L'\0');
    if (save) {
        const std::wstring& last = host->file_path;
        std::copy_n(last.begin(), std::min<std::size_t>(last.size(), kPathLength - 1),
                    file.begin());
    }
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = host->frame;
    // The filter is pairs of label and pattern, ended by an empty string. The last written zero
    // plus the literal's own one give that double ending, which is why it is kept as an array.
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = file.data();
    ofn.nMaxFile = kPathLength;
    ofn.lpstrDefExt = kExtension;
    ofn.lpstrTitle = save ? L"Сохранить как" : L"Открыть";
    ofn.Flags = OFN_EXPLORER | OFN_HIDEREADONLY | OFN_PATHMUSTEXIST |
                (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
    const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
    // Cancelling and a failure of the dialog itself both come back as zero, so callers see an
    // empty path for either and quietly stop.
    if (!chosen) return std::wstring();
    // The string still has its full 4096 characters, so it is cut at the terminator. Otherwise the
    // trailing zeros would count as part of the path.
    file.resize(std::wcslen(file.c_str()));
    return file;
}

// Whether a save succeeded; a failed one is shown.
bool Saved(HostState* host, HRESULT hr) {
    if (SUCCEEDED(hr)) return true;
    ShowError(host, L"Не удалось сохранить файл консоли.", hr);
    return false;
}

// False covers both a cancelled dialog and a failed save; only the failure has been shown by then.
bool SaveAs(HostState* host) {
    const std::wstring path = AskPath(host, true);
    return !path.empty() && Saved(host, host->owner->Save(path));
}

// A console that has never had a file has no path to write to, so a plain save turns into a save
// as.
bool Save(HostState* host) {
    return host->file_path.empty() ? SaveAs(host) : Saved(host, host->owner->Save());
}

// Whether the snap-in may go: it has nothing unsaved, or the person saved it or let it go.
bool OfferSave(HostState* host) {
    if (!host->owner->IsDirty()) return true;
    switch (MessageBoxW(host->frame, L"Сохранить изменения в консоли?", kCaption,
                        MB_YESNOCANCEL | MB_ICONQUESTION)) {
        case IDYES:
            // Answering yes is not enough: if the file dialog is cancelled or the write fails,
            // Save gives false and the caller keeps the snap-in loaded.
            return Save(host);
        case IDNO:
            return true;
        // Cancel, closing the box and a box that could not be shown (result 0) all land here and
        // keep the snap-in.
        default:
            return false;
    }
}

// The offer to save comes before the file dialog, so cancelling the dialog afterwards leaves the
// console loaded, possibly just saved.
void Open(HostState* host) {
    if (!OfferSave(host)) return;
    const std::wstring path = AskPath(host, false);
    if (path.empty()) return;
    const HRESULT hr = host->owner->OpenReplacing(path);
    if (FAILED(hr)) ShowError(host, L"Не удалось открыть файл консоли.", hr);
}

// --- Adding a snap-in ------------------------------------------------------------------------

struct ChoiceState {
    const std::vector<RegisteredSnapIn>* snapins;
    int chosen = -1;
};

void Choose(HWND dialog, ChoiceState* state) {
    const auto at = static_cast<int>(SendDlgItemMessageW(dialog, kSnapInList, LB_GETCURSEL, 0, 0));
    // With no row selected LB_GETCURSEL gives LB_ERR, which is negative. The dialog then beeps and
    // stays open instead of closing without a choice.
    if (at < 0 || static_cast<std::size_t>(at) >= state->snapins->size()) {
        MessageBeep(0);
        return;
    }
    state->chosen = at;
    EndDialog(dialog, IDOK);
}

INT_PTR ChoiceProcedure(HWND dialog, UINT message, WPARAM wparam, LPARAM lparam) {
    if (message == WM_INITDIALOG) {
        // The state pointer is parked in the dialog's user slot, since later messages do not carry
        // it.
        SetWindowLongPtrW(dialog, DWLP_USER, lparam);
        const auto* state = reinterpret_cast<ChoiceState*>(lparam);
        const HWND list = GetDlgItem(dialog, kSnapInList);
        for (const RegisteredSnapIn& snapin : *state->snapins) {
            SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(snapin.name.c_str()));
        }
        SendMessageW(list, LB_SETCURSEL, 0, 0);
        // Focus is set by hand, so the procedure returns FALSE; TRUE would let the dialog manager
        // move it to its default control.
        SetFocus(list);
        return FALSE;
    }
    auto* state = reinterpret_cast<ChoiceState*>(GetWindowLongPtrW(dialog, DWLP_USER));
    // Messages such as WM_SETFONT arrive before WM_INITDIALOG, while the slot is still zero, hence
    // the null check.
    if (state == nullptr || message != WM_COMMAND) return FALSE;
    const int id = LOWORD(wparam);
    const int code = HIWORD(wparam);
    if (id == kSnapInList && code == LBN_DBLCLK) {
        Choose(dialog, state);
        return TRUE;
    }
    // BN_CLICKED is zero, so Enter and Esc, which the dialog manager turns into IDOK and IDCANCEL
    // commands, pass this test as well.
    if (code != BN_CLICKED) return FALSE;
    if (id == IDOK) {
        Choose(dialog, state);
        return TRUE;
    }
    if (id == IDCANCEL) {
        EndDialog(dialog, IDCANCEL);
        return TRUE;
    }
    return FALSE;
}

// The snap-in the person picks among the registered ones; -1 when cancelled.
int ChooseSnapIn(HostState* host, const std::vector<RegisteredSnapIn>& snapins) {
    DialogTemplate t = ui::ModalTemplate(L"Добавление оснастки", 240, 150);
    t.items.push_back(
        ui::TemplateItem(0x0082, 0xFFFF, SS_LEFT, 7, 7, 226, 10, L"Доступные оснастки:"));
    // LBS_SORT must stay out of the styles: a row's number is used directly as an index into
    // snapins, so row 2 has to be snapins[2]. LBS_NOTIFY is what makes the list report double
    // clicks.
    t.items.push_back(ui::TemplateItem(0x0083, kSnapInList,
                                       LBS_NOTIFY | WS_BORDER | WS_VSCROLL | WS_TABSTOP, 7, 19, 226,
                                       102, L""));
    t.items.push_back(ui::TemplateItem(0x0080, IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP | WS_GROUP, 127,
                                       129, 50, 14, L"Добавить"));
    t.items.push_back(ui::TemplateItem(0x0080, IDCANCEL, BS_PUSHBUTTON | WS_TABSTOP, 183, 129, 50,
                                       14, L"Отмена"));
    ChoiceState state{&snapins};
    const INT_PTR result = ui::DialogBoxFromTemplate(nullptr, t, host->frame, &ChoiceProcedure,
                                                     reinterpret_cast<LPARAM>(&state));
    return result == IDOK ? state.chosen : -1;
}

// Runs the snap-in's add-snap-in pages as a wizard: S_OK after Finish (or when it has none),
// S_FALSE when the person cancelled.
HRESULT RunSnapInWizard(HostState* host, IComponentData* data, const std::wstring& title) {
    com_ptr<IExtendPropertySheet> extend;
    // A snap-in that lacks the interface, gives no data object or declines the pages has nothing
    // to ask, so each of these counts as success and adding goes on.
    if (FAILED(data->QueryInterface(IID_IExtendPropertySheet, extend.put_void()))) return S_OK;
    com_ptr<IDataObject> object;
    if (FAILED(data->QueryDataObject(0, CCT_SNAPIN_MANAGER, object.put())) || !object) {
        return S_OK;
    }
    if (extend->QueryPagesFor(object.get()) != S_OK) return S_OK;
    SheetProvider* sheets = host->sheets.get();
    // A failure here returns at once with no Cancel; the later failures do cancel, because by then
    // a sheet has been created.
    RETURN_IF_FAILED(
        sheets->CreatePropertySheet(title.c_str(), FALSE, 0, object.get(), MMC_PSO_NEWWIZARDTYPE));
    // The snap-in is not initialized yet: its pages get no notify handle.
    HRESULT hr = sheets->AddPrimaryPages(data, FALSE, nullptr, TRUE);
    // An empty wizard is not shown. The created sheet is cancelled so that it does not stay
    // pending in the host's shared provider.
    if (SUCCEEDED(hr) && sheets->PageCount() == 0) {
        sheets->Cancel();
        return S_OK;
    }
    if (SUCCEEDED(hr)) hr = sheets->Show(reinterpret_cast<LONG_PTR>(host->frame), 0);
    if (FAILED(hr)) {
        sheets->Cancel();
        return hr;
    }
    // Show succeeding only means that the wizard ran; a result of zero or less is reported as
    // cancelled.
    return sheets->LastResult() > 0 ? S_OK : S_FALSE;
}

void AddSnapIn(HostState* host) {
    const std::vector<RegisteredSnapIn> snapins = RegisteredSnapIns();
    if (snapins.empty()) {
        MessageBoxW(host->frame, L"Нет зарегистрированных оснасток.", kCaption,
                    MB_OK | MB_ICONINFORMATION);
        return;
    }
    const int chosen = ChooseSnapIn(host, snapins);
    if (chosen < 0) return;
    const RegisteredSnapIn& snapin = snapins[static_cast<std::size_t>(chosen)];
    com_ptr<IComponentData> data;
    HRESULT hr = CoCreateInstance(snapin.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IComponentData,
                                  data.put_void());
    if (FAILED(hr)) {
        ShowError(host, L"Не удалось создать оснастку.", hr);
        return;
    }
    // The new snap-in runs its wizard while the old one is still loaded, so backing out costs
    // nothing: data releases the new object on return.
    hr = RunSnapInWizard(host, data.get(), snapin.name);
    // S_FALSE is a success code that FAILED would let through, so it needs its own test first.
    if (hr == S_FALSE) return;
    if (FAILED(hr)) {
        ShowError(host, L"Не удалось показать страницы оснастки.", hr);
        return;
    }
    // The console holds one snap-in: the loaded one goes, its changes offered to be saved.
    if (!OfferSave(host)) return;
    hr = host->owner->ReplaceSnapIn(snapin.clsid, data.get());
    if (FAILED(hr)) ShowError(host, L"Не удалось добавить оснастку.", hr);
}

// Only the message loop is told to end, with exit code 0; the frame is not destroyed here.
void Exit(HostState* host) {
    if (!OfferSave(host)) return;
    PostQuitMessage(0);
}

// The registered stand-alone snap-ins under one root, added to found unless there already.
void ReadSnapIns(HKEY root, std::vector<RegisteredSnapIn>* found) {
    HKEY key = nullptr;
    if (RegOpenKeyExW(root, kSnapInsKey, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD index = 0;; ++index) {
        wchar_t name[256] = {};
        // RegEnumKeyExW overwrites length with the name's length, so it is set anew each round.
        // Key names have at most 255 characters, and 256 leaves room for the terminator.
        DWORD length = 256;
        const LSTATUS status =
            RegEnumKeyExW(key, index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_MORE_DATA) continue;
        if (status != ERROR_SUCCESS) break;
        RegisteredSnapIn snapin;
        if (FAILED(CLSIDFromString(name, &snapin.clsid))) continue;
        // The root read first wins for a class id found under both. An entry skipped for lacking
        // StandAlone is not in found, so the other root can still supply it.
        if (std::any_of(found->begin(), found->end(), [&](const RegisteredSnapIn& known) {
                return IsEqualGUID(known.clsid, snapin.clsid);
            })) {
            continue;
        }
        HKEY entry = nullptr;
        if (RegOpenKeyExW(key, name, 0, KEY_READ, &entry) != ERROR_SUCCESS) continue;
        HKEY stand_alone = nullptr;
        // Only the existence of the StandAlone subkey matters, so its handle is closed right away.
        const bool listed =
            RegOpenKeyExW(entry, L"StandAlone", 0, KEY_READ, &stand_alone) == ERROR_SUCCESS;
        if (listed) RegCloseKey(stand_alone);
        wchar_t text[512] = {};
        // NameString is tried first, then the key's unnamed value, which a null name selects. An
        // empty string counts as missing, and if both are missing the class id text serves as the
        // name.
        for (const wchar_t* value : {L"NameString", static_cast<const wchar_t*>(nullptr)}) {
            // The size is in bytes and is overwritten by the call, so it is reset for each value.
            DWORD size = sizeof text;
            text[0] = L'\0';
            if (RegGetValueW(entry, nullptr, value, RRF_RT_REG_SZ, nullptr, text, &size) ==
                    ERROR_SUCCESS &&
                text[0] != L'\0') {
                break;
            }
            text[0] = L'\0';
        }
        RegCloseKey(entry);
        if (!listed) continue;
        snapin.name = text[0] != L'\0' ? std::wstring(text) : std::wstring(name);
        found->push_back(std::move(snapin));
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<RegisteredSnapIn> RegisteredSnapIns() {
    std::vector<RegisteredSnapIn> found;
    ReadSnapIns(HKEY_LOCAL_MACHINE, &found);
    ReadSnapIns(HKEY_CURRENT_USER, &found);
    // Names compare by character code, so "B" sorts before "a". Equal names keep the order they
    // were read in, the machine's entries before the user's.
    std::stable_sort(
        found.begin(), found.end(),
        [](const RegisteredSnapIn& a, const RegisteredSnapIn& b) { return a.name < b.name; });
    return found;
}

void TrackConsoleMenu(HostState* host, POINT at) {
    HMENU menu = CreatePopupMenu();
    if (menu == nullptr) return;
    const UINT loaded = host->data ? MF_STRING : MF_STRING | MF_GRAYED;
    AppendMenuW(menu, MF_STRING, kOpenCommand, L"&Открыть...");
    AppendMenuW(menu, loaded, kSaveCommand, L"&Сохранить");
    AppendMenuW(menu, loaded, kSaveAsCommand, L"Сохранить &как...");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kAddSnapInCommand, L"&Добавить или удалить оснастку...");
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    AppendMenuW(menu, MF_STRING, kExitCommand, L"В&ыход");
    // TPM_RETURNCMD hands the choice back as the result, with 0 for a dismissed menu, and
    // TPM_NONOTIFY keeps the frame from getting a command message too. The menu can thus be
    // destroyed before the command opens dialogs of its own.
    const auto chosen = static_cast<UINT>(TrackPopupMenuEx(
        menu, TPM_RETURNCMD | TPM_NONOTIFY | TPM_RIGHTBUTTON, at.x, at.y, host->frame, nullptr));
    DestroyMenu(menu);
    if (chosen != 0) RunConsoleCommand(host, chosen);
}

void RunConsoleCommand(HostState* host, UINT command) {
    if (host == nullptr || host->owner == nullptr || host->closed) return;
    switch (command) {
        case kOpenCommand:
            Open(host);
            break;
        case kSaveCommand:
            // The greyed menu items do not cover Ctrl+S, which arrives without the menu, so the
            // check for a loaded snap-in is repeated here.
            if (host->data) Save(host);
            break;
        case kSaveAsCommand:
            if (host->data) SaveAs(host);
            break;
        case kAddSnapInCommand:
            AddSnapIn(host);
            break;
        case kExitCommand:
            Exit(host);
            break;
        default:
            break;
    }
}

bool ConsoleAccelerator(HostState* host, const MSG& msg) {
    // GetKeyState is negative while a key is down. Shift and Alt are not looked at, so
    // Ctrl+Shift+S saves as well.
    if (host == nullptr || msg.message != WM_KEYDOWN || GetKeyState(VK_CONTROL) >= 0) return false;
    UINT command = 0;
    // For letters, wParam holds the virtual key, which equals the capital letter whatever the case
    // typed.
    if (msg.wParam == 'O') command = kOpenCommand;
    if (msg.wParam == 'S') command = kSaveCommand;
    if (command == 0) return false;
    // Run from the frame's queue, out of the control's own key handling.
    PostMessageW(host->frame, WM_COMMAND, MAKEWPARAM(command, 0), 0);
    return true;
}

}  // namespace platform::mmc
