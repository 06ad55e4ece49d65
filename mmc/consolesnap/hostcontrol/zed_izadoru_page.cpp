#include "zed_izadoru_page.h"

#include "object_picker.h"
#include "pending_settings.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/record_io.h"
#include "settings/application_control_settings_ser.h"

#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

namespace Orvex {

namespace {

namespace S = Settings;

constexpr UINT kPackFailedText = 245;
constexpr UINT kApplyRulesText = 887;
constexpr UINT kReportOnlyText = 888;
constexpr int kAccountsLimit = 100;

std::wstring Joined(const std::vector<std::wstring>& parts) {
    std::wstring text;
    for (const auto& part : parts) {
        if (!text.empty()) text += L"; ";
        text += part;
    }
    return text;
}

// The page's field replaces the kept one as a whole, unless the policy locks the kept one: a
// locked field's own value is not the policy's value the page shows.
template <class T>
void Replace(S::Lockable<T>& kept, const S::Lockable<T>& edited) {
    if (!kept.locked) kept = edited;
}

}  // namespace

CZedIzadoruTaskPage::CZedIzadoruTaskPage(const ConnectionHolder& connection, const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 1, taskId), taskId_(taskId) {}

void CZedIzadoruTaskPage::SetSettings(const S::ApplicationControlSettings& settings) {
    kept_ = settings;
    sids_ = settings.AllowUserOrGroups.Effective();
    accounts_ = Joined(sids_);
    blockUntrusted_ = settings.BlockUntrustedApplication.Effective() ? 1 : 0;
    allowTrusted_ = settings.AllowTrustedApplication.Effective() ? 1 : 0;
    dll_ = settings.MonitorDllLoading.Effective() ? 1 : 0;
    const LONG mode = settings.EnforsmentMode.Effective().code;
    mode_ = mode == 1 ? 0 : mode == 2 ? 1 : 2;
}

LRESULT CZedIzadoruTaskPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                          BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    ModifiedStateGuard keep(*this);
    CheckDlgButton(kBlockUntrustedId, blockUntrusted_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kAllowTrustedId, allowTrusted_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    CheckDlgButton(kDllId, dll_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::SetDlgItemTextW(m_hWnd, kAccountsId, accounts_.c_str());
    SendDlgItemMessage(kAccountsId, EM_LIMITTEXT, kAccountsLimit, 0);
    SendDlgItemMessage(kIconId, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    const HWND list = GetDlgItem(kModeId);
    for (const auto& [text, data] :
         {std::pair{kApplyRulesText, 0}, std::pair{kReportOnlyText, 1}}) {
        const std::wstring label = LoadText(text);
        const auto index =
            ::SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(label.c_str()));
        ::SendMessageW(list, CB_SETITEMDATA, static_cast<WPARAM>(index), data);
    }
    const auto count = static_cast<int>(::SendMessageW(list, CB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        if (::SendMessageW(list, CB_GETITEMDATA, static_cast<WPARAM>(i), 0) == mode_) {
            ::SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(i), 0);
        }
    }
    SetPolicyLock(kModeId, kept_.EnforsmentMode.locked);
    SetPolicyLock(kBlockUntrustedId, kept_.BlockUntrustedApplication.locked);
    SetPolicyLock(kAllowTrustedId, kept_.AllowTrustedApplication.locked);
    SetPolicyLock(kDllId, kept_.MonitorDllLoading.locked);
    SetPolicyLock(kAccountsId, kept_.AllowUserOrGroups.locked);
    SetPolicyLock(kChangeAccountsId, kept_.AllowUserOrGroups.locked);
    return TRUE;
}

void CZedIzadoruTaskPage::PullFields() {
    const HWND list = GetDlgItem(kModeId);
    if (list == nullptr) {
        mode_ = 1;
    } else {
        const auto selected = ::SendMessageW(list, CB_GETCURSEL, 0, 0);
        mode_ = selected < 0 ? 2
                             : static_cast<int>(::SendMessageW(list, CB_GETITEMDATA,
                                                               static_cast<WPARAM>(selected), 0));
    }
    blockUntrusted_ = IsDlgButtonChecked(kBlockUntrustedId) == BST_CHECKED ? 1 : 0;
    allowTrusted_ = IsDlgButtonChecked(kAllowTrustedId) == BST_CHECKED ? 1 : 0;
    dll_ = IsDlgButtonChecked(kDllId) == BST_CHECKED ? 1 : 0;
    const HWND edit = GetDlgItem(kAccountsId);
    std::wstring text(static_cast<std::size_t>(::GetWindowTextLengthW(edit)) + 1, L'\0');
    text.resize(static_cast<std::size_t>(
        ::GetWindowTextW(edit, text.data(), static_cast<int>(text.size()))));
    accounts_ = std::move(text);
}

bool CZedIzadoruTaskPage::OnKillActive() {
    if (m_hWnd != nullptr) PullFields();
    return true;
}

S::ApplicationControlSettings CZedIzadoruTaskPage::GetEditedSettings() const {
    S::ApplicationControlSettings edited;
    edited.BlockUntrustedApplication.value = blockUntrusted_ != 0;
    edited.AllowTrustedApplication.value = allowTrusted_ != 0;
    edited.MonitorDllLoading.value = dll_ != 0;
    // The SIDs chosen in the picker; a name typed into the edit is no account.
    edited.AllowUserOrGroups.value = sids_;
    edited.EnforsmentMode.value = S::EnforcementModeTypeEnumeration{mode_ == 0   ? 1
                                                                    : mode_ == 1 ? 2
                                                                                 : 0};
    return edited;
}

bool CZedIzadoruTaskPage::ApplySettings() {
    if (m_hWnd != nullptr) PullFields();
    const S::ApplicationControlSettings edited = GetEditedSettings();
    if (edited.EnforsmentMode == kept_.EnforsmentMode &&
        edited.BlockUntrustedApplication == kept_.BlockUntrustedApplication &&
        edited.AllowTrustedApplication == kept_.AllowTrustedApplication &&
        edited.MonitorDllLoading == kept_.MonitorDllLoading &&
        edited.AllowUserOrGroups == kept_.AllowUserOrGroups) {
        return true;
    }
    S::ApplicationControlSettings record = kept_;
    Replace(record.EnforsmentMode, edited.EnforsmentMode);
    Replace(record.BlockUntrustedApplication, edited.BlockUntrustedApplication);
    Replace(record.AllowTrustedApplication, edited.AllowTrustedApplication);
    Replace(record.MonitorDllLoading, edited.MonitorDllLoading);
    Replace(record.AllowUserOrGroups, edited.AllowUserOrGroups);
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    platform::unique_variant blob;
    const bool packed =
        detail::RecordToBytes(record, blob.put(),
                              [](const S::ApplicationControlSettings& r,
                                 basalt::Serialization::IContainer& c) { S::WriteRecord(r, c); });
    if (!packed) {
        detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    connection()->GetTaskListCache().SetTaskSettings(taskId_, GUID_NULL, Modified, S_OK,
                                                     blob.get());
    if (!detail::SendPendingSettings(*this, m_hWnd, kTaskType, taskId_)) return false;
    kept_ = std::move(record);
    return true;
}

LRESULT CZedIzadoruTaskPage::OnChanged(WORD, WORD, HWND, BOOL&) {
    MarkModified();
    return 0;
}

void CZedIzadoruTaskPage::MarkModified() {
    const HWND ok = ::GetDlgItem(GetParent(), IDOK);
    if (ok != nullptr) ::EnableWindow(ok, TRUE);
    SetDirty(true);
}

LRESULT CZedIzadoruTaskPage::OnChangeAccounts(WORD, WORD, HWND, BOOL&) {
    std::vector<std::pair<std::wstring, std::wstring>> chosen;
    if (ObjectPicker(nullptr).SelectAccountsWithSid(m_hWnd, chosen) != S_OK) return 0;
    MarkModified();
    sids_.clear();
    std::vector<std::wstring> names;
    for (const auto& [name, sid] : chosen) {
        if (sid.empty()) continue;
        names.push_back(name);
        sids_.push_back(sid);
    }
    accounts_ = Joined(names);
    ::SetDlgItemTextW(m_hWnd, kAccountsId, accounts_.c_str());
    return 0;
}

}  // namespace Orvex
