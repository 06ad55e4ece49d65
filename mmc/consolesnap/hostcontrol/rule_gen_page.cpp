/*
 * Carries a rule generator's settings between a record, the page's members and the dialog's
 * controls. LoadSettings fills the members with the values in force and PushFields writes them to
 * the controls; PullFields reads the controls back, and StoreToRecord turns the members into own
 * values. ApplySettings compares that result with loaded_ and sends it only if it differs. The
 * members are what lasts: the page can be loaded before its window exists and stored without one,
 * so both paths test m_hWnd. Filling controls sends change notifications, so it's done under a
 * ModifiedStateGuard.
 */
#include "rule_gen_page.h"

#include "pending_settings.h"
#include "traffic_controls.h"
#include "trusted_zone_texts.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "hyper/object_picker.h"
#include "localizer/account_name.h"
#include "settings/application_control_settings_ser.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/message.h"
#include "user/window.h"

#include <algorithm>

namespace Orvex {

namespace {

namespace S = Settings;
using namespace TrafficControls;

constexpr UINT kFolderTitleText = 687;
constexpr UINT kHashText = 897;
constexpr UINT kFilePathText = 898;
// Limits typing only. A longer text set by the program stays whole, and PullFields reads up to
// kMaxText characters of it.
constexpr int kEditLimit = 100;
// Includes the terminating null, so a row is read back with at most 1023 characters.
constexpr int kRowTextLimit = 1024;

// The record with each field's own value in force: what a page that writes own values compares.
S::RuleGeneratorSettings OwnValues(S::RuleGeneratorSettings record) {
    // Own writes values and no lock flags, so the flags are cleared here to keep them out of the
    // comparison in ApplySettings. A new lockable field has to join this list, or a policy lock on
    // it could make unchanged settings look edited. The record is a copy, so loaded_ keeps its
    // flags.
    for (bool* locked :
         {&record.RuleForRunningApplication.locked, &record.RulesForBinary.locked,
          &record.RulesForScriptOrMsi.locked, &record.PathesToScan.locked,
          &record.PrimaryCondition.locked, &record.SecondaryCondition.locked,
          &record.UserOrGroup.locked, &record.AddResultToZedIzadoruRules.locked,
          &record.AddResultToZedIzadoruRules2.locked, &record.ExportGeneratedRulesToFile.locked,
          &record.RuleNamePrefix.locked}) {
        *locked = false;
    }
    return record;
}

// The page's value as the field's own one, unless the policy locks the field as loaded.
template <class T>
void Own(S::Lockable<T>& target, const S::Lockable<T>& loaded, T value) {
    // With an own prefix "A" and a policy prefix "B", the page shows "B" but "A" is written. The
    // target's lock flag isn't touched.
    target.value = loaded.locked ? loaded.value : std::move(value);
}

}  // namespace

CRuleGenPropertiesPage::CRuleGenPropertiesPage(const ConnectionHolder& connection,
                                               const GUID& taskId)
    : CSmartPropertyPage(kDialogId, connection, nullptr, nullptr, 1, taskId), taskId_(taskId) {}

void CRuleGenPropertiesPage::LoadSettings(const S::RuleGeneratorSettings& record) {
    loaded_ = record;
    prefix_ = record.RuleNamePrefix.Effective();
    binary_ = record.RulesForBinary.Effective() ? 1 : 0;
    running_ = record.RuleForRunningApplication.Effective() ? 1 : 0;
    scripts_ = record.RulesForScriptOrMsi.Effective() ? 1 : 0;
    // Values outside the two that each control offers leave the control as it was.
    const LONG primary = record.PrimaryCondition.Effective().code;
    // Code 1 becomes 0 (certificate) and 2 becomes 1 (hash); StoreToRecord maps them back.
    if (primary == 1 || primary == 2) primary_ = primary - 1;
    const LONG fallback = record.SecondaryCondition.Effective().code;
    // The offset differs from the one above: code 2 is hash in both fields, but here it is index
    // 0, and 3 (file path) is index 1.
    if (fallback == 2 || fallback == 3) fallback_ = fallback - 2;
    userSid_ = record.UserOrGroup.Effective();
    // The SID is what gets stored; the name is only for display. An empty SID means no user is
    // chosen, so there is nothing to look up.
    userName_ = userSid_.empty() ? std::wstring() : SidToAccountName(userSid_);
    addToRules_ = record.AddResultToZedIzadoruRules.Effective() ? 1 : 0;
    // The export check box belongs to AddResultToZedIzadoruRules2, here as well as in the lock
    // table and in StoreToRecord.
    export_ = record.AddResultToZedIzadoruRules2.Effective() ? 1 : 0;
    exportFile_ = record.ExportGeneratedRulesToFile.Effective();
    folders_ = record.PathesToScan.Effective();
    // Without a window the members simply wait until OnInitDialog pushes them.
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushFields();
}

LRESULT CRuleGenPropertiesPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam,
                                             BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // Setting up the controls fires the same notifications as a user's edit, which would reach
    // OnChanged.
    ModifiedStateGuard keep(*this);
    SendDlgItemMessage(kPrefixId, EM_LIMITTEXT, kEditLimit, 0);
    SendDlgItemMessage(kExportFileId, EM_LIMITTEXT, kEditLimit, 0);
    // The item data, 0 and 1, are the values of fallback_. Selecting and reading go by this data,
    // so the order in which the box shows its items doesn't matter.
    ComboAdd(m_hWnd, kFallbackId, LoadText(kHashText), 0);
    ComboAdd(m_hWnd, kFallbackId, LoadText(kFilePathText), 1);
    const HWND list = GetDlgItem(kFoldersId);
    ::SendMessageW(list, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
    // Has to come before PushFields: in report view a list shows its rows only once it has a
    // column.
    ListAddColumn(list, 0, std::wstring(), 250);
    PushFields();
    // One field can govern several controls, and each needs its own line: a lock on the folders
    // covers the list and both its buttons. The user field is locked through its button, the only
    // way the page offers to change it.
    const std::pair<int, bool> locks[] = {
        {kPrefixId, loaded_.RuleNamePrefix.locked},
        {kBinaryId, loaded_.RulesForBinary.locked},
        {kRunningId, loaded_.RuleForRunningApplication.locked},
        {kScriptsId, loaded_.RulesForScriptOrMsi.locked},
        {kFoldersId, loaded_.PathesToScan.locked},
        {kAddFolderId, loaded_.PathesToScan.locked},
        {kRemoveFoldersId, loaded_.PathesToScan.locked},
        {kCertificateId, loaded_.PrimaryCondition.locked},
        {kHashId, loaded_.PrimaryCondition.locked},
        {kFallbackId, loaded_.SecondaryCondition.locked},
        {kChooseUserId, loaded_.UserOrGroup.locked},
        {kAddToRulesId, loaded_.AddResultToZedIzadoruRules.locked},
        {kExportId, loaded_.AddResultToZedIzadoruRules2.locked},
        {kExportFileId, loaded_.ExportGeneratedRulesToFile.locked},
        {645, loaded_.ExportGeneratedRulesToFile.locked},
    };
    for (const auto& [id, locked] : locks) SetPolicyLock(id, locked);
    return TRUE;
}

// Callers hold a ModifiedStateGuard around this, since setting the texts raises EN_CHANGE.
void CRuleGenPropertiesPage::PushFields() {
    ::SetDlgItemTextW(m_hWnd, kPrefixId, prefix_.c_str());
    Check(m_hWnd, kBinaryId, binary_ != 0);
    Check(m_hWnd, kRunningId, running_ != 0);
    Check(m_hWnd, kScriptsId, scripts_ != 0);
    ::CheckRadioButton(m_hWnd, kCertificateId, kHashId, primary_ == 1 ? kHashId : kCertificateId);
    ::SetDlgItemTextW(m_hWnd, kUserId, userName_.c_str());
    Check(m_hWnd, kAddToRulesId, addToRules_ != 0);
    Check(m_hWnd, kExportId, export_ != 0);
    ::SetDlgItemTextW(m_hWnd, kExportFileId, exportFile_.c_str());
    ComboSelectData(m_hWnd, kFallbackId, fallback_);
    const HWND list = GetDlgItem(kFoldersId);
    ::SendMessageW(list, LVM_DELETEALLITEMS, 0, 0);
    // The list was emptied just before, so pushing again doesn't double the rows.
    for (const auto& folder : folders_) ListAddRow(list, folder, 0);
}

// Leaves userSid_ and userName_ alone: the control shows only a name, and they change through
// OnChooseUser or a new load.
void CRuleGenPropertiesPage::PullFields() {
    prefix_ = ItemText(m_hWnd, kPrefixId, kMaxText);
    binary_ = Checked(m_hWnd, kBinaryId) ? 1 : 0;
    running_ = Checked(m_hWnd, kRunningId) ? 1 : 0;
    scripts_ = Checked(m_hWnd, kScriptsId) ? 1 : 0;
    // Two separate tests, so primary_ keeps its value if neither button is checked.
    if (Checked(m_hWnd, kCertificateId)) primary_ = 0;
    if (Checked(m_hWnd, kHashId)) primary_ = 1;
    addToRules_ = Checked(m_hWnd, kAddToRulesId) ? 1 : 0;
    export_ = Checked(m_hWnd, kExportId) ? 1 : 0;
    exportFile_ = ItemText(m_hWnd, kExportFileId, kMaxText);
    fallback_ = static_cast<int>(ComboSelectedData(m_hWnd, kFallbackId, 0));
    // Without the list control FolderRows would return nothing and wipe the folders already held.
    if (GetDlgItem(kFoldersId) != nullptr) folders_ = FolderRows();
}

std::vector<std::wstring> CRuleGenPropertiesPage::FolderRows() const {
    std::vector<std::wstring> rows;
    const HWND list = ::GetDlgItem(m_hWnd, kFoldersId);
    const auto count = static_cast<int>(::SendMessageW(list, LVM_GETITEMCOUNT, 0, 0));
    for (int row = 0; row < count; ++row) {
        std::wstring text(kRowTextLimit, L'\0');
        LVITEMW item{};
        item.iSubItem = 0;
        item.pszText = text.data();
        item.cchTextMax = kRowTextLimit;
        const auto length = ::SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(row),
                                           reinterpret_cast<LPARAM>(&item));
        // The message returns the number of characters copied, without the null. For "C:\Temp" the
        // 1024-character buffer shrinks to 7. A negative result is raised to 0 first, because as a
        // size it would become enormous.
        text.resize(static_cast<std::size_t>(std::max<LRESULT>(length, 0)));
        rows.push_back(std::move(text));
    }
    return rows;
}

