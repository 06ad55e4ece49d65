// The administrator notification sheet and its e-mail, frequency and executable pages.
#include "alerts_sheet.h"

#include "alerts_targets.h"
#include "app_page_values.h"
#include "help_link.h"
#include "trusted_zone_texts.h"

#include "basalt/crypt/secure_buffer.h"
#include "basalt/crypt/service_password.h"
#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/product_info.h"
#include "hyper/object_picker.h"

#include "controls/up_down.h"
#include "user/common_dialogs.h"
#include "user/message.h"
#include "user/message_box.h"

#include <algorithm>
#include <cstring>

namespace Orvex {

namespace {

// Edits the administrator settings of one notification record on several pages and commits them
// together. The sheet copies the record into edited_, and its pages hold references to that copy.
// Leaving a page runs its OnKillActive checks, applying runs WriteRecord into the copy, and
// DoModal writes the copy to the caller's record only on OK. A page that was never opened has no
// controls to read and leaves its part alone. Passwords are not loaded into the edits: a
// placeholder stands for a stored one, and passwordEdited_ decides whether the edit is encrypted
// into the record.
constexpr UINT kPackFailedText = 245;
constexpr UINT kPasswordMismatchText = 319;
constexpr UINT kNoUserText = 351;
constexpr UINT kNoServerText = 435;
constexpr UINT kBadFromText = 600;
constexpr UINT kBadRecipientsText = 857;
constexpr UINT kManyRecipientsText = 863;
constexpr UINT kAllFilesText = 335;
constexpr UINT kUnitTexts[] = {352, 256, 257};
constexpr unsigned short kUnitPeriods[] = {1, 60, 1440};
// Used both as the typing limit of the executable page's edits and as the limit when they are
// read, so the two agree.
constexpr std::size_t kMaxExecText = 2000;
constexpr int kEmailControls[] = {1016, 1037, 1019, 1030, 1021, 1022, 1038, 335, 336, 337};

// Recipients, server, port, subject, sender; authentication, user, password, confirmation.
constexpr int kRecipients = 1016;
constexpr int kServer = 1037;
constexpr int kPort = 1019;
constexpr int kPortSpin = 1030;
constexpr int kSubject = 1021;
constexpr int kFrom = 1022;
constexpr int kAuth = 1038;
// The e-mail and the executable dialogs both use these three ids, so the helpers take the dialog
// along with the id.
constexpr int kUser = 335;
constexpr int kPassword = 336;
constexpr int kConfirm = 337;
// The frequency page.
constexpr int kEnable = 1027;
constexpr int kLimit = 1028;
constexpr int kLimitSpin = 1031;
constexpr int kTimes = 1044;
constexpr int kUnit = 1036;
// The executable page.
constexpr int kCommand = 1045;
constexpr int kBrowse = 1047;
constexpr int kChooseAccount = 1046;

std::wstring Text(HWND dialog, int id) { return ItemText(dialog, id); }

// An empty text counts as blank too, since no other character is found in it.
bool Blank(const std::wstring& text) {
    return text.find_first_not_of(L" \t\r\n") == std::wstring::npos;
}

// The edit's text in a buffer wiped when freed; its length in characters.
std::size_t ReadSecret(HWND dialog, int id, basalt::SecureBuffer& text) {
    const HWND edit = ::GetDlgItem(dialog, id);
    const int length = edit != nullptr ? ::GetWindowTextLengthW(edit) : 0;
    // One character more than the text for the terminating null: five characters need room for
    // six. A missing edit still gets a buffer of one character.
    text.Resize((static_cast<std::size_t>(length) + 1) * sizeof(wchar_t));
    auto* chars = reinterpret_cast<wchar_t*>(text.Data());
    chars[0] = L'\0';
    // The count returned is what was really copied, without the terminator; a missing edit reads
    // as an empty text.
    const int read = edit != nullptr ? ::GetWindowTextW(edit, chars, length + 1) : 0;
    return static_cast<std::size_t>(std::max(read, 0));
}

// The two password edits hold the same text (exact comparison); no copy outlives the check.
bool SameTexts(HWND dialog, int first, int second) {
    basalt::SecureBuffer a;
    basalt::SecureBuffer b;
    // The lengths are compared first, which also fills the second buffer, so the byte comparison
    // runs only over characters that both hold. Two empty edits count as equal.
    const std::size_t length = ReadSecret(dialog, first, a);
    return length == ReadSecret(dialog, second, b) &&
           std::memcmp(a.Data(), b.Data(), length * sizeof(wchar_t)) == 0;
}

}  // namespace

bool ProtectPassword(HWND dialog, int id, const ConnectionHolder& connection,
                     std::vector<unsigned char>& field) {
    // The key comes from the connected service, so without a connection nothing can be encrypted.
    // Callers must treat false as a refusal and not store the field.
    if (!connection || connection->GetImpl() == nullptr) return false;
    basalt::SecureBuffer typed;
    const std::size_t length = ReadSecret(dialog, id, typed);
    const auto* text = reinterpret_cast<const wchar_t*>(typed.Data());
    std::vector<uint8_t> key;
    connection->GetImpl()->GetServiceStateCache().GetServicePublicKey(key);
    // The service may not have supplied a key; stop before encrypting.
    if (key.empty()) return false;
    try {
        // The length is passed along, so the terminating null is not part of what is encrypted.
        return basalt::EncryptServicePassword(std::wstring_view(text, length), key, field);
    } catch (const std::exception&) {
        return false;
    }
}

bool EmailAddressLooksValid(const std::wstring& address) {
    if (Blank(address)) return false;
    const std::size_t at = address.find(L'@');
    return at != std::wstring::npos && address.find(L'.', at + 1) != std::wstring::npos;
}

// Empty parts are dropped, so "a;;b;" gives "a" and "b". Spaces are kept: "a; b" gives "a" and "
// b".
std::vector<std::wstring> SplitRecipients(const std::wstring& text) {
    std::vector<std::wstring> parts;
    std::size_t start = 0;
    while (start <= text.size()) {
        // With no further separator the part runs to the end of the text. start then becomes one
        // past the size, which ends the loop.
        const std::size_t end = std::min(text.find(L';', start), text.size());
        if (end > start) parts.push_back(text.substr(start, end - start));
        start = end + 1;
    }
    return parts;
}

// ---- The pages' base.

CAlertsSheetPage::CAlertsSheetPage(WORD dialogId, AlertRecord& record, bool locked,
                                   const ConnectionHolder& connection)
    : CSmartPropertyPage(dialogId, connection, nullptr, nullptr, 0, GUID_NULL),
      record_(record),
      locked_(locked) {}

bool CAlertsSheetPage::OnApply() {
    // A page's dialog is created only when it is first shown. Until then there are no controls,
    // and writing would replace stored values with empty ones.
    if (!initialized_) return true;
    return WriteRecord();
}

// Ignores the changes that the page makes itself while it fills its controls.
void CAlertsSheetPage::Changed() {
    if (initialized_) SetDirty(true);
}

// ---- E-mail.

AllertsAdvancedPropPage::AllertsAdvancedPropPage(AlertRecord& record, bool locked,
                                                 const ConnectionHolder& connection)
    : CAlertsSheetPage(120, record, locked, connection) {}

LRESULT AllertsAdvancedPropPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                              BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (const int id : kEmailControls) SetPolicyLock(id, locked_);
    SendDlgItemMessage(kPortSpin, UDM_SETRANGE32, 1, 65535);
    const Settings::EmailSettings& email = record_.EmailSettings;
    std::wstring recipients;
    for (const std::wstring& address : email.Recipients) {
        if (!recipients.empty()) recipients += L";";
        recipients += address;
    }
    // Shows that an account is stored without showing its password. Both edits get the same text,
    // so an untouched page passes the comparison in OnKillActive.
    const wchar_t* placeholder = email.SmtpServerAuthUser.empty() ? L"" : L"------";
    ::SetDlgItemTextW(m_hWnd, kPassword, placeholder);
    ::SetDlgItemTextW(m_hWnd, kConfirm, placeholder);
    ::SetDlgItemTextW(m_hWnd, kRecipients, recipients.c_str());
    ::SetDlgItemTextW(m_hWnd, kServer, email.SmtpServer.c_str());
    detail::WriteEditInt(m_hWnd, kPort, static_cast<int>(email.SmtpPort));
    ::SetDlgItemTextW(m_hWnd, kSubject, email.EmailSubject.c_str());
    ::SetDlgItemTextW(m_hWnd, kFrom, email.EmailFrom.c_str());
    CheckDlgButton(kAuth, email.SmtpServerAuthRequired ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kUser, email.SmtpServerAuthUser.c_str());
    // Reset after the edits are filled, so the placeholder is not taken for a typed password and
    // encrypted.
    passwordEdited_ = false;
    initialized_ = true;
    UpdateAuthControls();
    return TRUE;
}

