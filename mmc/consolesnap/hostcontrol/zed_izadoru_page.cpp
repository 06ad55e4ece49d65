/*
 * Shows the application-control settings on a property page and sends back what was changed.
 * SetSettings has to run before the window exists: it keeps the record and derives plain values,
 * which OnInitDialog puts into the controls. PullFields reads the controls back when the page is
 * left or applied, and ApplySettings merges the result into a copy of the kept record, which
 * replaces the original only after a successful send. The account SIDs travel apart from the text
 * in the edit box: only SetSettings and the picker change them.
 */
#include "zed_izadoru_page.h"

#include "pending_settings.h"
#include "traffic_controls.h"
#include "trusted_zone_texts.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "datastruct/record_io.h"
#include "hyper/object_picker.h"
#include "settings/application_control_settings_ser.h"

#include "user/message.h"
#include "user/resource_loaders.h"
#include "user/window.h"

namespace Orvex {

namespace {

namespace S = Settings;
using namespace TrafficControls;

constexpr UINT kApplyRulesText = 887;
constexpr UINT kReportOnlyText = 888;
constexpr int kAccountsLimit = 100;

// The separator goes in only once there is text: "A" and "B" give "A; B", and an empty list gives
// an empty string.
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
    // The record holds SIDs and no account names, so the edit box first shows SIDs; names appear
    // there after a choice in the picker.
    sids_ = settings.AllowUserOrGroups.Effective();
    accounts_ = Joined(sids_);
    blockUntrusted_ = settings.BlockUntrustedApplication.Effective() ? 1 : 0;
    allowTrusted_ = settings.AllowTrustedApplication.Effective() ? 1 : 0;
    dll_ = settings.MonitorDllLoading.Effective() ? 1 : 0;
    const LONG mode = settings.EnforsmentMode.Effective().code;
    // Turns the record's code into the combo's item data: 1 becomes 0, 2 becomes 1, anything else
    // becomes 2. GetEditedSettings must stay the exact reverse for 0, 1 and 2, or an untouched
    // page would count as changed.
    mode_ = mode == 1 ? 0 : mode == 2 ? 1 : 2;
}

LRESULT CZedIzadoruTaskPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                          BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // Built before the controls are filled, since setting an edit's text makes it send a change
    // notice although the user has edited nothing.
    ModifiedStateGuard keep(*this);
    Check(m_hWnd, kBlockUntrustedId, blockUntrusted_ != 0);
    Check(m_hWnd, kAllowTrustedId, allowTrusted_ != 0);
    Check(m_hWnd, kDllId, dll_ != 0);
    ::SetDlgItemTextW(m_hWnd, kAccountsId, accounts_.c_str());
    // The limit applies to typing only; a longer list put in by SetDlgItemTextW is still shown
    // whole.
    SendDlgItemMessage(kAccountsId, EM_LIMITTEXT, kAccountsLimit, 0);
    SendDlgItemMessage(kIconId, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    // The item data are values of mode_, not the codes in the record. Nothing is added for 2, the
    // value for any other code.
    ComboAdd(m_hWnd, kModeId, LoadText(kApplyRulesText), 0);
    ComboAdd(m_hWnd, kModeId, LoadText(kReportOnlyText), 1);
    ComboSelectData(m_hWnd, kModeId, mode_);
    SetPolicyLock(kModeId, kept_.EnforsmentMode.locked);
    SetPolicyLock(kBlockUntrustedId, kept_.BlockUntrustedApplication.locked);
    SetPolicyLock(kAllowTrustedId, kept_.AllowTrustedApplication.locked);
    SetPolicyLock(kDllId, kept_.MonitorDllLoading.locked);
    SetPolicyLock(kAccountsId, kept_.AllowUserOrGroups.locked);
    // The picker button follows the same lock as the edit box, as it is the way to change the
    // SIDs.
    SetPolicyLock(kChangeAccountsId, kept_.AllowUserOrGroups.locked);
    return TRUE;
}

void CZedIzadoruTaskPage::PullFields() {
    // Without the combo the mode becomes 1, which is saved as code 2. With the combo but no
    // selection the fallback is 2, saved as code 0.
    mode_ = GetDlgItem(kModeId) == nullptr
                ? 1
                : static_cast<int>(ComboSelectedData(m_hWnd, kModeId, 2));
    blockUntrusted_ = Checked(m_hWnd, kBlockUntrustedId) ? 1 : 0;
    allowTrusted_ = Checked(m_hWnd, kAllowTrustedId) ? 1 : 0;
    dll_ = Checked(m_hWnd, kDllId) ? 1 : 0;
    accounts_ = ItemText(m_hWnd, kAccountsId);
}

bool CZedIzadoruTaskPage::OnKillActive() {
    if (m_hWnd != nullptr) PullFields();
    return true;
}

// Builds a record from the page's members, not from the controls, so PullFields has to run first
// while the window exists. Only the values are set; the lock flags keep their defaults.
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
    // Starting from a copy of the kept record carries over the fields this page does not show.
    S::ApplicationControlSettings record = kept_;
    Replace(record.EnforsmentMode, edited.EnforsmentMode);
    Replace(record.BlockUntrustedApplication, edited.BlockUntrustedApplication);
    Replace(record.AllowTrustedApplication, edited.AllowTrustedApplication);
    Replace(record.MonitorDllLoading, edited.MonitorDllLoading);
    Replace(record.AllowUserOrGroups, edited.AllowUserOrGroups);
    const bool sent = detail::SendPackedSettings(*this, kTaskType, taskId_, [&](VARIANT* out) {
        return detail::RecordToBytes(
            record, out,
            [](const S::ApplicationControlSettings& r, basalt::Serialization::IContainer& c) {
                S::WriteRecord(r, c);
            });
    });
    if (!sent) return false;
    // The kept record moves on only after a successful send. After a failure it still differs from
    // the edits, so the next apply sends them again.
    kept_ = std::move(record);
    return true;
}

LRESULT CZedIzadoruTaskPage::OnChanged(WORD, WORD, HWND, BOOL&) {
    MarkModified();
    return 0;
}

void CZedIzadoruTaskPage::MarkModified() {
    // The OK button belongs to the sheet, the page's parent, so it is looked up there, and a
    // parent without one is tolerated.
    const HWND ok = ::GetDlgItem(GetParent(), IDOK);
    if (ok != nullptr) ::EnableWindow(ok, TRUE);
    SetDirty(true);
}

LRESULT CZedIzadoruTaskPage::OnChangeAccounts(WORD, WORD, HWND, BOOL&) {
    std::vector<std::pair<std::wstring, std::wstring>> chosen;
    // Any result but S_OK, a cancelled picker included, leaves the accounts and the modified state
    // untouched.
    if (ObjectPicker(nullptr).SelectAccountsWithSid(m_hWnd, chosen) != S_OK) return 0;
    MarkModified();
    // The choice replaces the former accounts instead of adding to them.
    sids_.clear();
    std::vector<std::wstring> names;
    for (const auto& [name, sid] : chosen) {
        // An entry without a SID is dropped together with its name, so the text and sids_ describe
        // the same accounts. Choosing A with a SID and B without one shows just "A".
        if (sid.empty()) continue;
        names.push_back(name);
        sids_.push_back(sid);
    }
    accounts_ = Joined(names);
    ::SetDlgItemTextW(m_hWnd, kAccountsId, accounts_.c_str());
    return 0;
}

}  // namespace Orvex