// Saves the edits into the members when the user leaves the page. Returning true lets the switch
// go ahead; nothing is validated here.
bool CRuleGenPropertiesPage::OnKillActive() {
    if (m_hWnd != nullptr) PullFields();
    return true;
}

// Reads the controls first if there are any; otherwise the members hold what was last loaded or
// pulled.
void CRuleGenPropertiesPage::StoreToRecord(S::RuleGeneratorSettings& record) {
    if (m_hWnd != nullptr) PullFields();
    Own(record.RuleNamePrefix, loaded_.RuleNamePrefix, prefix_);
    Own(record.RulesForBinary, loaded_.RulesForBinary, binary_ != 0);
    Own(record.RuleForRunningApplication, loaded_.RuleForRunningApplication, running_ != 0);
    Own(record.RulesForScriptOrMsi, loaded_.RulesForScriptOrMsi, scripts_ != 0);
    std::vector<std::wstring> folders;
    // Blank rows are dropped here, so they never reach the scan list.
    std::copy_if(folders_.begin(), folders_.end(), std::back_inserter(folders),
                 [](const std::wstring& folder) { return !folder.empty(); });
    Own(record.PathesToScan, loaded_.PathesToScan, std::move(folders));
    // The reverse of LoadSettings: index 0 gives code 1 and index 1 gives code 2.
    Own(record.PrimaryCondition, loaded_.PrimaryCondition,
        S::RuleTypeEnumeration{primary_ == 1 ? 2 : 1});
    // Here index 0 gives code 2 and index 1 gives code 3.
    Own(record.SecondaryCondition, loaded_.SecondaryCondition,
        S::RuleTypeEnumeration{fallback_ == 1 ? 3 : 2});
    Own(record.UserOrGroup, loaded_.UserOrGroup, userSid_);
    Own(record.AddResultToZedIzadoruRules, loaded_.AddResultToZedIzadoruRules, addToRules_ != 0);
    Own(record.AddResultToZedIzadoruRules2, loaded_.AddResultToZedIzadoruRules2, export_ != 0);
    Own(record.ExportGeneratedRulesToFile, loaded_.ExportGeneratedRulesToFile, exportFile_);
}