void AllertsAdvancedPropPage::UpdateAuthControls() {
    const bool on = IsDlgButtonChecked(kAuth) == BST_CHECKED;
    for (const int id : {kUser, kPassword, kConfirm}) EnableControl(id, on);
}

LRESULT AllertsAdvancedPropPage::OnPasswordChange(WORD, WORD, HWND, BOOL& handled) {
    if (initialized_) passwordEdited_ = true;
    // Leaves the notification to later entries of the message map.
    handled = FALSE;
    return 0;
}

LRESULT AllertsAdvancedPropPage::OnUserChange(WORD, WORD, HWND, BOOL& handled) {
    if (initialized_) {
        // A new account needs a new password.
        ::SetDlgItemTextW(m_hWnd, kPassword, L"");
        ::SetDlgItemTextW(m_hWnd, kConfirm, L"");
    }
    handled = FALSE;
    return 0;
}

LRESULT AllertsAdvancedPropPage::OnPortChange(WORD, WORD, HWND, BOOL& handled) {
    // Called for its effect on the edit; the number itself is read again in WriteRecord.
    if (initialized_) static_cast<void>(GetClampedInt(kPort, 1, 65535));
    handled = FALSE;
    return 0;
}

LRESULT AllertsAdvancedPropPage::OnAuthClicked(WORD, WORD, HWND, BOOL&) {
    UpdateAuthControls();
    Changed();
    return 0;
}

