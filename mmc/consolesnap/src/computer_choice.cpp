// The shared rules of the computer choice.
#include "computer_choice.h"

#include "connector/connector.h"
#include "connector/credentials.h"
#include "hyper/object_picker.h"

#include "kernel/last_error.h"
#include "user/dialog.h"
#include "user/focus.h"

#include <vector>

namespace Orvex::detail {

namespace {

// Holds the control rules, object pickers and field readers for choosing a computer and an
// account, working on a plain dialog handle so that different windows can share them. A control
// the dialog lacks is skipped when enabling and reads as an empty name. The browse helpers write a
// picked name into its edit field, from where ReadName fetches it later.
void Enable(HWND dialog, int id, bool enable) {
    if (const HWND control = GetDlgItem(dialog, id)) EnableWindow(control, enable ? TRUE : FALSE);
}

}  // namespace

void DisableComputerControls(HWND dialog) {
    for (const int id : {kComputerEdit, kBrowseComputer, kBrowseAccount, kUseAccountCheck,
                         kUserEdit, kPasswordEdit}) {
        Enable(dialog, id, false);
    }
}

void EnableAccountControls(HWND dialog, bool enable) {
    // The check box itself is left alone, so the user can still switch the account on again.
    for (const int id : {kUserEdit, kPasswordEdit, kBrowseAccount}) Enable(dialog, id, enable);
    if (enable) SetFocus(GetDlgItem(dialog, kUserEdit));
}

void BrowseComputer(HWND dialog) {
    ObjectPicker picker(nullptr);
    std::wstring name;
    if (picker.SelectComputer(dialog, name) == S_OK) {
        SetDlgItemTextW(dialog, kComputerEdit, name.c_str());
    }
}

void BrowseAccount(HWND dialog, const ConnectionHolder& connection) {
    std::wstring target;
    if (connection) target = connection->GetComputerName();
    // The picker gets a pointer into target, which is declared first and so outlives it; an empty
    // name is passed as null.
    ObjectPicker picker(target.empty() ? nullptr : target.c_str());
    std::wstring name;
    const HRESULT hr = picker.SelectAccount(dialog, name);
    // S_FALSE passes for success in FAILED, so it is tested separately to keep the user field
    // unchanged.
    if (FAILED(hr) || hr == S_FALSE) return;
    SetDlgItemTextW(dialog, kUserEdit, name.c_str());
}

std::wstring ReadName(HWND dialog, int id) {
    const HWND control = GetDlgItem(dialog, id);
    if (control == nullptr) return std::wstring();
    const int length = GetWindowTextLengthW(control);
    if (length <= 0) return std::wstring();
    // One extra character for the terminator: a 5-character name needs 6, and the resize to the
    // copied count of 5 drops it again.
    std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        GetWindowTextW(control, text.data(), static_cast<int>(text.size()))));
    if (text.size() > kMaxNameLength) text.resize(kMaxNameLength);
    return text;
}

PasswordRead ReadProtectedPassword(HWND dialog, int id, std::size_t limit,
                                   basalt::SecureBuffer& protectedBytes, DWORD* error) {
    // Limit 1000 gives room for 1001 characters with the terminator; longer text is cut by the
    // read.
    basalt::SecureBuffer chars((limit + 1) * sizeof(wchar_t));
    auto* text = reinterpret_cast<wchar_t*>(chars.Data());
    const UINT count = GetDlgItemTextW(dialog, id, text, static_cast<int>(limit + 1));
    // A missing control also counts as empty; protectedBytes is left untouched here and on
    // failure.
    if (count == 0) return PasswordRead::kEmpty;
    // Cleared so that an older error is not reported as this one; a failure that sets no code
    // becomes ERROR_GEN_FAILURE.
    SetLastError(ERROR_SUCCESS);
    // Wipes the characters read; the buffer wipes itself again when it goes.
    const ProtectedPassword password(text, count, true);
    if (password.Failed()) {
        const DWORD code = GetLastError();
        if (error != nullptr) *error = code != ERROR_SUCCESS ? code : ERROR_GEN_FAILURE;
        return PasswordRead::kFailed;
    }
    protectedBytes.Assign(password.Bytes().data(), password.Bytes().size());
    return PasswordRead::kProtected;
}

}  // namespace Orvex::detail