bool CRuleGenPropertiesPage::ApplySettings() {
    S::RuleGeneratorSettings edited;
    StoreToRecord(edited);
    if (edited == OwnValues(loaded_)) return true;
    // The record is turned into bytes by the callback, addressed to this task by its type and id.
    const bool sent = detail::SendPackedSettings(*this, kTaskType, taskId_, [&](VARIANT* out) {
        return detail::RecordToBytes(
            edited, out,
            [](const S::RuleGeneratorSettings& r, basalt::Serialization::IContainer& c) {
                S::WriteRecord(r, c);
            });
    });
    // loaded_ stays as it was after a failure, so the next attempt still finds a difference and
    // sends again.
    if (!sent) return false;
    loaded_ = edited;
    return true;
}

LRESULT CRuleGenPropertiesPage::OnChanged(WORD, WORD, HWND, BOOL&) {
    MarkModified();
    return 0;
}

void CRuleGenPropertiesPage::MarkModified() {
    // The OK button belongs to the sheet, which is the page's parent, not to the page itself.
    const HWND ok = ::GetDlgItem(GetParent(), IDOK);
    if (ok != nullptr) ::EnableWindow(ok, TRUE);
    SetDirty(true);
}

LRESULT CRuleGenPropertiesPage::OnAddFolder(WORD, WORD, HWND, BOOL&) {
    const std::wstring path =
        BrowseForFolder(m_hWnd, LoadText(kFolderTitleText), std::wstring(), false, std::wstring());
    // An empty path means that no folder was chosen.
    if (path.empty()) return 0;
    // Taken from the control, not from folders_, which may lack rows added since the last
    // PullFields.
    const std::vector<std::wstring> rows = FolderRows();
    // Only the same letters make a duplicate: another case is another row.
    if (std::find(rows.begin(), rows.end(), path) != rows.end()) return 0;
    ListAddRow(GetDlgItem(kFoldersId), path, 0);
    // Adding a row sends no command that the message map would route to OnChanged, so the change
    // is marked by hand.
    MarkModified();
    return 0;
}