LRESULT AllertsAdvancedPropPage::OnEditChange(WORD, WORD, HWND, BOOL&) {
    Changed();
    return 0;
}

// Always returns false, so a check can show its message, move the focus and refuse in one
// statement.
bool AllertsAdvancedPropPage::Fail(UINT text, int focus) {
    ShowTextBox(m_hWnd, LoadText(text), MB_ICONWARNING);
    ::SetFocus(GetDlgItem(focus));
    return false;
}

// Returning false keeps the page active. The checks stop at the first problem, so one message
// appears at a time.
bool AllertsAdvancedPropPage::OnKillActive() {
    if (!initialized_) return true;
    const std::wstring recipients = Text(m_hWnd, kRecipients);
    // Server and sender are required only when there is someone to send to; with no recipients
    // they may stay empty.
    if (!recipients.empty()) {
        const std::vector<std::wstring> addresses = SplitRecipients(recipients);
        // Four addresses pass without a question, five ask for confirmation, and any answer but
        // Yes returns to the edit.
        if (addresses.size() > 4 && ShowTextBox(m_hWnd, LoadText(kManyRecipientsText),
                                                MB_YESNO | MB_ICONWARNING) != IDYES) {
            ::SetFocus(GetDlgItem(kRecipients));
            return false;
        }
        for (const std::wstring& address : addresses) {
            if (!EmailAddressLooksValid(address)) return Fail(kBadRecipientsText, kRecipients);
        }
        if (Blank(Text(m_hWnd, kServer))) return Fail(kNoServerText, kServer);
        const std::wstring from = Text(m_hWnd, kFrom);
        if (Blank(from)) return Fail(kNoServerText, kFrom);
        if (!EmailAddressLooksValid(from)) return Fail(kBadFromText, kFrom);
    }
    // Checked even without recipients. With authentication off, the account and password edits are
    // disabled and not compared.
    if (IsDlgButtonChecked(kAuth) == BST_CHECKED) {
        if (Text(m_hWnd, kUser).empty()) return Fail(kNoUserText, kUser);
        if (!SameTexts(m_hWnd, kPassword, kConfirm)) {
            return Fail(kPasswordMismatchText, kPassword);
        }
    }
    return true;
}

