// Reading the computer-selection page.
#include "connector/choose_computer.h"

#include "basalt/crypt/secure_buffer.h"

#include "user/controls.h"
#include "user/dialog.h"
#include "user/geometry.h"

namespace Orvex {

namespace {

// The item's text, cut to limit characters; false when the item is missing.
bool ReadText(HWND page, int id, std::size_t limit, std::wstring& out) {
    const HWND item = GetDlgItem(page, id);
    if (item == nullptr) return false;
    // One unit more than the limit, since the size given to GetDlgItemTextW counts the terminating
    // null while its result does not.
    std::wstring text(limit + 1, L'\0');
    const UINT length = GetDlgItemTextW(page, id, text.data(), static_cast<int>(limit + 1));
    text.resize(length);
    out = std::move(text);
    return true;
}

}  // namespace

bool ReadChooseComputerPage(HWND page, ChooseComputerChoice& choice, std::wstring* error) {
    // Reset first, so nothing from an earlier read survives, whichever way the function returns.
    choice = ChooseComputerChoice();
    choice.local = IsDlgButtonChecked(page, IDC_LOCAL_COMPUTER) == BST_CHECKED;
    choice.usesCredentials = IsDlgButtonChecked(page, IDC_USE_ACCOUNT) == BST_CHECKED;
    if (ReadText(page, IDC_USER_NAME, kMaxChooseComputerName, choice.user)) {
        ReadText(page, IDC_COMPUTER_NAME, kMaxChooseComputerName, choice.computer);
    }

    const HWND passwordItem = GetDlgItem(page, IDC_PASSWORD);
    const int typed = passwordItem != nullptr ? GetWindowTextLengthW(passwordItem) : 0;
    // An empty or absent password field is not an error: the choice keeps its default password.
    if (typed <= 0) return true;
    if (static_cast<std::size_t>(typed) > kMaxPassword) {
        // Refused rather than cut: a shortened password would only fail at the server.
        if (error != nullptr) *error = kPasswordTooLongText;
        return false;
    }
    // The clear text is read straight into a SecureBuffer rather than a std::wstring, whose
    // storage is freed without being wiped. A password of exactly kMaxPassword characters still
    // fits with its terminator.
    basalt::SecureBuffer buffer((kMaxPassword + 1) * sizeof(wchar_t));
    auto* chars = reinterpret_cast<wchar_t*>(buffer.Data());
    const UINT length =
        GetDlgItemTextW(page, IDC_PASSWORD, chars, static_cast<int>(kMaxPassword + 1));
    choice.password = ProtectedPassword(chars, length, true);
    // On this failure, as on a password that is too long, the check boxes and names already read
    // stay in choice; only the return value tells the caller not to use them.
    if (choice.password.Failed()) {
        if (error != nullptr) *error = kPasswordNotProtectedText;
        return false;
    }
    return true;
}

}  // namespace Orvex