LRESULT CRuleGenPropertiesPage::OnRemoveFolders(WORD, WORD, HWND, BOOL&) {
    const HWND list = GetDlgItem(kFoldersId);
    std::vector<int> selected;
    // Starting from -1 makes the search begin at the first row; each later call goes on after the
    // row just found, until -1 comes back.
    for (int row = -1;;) {
        row = static_cast<int>(
            ::SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(row), LVNI_SELECTED));
        if (row < 0) break;
        selected.push_back(row);
    }
    if (selected.empty()) return 0;
    // Deleted from the bottom up, because a deletion moves the rows below it. With rows 1 and 3
    // selected, removing 1 first would turn 3 into 2, and the wrong row would go next.
    for (auto it = selected.rbegin(); it != selected.rend(); ++it) {
        ::SendMessageW(list, LVM_DELETEITEM, static_cast<WPARAM>(*it), 0);
    }
    MarkModified();
    return 0;
}

LRESULT CRuleGenPropertiesPage::OnChooseUser(WORD, WORD, HWND, BOOL&) {
    ObjectPicker picker(nullptr);
    std::wstring name;
    std::wstring sid;
    // Anything but S_OK leaves the page untouched. SUCCEEDED would not do here, as it also accepts
    // S_FALSE.
    if (picker.SelectAccountWithSid(m_hWnd, name, sid, true) != S_OK) return 0;
    // PushFields below rewrites every control from the members, so edits not yet pulled would be
    // lost without this.
    PullFields();
    userSid_ = sid;
    userName_ = name;
    {
        // The inner block ends the guard before MarkModified runs, so the guard covers the refill
        // but not the real change of user.
        ModifiedStateGuard keep(*this);
        PushFields();
    }
    MarkModified();
    return 0;
}

}  // namespace Orvex