bool AllertsAdvancedPropPage::WriteRecord() {
    // All changes go to a copy, so a failed encryption leaves the record exactly as it was.
    Settings::EmailSettings email = record_.EmailSettings;
    // The short circuit matters: an unedited password is not encrypted, and the stored bytes
    // travel along in the copy.
    if (passwordEdited_ &&
        !ProtectPassword(m_hWnd, kPassword, connection(), email.SmtpServerAuthPassword)) {
        // The typed password would be lost: the page stays, the stored bytes as they were.
        ShowErrorText(m_hWnd, kPackFailedText);
        ::SetFocus(GetDlgItem(kPassword));
        return false;
    }
    email.Recipients = SplitRecipients(Text(m_hWnd, kRecipients));
    email.EmailFrom = Text(m_hWnd, kFrom);
    email.EmailSubject = Text(m_hWnd, kSubject);
    email.SmtpServer = Text(m_hWnd, kServer);
    email.SmtpServerAuthUser = Text(m_hWnd, kUser);
    email.SmtpPort = static_cast<ULONG>(GetClampedInt(kPort, 1, 65535));
    email.SmtpServerAuthRequired = IsDlgButtonChecked(kAuth) == BST_CHECKED;
    record_.EmailSettings = std::move(email);
    // The password is now in the record; without the reset a second apply would encrypt the edit
    // again.
    passwordEdited_ = false;
    return true;
}

// ---- Frequency.

AllertsFrequencyPropPage::AllertsFrequencyPropPage(AlertRecord& record, bool locked,
                                                   const ConnectionHolder& connection)
    : CAlertsSheetPage(148, record, locked, connection),
      unit_(record.ThroughputPeriod % 1440 == 0 ? 2 : (record.ThroughputPeriod % 60 == 0 ? 1 : 0)) {
}

LRESULT AllertsFrequencyPropPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                               BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (const int id : {kLimit, kUnit, kEnable}) SetPolicyLock(id, locked_);
    SendDlgItemMessage(kLimitSpin, UDM_SETRANGE32, 1, 1000);
    // The lines must be added in this order, because their positions index kUnitPeriods.
    for (const UINT text : kUnitTexts) {
        const std::wstring line = LoadText(text);
        SendDlgItemMessage(kUnit, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
    }
    SendDlgItemMessage(kUnit, CB_SETCURSEL, static_cast<WPARAM>(unit_), 0);
    CheckDlgButton(kEnable, record_.EnableThroughput ? BST_CHECKED : BST_UNCHECKED);
    // The minimum is taken before the conversion to int, so a large stored number cannot turn
    // negative; 5000 is shown as 1000.
    detail::WriteEditInt(m_hWnd, kLimit,
                         static_cast<int>(std::min<ULONG>(record_.ThroughputLimit, 1000)));
    initialized_ = true;
    UpdateEnabled();
    return TRUE;
}

void AllertsFrequencyPropPage::UpdateEnabled() {
    const bool on = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    // The unit list and limit depend on the box, while the box itself stays available to switch
    // them on again.
    for (const int id : {kLimit, kLimitSpin, kTimes, kUnit}) EnableControl(id, on);
}

LRESULT AllertsFrequencyPropPage::OnEnableClicked(WORD, WORD, HWND, BOOL&) {
    UpdateEnabled();
    Changed();
    return 0;
}

LRESULT AllertsFrequencyPropPage::OnLimitChange(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    static_cast<void>(GetClampedInt(kLimit, 1, 1000));
    Changed();
    return 0;
}

LRESULT AllertsFrequencyPropPage::OnUnitChange(WORD, WORD, HWND, BOOL&) {
    if (!initialized_) return 0;
    static_cast<void>(GetClampedInt(kLimit, 1, 1000));
    Changed();
    return 0;
}

bool AllertsFrequencyPropPage::WriteRecord() {
    // With no line selected the control answers -1, which the range test below rejects.
    const auto line = static_cast<int>(SendDlgItemMessage(kUnit, CB_GETCURSEL, 0, 0));
    // Only a unit the person chose changes the period: a stored 120 or 2880 stays as it is.
    if (line >= 0 && line < 3 && line != unit_) {
        record_.ThroughputPeriod = kUnitPeriods[line];
        // Follows the record, so the next apply compares with the unit just written. A stored 120
        // survives switching the unit away and back before an apply, but becomes 60 when that
        // happens across two applies.
        unit_ = line;
    }
    record_.ThroughputLimit = static_cast<ULONG>(GetClampedInt(kLimit, 1, 1000));
    record_.EnableThroughput = IsDlgButtonChecked(kEnable) == BST_CHECKED;
    return true;
}

// ---- Executable.

BrowseExecutablePage::BrowseExecutablePage(AlertRecord& record, bool locked,
                                           const ConnectionHolder& connection)
    : CAlertsSheetPage(150, record, locked, connection) {}

LRESULT BrowseExecutablePage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                           BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    for (const int id : {kCommand, kUser, kPassword, kConfirm}) {
        // This limits what can be typed, not the texts that the program sets below.
        SendDlgItemMessage(id, EM_LIMITTEXT, kMaxExecText, 0);
    }
    const Settings::CmdExecSettings& exec = record_.CmdExecSettings;
    ::SetDlgItemTextW(m_hWnd, kCommand, exec.CommandLine.c_str());
    ::SetDlgItemTextW(m_hWnd, kUser, exec.ImpersonationLogin.c_str());
    const wchar_t* placeholder = exec.ImpersonationLogin.empty() ? L"" : L"------------";
    ::SetDlgItemTextW(m_hWnd, kPassword, placeholder);
    ::SetDlgItemTextW(m_hWnd, kConfirm, placeholder);
    // Comes after the texts are set, so that filling them neither marks a password as typed nor
    // empties the confirmation.
    initialized_ = true;
    passwordEdited_ = false;
    for (const int id : {kUser, kPassword, kConfirm, kCommand, kBrowse, kChooseAccount}) {
        SetPolicyLock(id, locked_);
    }
    return TRUE;
}

LRESULT BrowseExecutablePage::OnPasswordChange(WORD, WORD, HWND, BOOL& handled) {
    if (initialized_) {
        passwordEdited_ = true;
        ::SetDlgItemTextW(m_hWnd, kConfirm, L"");
    }
    handled = FALSE;
    return 0;
}

LRESULT BrowseExecutablePage::OnUserChange(WORD, WORD, HWND, BOOL& handled) {
    if (initialized_ && !passwordEdited_) {
        // A new account needs a new password.
        ::SetDlgItemTextW(m_hWnd, kPassword, L"");
        ::SetDlgItemTextW(m_hWnd, kConfirm, L"");
    }
    handled = FALSE;
    return 0;
}

LRESULT BrowseExecutablePage::OnEditChange(WORD, WORD, HWND, BOOL&) {
    Changed();
    return 0;
}

LRESULT BrowseExecutablePage::OnBrowse(WORD, WORD, HWND, BOOL&) {
    // Room for the chosen path; the dialog writes into the string's own storage, which must not be
    // resized while it runs.
    std::wstring buffer(65535, L'\0');
    std::wstring title(260, L'\0');
    // The filter is a pair of texts, description and pattern, each ended by a null, with one more
    // null to close the list. The first two nulls are added by hand and c_str supplies the last
    // one.
    std::wstring filter = LoadText(kAllFilesText);
    filter.push_back(L'\0');
    filter += L"*.*";
    filter.push_back(L'\0');
    OPENFILENAMEW ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = ::GetActiveWindow();
    ofn.lpstrFilter = filter.c_str();
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer.data();
    ofn.nMaxFile = static_cast<DWORD>(buffer.size());
    ofn.lpstrFileTitle = title.data();
    ofn.nMaxFileTitle = static_cast<DWORD>(title.size());
    ofn.Flags = OFN_EXPLORER | OFN_ENABLESIZING | OFN_FILEMUSTEXIST | OFN_PATHMUSTEXIST |
                OFN_HIDEREADONLY | OFN_FORCESHOWHIDDEN | OFN_SHAREAWARE;
    // A cancelled or failed dialog leaves the command line as it was.
    if (!GetOpenFileNameW(&ofn)) return 0;
    ::SetDlgItemTextW(m_hWnd, kCommand, buffer.c_str());
    return 0;
}

LRESULT BrowseExecutablePage::OnChooseAccount(WORD, WORD, HWND, BOOL&) {
    std::wstring computer;
    if (connection()) computer = connection()->GetComputerName();
    ObjectPicker picker(computer.empty() ? nullptr : computer.c_str());
    std::wstring account;
    const HRESULT hr = picker.SelectAccount(m_hWnd, account);
    // S_FALSE is a success code and passes FAILED, so it needs its own test; in both cases the
    // account stays unchanged.
    if (FAILED(hr) || hr == S_FALSE) return 0;
    // The user's change empties a stored password; a typed one stays with the new account.
    ::SetDlgItemTextW(m_hWnd, kUser, account.c_str());
    return 0;
}

bool BrowseExecutablePage::OnKillActive() {
    if (!initialized_) return true;
    // Only the two password edits are checked here. An untouched page passes, because both hold
    // the same placeholder.
    if (!SameTexts(m_hWnd, kPassword, kConfirm)) {
        ShowErrorText(m_hWnd, kPasswordMismatchText);
        ::SetFocus(GetDlgItem(kPassword));
        return false;
    }
    return true;
}

bool BrowseExecutablePage::WriteRecord() {
    // As on the e-mail page, a copy takes the changes, and the record is replaced only after the
    // password has been encrypted or needs no encryption.
    Settings::CmdExecSettings exec = record_.CmdExecSettings;
    if (passwordEdited_ &&
        !ProtectPassword(m_hWnd, kPassword, connection(), exec.ImpersonationPassword)) {
        ShowErrorText(m_hWnd, kPackFailedText);
        ::SetFocus(GetDlgItem(kPassword));
        return false;
    }
    exec.CommandLine = ItemText(m_hWnd, kCommand, kMaxExecText);
    exec.ImpersonationLogin = ItemText(m_hWnd, kUser, kMaxExecText);
    record_.CmdExecSettings = std::move(exec);
    passwordEdited_ = false;
    return true;
}

// ---- The sheet.

CAllertsPropertySheet::CAllertsPropertySheet(const std::wstring& title,
                                             boost::shared_ptr<AlertRecord> record,
                                             const ConnectionHolder& connection, bool locked)
    : title_(title),
      record_(std::move(record)),
      edited_(*record_),
      connection_(connection),
      locked_(locked) {
    // The header keeps only a pointer, so the caption must come from the title_ member, which
    // lives as long as the sheet, and not from the caller's string.
    m_psh.pszCaption = title_.c_str();
    // Without an Apply button, OK is the one way to commit, which matches the single write in
    // DoModal.
    m_psh.dwFlags |= PSH_NOAPPLYNOW;
    m_psh.dwFlags &= ~PSH_HASHELP;
}

CAllertsPropertySheet::~CAllertsPropertySheet() = default;

// Must run before DoModal. The pages keep references to edited_, so they and the sheet's copy have
// to live until the dialog closes.
void CAllertsPropertySheet::AddPages() {
    auto& [email, frequency, exec, computers] = owned;
    email = std::make_unique<AllertsAdvancedPropPage>(edited_, locked_, connection_);
    frequency = std::make_unique<AllertsFrequencyPropPage>(edited_, locked_, connection_);
    exec = std::make_unique<BrowseExecutablePage>(edited_, locked_, connection_);
    // The sheet owns its pages through unique pointers; a page that also deleted itself with its
    // window would be freed twice.
    email->SetAutoDelete(false);
    frequency->SetAutoDelete(false);
    exec->SetAutoDelete(false);
    AddPage(email->Create());
    AddPage(frequency->Create());
    AddPage(exec->Create());
    system_info info;
    if (connection_ && connection_->GetImpl() != nullptr) {
        connection_->GetImpl()->GetServiceStateCache().GetSystemInfo(info);
    }
    // The computer list page is offered only up to system version 5, the same limit that the
    // notifications page applies to its messenger boxes.
    if (info.WindowsMajorVersion <= 5) {
        computers = std::make_unique<AllertsComplistPropPage>(edited_, locked_, connection_);
        computers->SetAutoDelete(false);
        AddPage(computers->Create());
    }
}

INT_PTR CAllertsPropertySheet::DoModal(HWND parent) {
    const INT_PTR result = CPropertySheetImpl<CAllertsPropertySheet>::DoModal(parent);
    // The only write to the caller's record. Any other result drops edited_, including what pages
    // have already applied to it.
    if (result == IDOK) *record_ = edited_;
    return result;
}

}  // namespace Orvex
