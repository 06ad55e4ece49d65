// The update settings road and the three general pages.
#include "upd_settings_pages.h"

#include "path_helpers.h"
#include "path_validator.h"
#include "pending_settings.h"
#include "servers_list_dlg.h"
#include "trusted_zone_texts.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "localizer/task_settings_readers.h"
#include "settings/update_settings_ser.h"
#include "wtl/hyperlink.h"

#include "com/owners.h"
#include "controls/common_controls.h"
#include "controls/up_down.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/focus.h"
#include "user/message.h"
#include "user/window.h"

#include <algorithm>
#include <memory>

namespace Orvex {

namespace {

// Carries the settings of the three update task types between the task list cache and their
// property pages. StorePageData unpacks the cached bytes into a record, lets the page write its
// values over it, checks the sources and puts the packed result back. ApplySettings supplies no
// bytes itself: it marks the entry as modified, runs the wait dialog and judges the outcome by the
// entry's state, so the data has to be stored beforehand. The general pages share the handling of
// the update sources and add their own fields through LoadOwn, PushOwn, ReadOwn, EnableOwn and
// StoreOwn.
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kNoSourcesText = 790;
constexpr UINT kCopyFolderTitle = 629;
constexpr int kWaitSaveSettings = 1;

// These task types decide which of the record's three members, bases, modules or copy, is read and
// written.
constexpr LONG kBasesTask = 16385;
constexpr LONG kModulesTask = 16386;
constexpr LONG kCopyTask = 16387;

// One template serves all three record types; it writes the service form of the record, and its
// result tells whether the bytes could be made.
template <class Record>
bool WriteRecordBytes(const Record& record, VARIANT* out) {
    return detail::RecordToBytes(
        record, out, [](const Record& source, basalt::Serialization::IContainer& c) {
            Settings::WriteRecord(source, c, Settings::SettingsForm::kService);
        });
}

}  // namespace

// ---- The record.

Settings::UpdateCommonSettings& UpdTaskSettings::Common() {
    // Any type other than modules or copy gets the common part of bases. Read and Write are
    // stricter and refuse an unknown type, so StorePageData stops before a page could write into
    // the wrong member.
    return type == kModulesTask ? modules.CommonSettings
           : type == kCopyTask  ? copy.CommonSettings
                                : bases.CommonSettings;
}

const Settings::UpdateCommonSettings& UpdTaskSettings::Common() const {
    // Dropping const is harmless here: the other overload only selects a member, and the result is
    // handed out as const again.
    return const_cast<UpdTaskSettings*>(this)->Common();
}

// The type must be set before the call, as it selects the member to fill; the other two members
// keep their defaults.
bool UpdTaskSettings::Read(const VARIANT& blob) {
    switch (type) {
        case kBasesTask:
            return ReadServiceSettings(blob, bases);
        case kModulesTask:
            return ReadServiceSettings(blob, modules);
        case kCopyTask:
            return ReadServiceSettings(blob, copy);
        default:
            return false;
    }
}

bool UpdTaskSettings::Write(VARIANT* out) const {
    switch (type) {
        case kBasesTask:
            return WriteRecordBytes(bases, out);
        case kModulesTask:
            return WriteRecordBytes(modules, out);
        case kCopyTask:
            return WriteRecordBytes(copy, out);
        default:
            return false;
    }
}

// ---- The road.

CUpdSettingsPage::CUpdSettingsPage(WORD dialogId, const ConnectionHolder& connection,
                                   int* cleanPages, int* pages, LONG taskType, const GUID& taskId)
    : CSmartPropertyPage(dialogId, connection, cleanPages, pages, 1, taskId),
      taskType_(taskType),
      taskId_(taskId) {}

// The cache is changed only by the last call. Each earlier failure returns with the cached
// settings as they were, because the page writes into a local record.
bool CUpdSettingsPage::StorePageData() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    if (!list.GetTask(taskId_, GUID_NULL, entry)) return false;
    platform::unique_variant cached;
    HRESULT hr = S_OK;
    // The state and the error code are not looked at; whether Read can unpack the bytes decides if
    // the store goes on.
    static_cast<void>(list.GetTaskSettings(taskId_, GUID_NULL, &hr, cached.get()));
    UpdTaskSettings record;
    // The type comes from the cached task entry, not from the page's taskType_, so the bytes are
    // unpacked as the type the cache reports for the task.
    record.type = static_cast<LONG>(entry.Info.PersistentInfo.Type);
    // Without the cached record the defaults would be sent: nothing is stored then.
    if (!record.Read(*cached.get())) {
        detail::ShowPageError(m_hWnd, LoadText(kUnpackFailedText));
        return false;
    }
    // The page overwrites only the fields it handles. The rest of the record was filled from the
    // cache above and is packed again with its old values, which is why the read must come first.
    if (!StoreToSettings(record)) return false;
    if (!ValidateSources()) return false;
    platform::unique_variant blob;
    if (!record.Write(blob.put())) {
        detail::ShowPageError(m_hWnd, LoadText(kPackFailedText));
        return false;
    }
    // The entry can go with the task between the read and the store; nothing is stored then.
    return list.SetTaskSettings(taskId_, GUID_NULL, Loaded, S_OK, blob.get());
}

// Returns true only when the entry ends up as Saved or Loaded; otherwise the user sees text 166
// with the reason in brackets.
bool CUpdSettingsPage::ApplySettings() {
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    CTaskListCache& list = connection()->GetTaskListCache();
    TaskListEntry entry;
    if (!list.GetTask(taskId_, GUID_NULL, entry)) return false;
    // Marked before the wait starts, so that an entry still Modified afterwards shows that no
    // reply arrived. No bytes are passed here; they were put in the cache by StorePageData.
    list.SetTaskSettings(taskId_, GUID_NULL, Modified, S_OK, nullptr);
    {
        CWaitDlg wait(connection().Connector().get(), kWaitSaveSettings,
                      static_cast<int>(taskType_), taskId_, 0, std::wstring());
        wait.DoModal(m_hWnd);
    }
    HRESULT hr = S_OK;
    // Saved, or read again on the service's change event that follows a save; a wait that ended
    // before the reply (still Modified) is no success.
    const CacheDataState state = list.GetTaskSettings(taskId_, GUID_NULL, &hr, nullptr);
    if (state == Saved || state == Loaded) return true;
    // The state can be wrong while the error code still reports success, for example when the wait
    // ended early. E_ABORT then gives the message a failure to describe.
    if (SUCCEEDED(hr)) hr = E_ABORT;
    detail::ShowPageError(m_hWnd,
                          LoadText(kSaveFailedText) + L" (" +
                              GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(),
                                              connection()->GetComputerName()) +
                              L")");
    return false;
}

// ---- The general pages' common part.

CUpdGeneralPage::CUpdGeneralPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages,
                                 int* pages, LONG taskType, const GUID& taskId)
    : CUpdSettingsPage(dialogId, connection, cleanPages, pages, taskType, taskId) {}

CUpdGeneralPage::~CUpdGeneralPage() = default;

// Source types 1, 2 and 3 become radio button indexes 0, 1 and 2, and any other type becomes 0. A
// record with type 7 therefore shows the first button and is stored as type 1.
int CUpdGeneralPage::SourceIndexOf(LONG sourceType) noexcept {
    return sourceType == 2 ? 1 : sourceType == 3 ? 2 : 0;
}

// The reverse of SourceIndexOf for indexes 0 to 2; the index is not checked, and sourceIndex_
// stays in that range because it is set only from SourceIndexOf and the three radio buttons.
LONG CUpdGeneralPage::SourceTypeOf(int index) noexcept { return index + 1; }

bool CUpdGeneralPage::Checked(int id) const {
    return ::IsDlgButtonChecked(m_hWnd, id) == BST_CHECKED;
}

void CUpdGeneralPage::Check(int id, bool on) {
    ::CheckDlgButton(m_hWnd, id, on ? BST_CHECKED : BST_UNCHECKED);
}

// Members are filled even without a window; OnInitDialog shows them later. LoadOwn must therefore
// come before the window check and must not depend on existing controls for its values.
void CUpdGeneralPage::LoadFromSettings(const UpdTaskSettings& record, bool group) {
    const Settings::UpdateCommonSettings& common = record.Common();
    const bool sourcesLocked = common.SourceOptions.locked || group;
    for (int id : {kAdminServerId, kMakerServersId, kCustomId, kFallbackId}) {
        SetPolicyLock(id, sourcesLocked);
    }
    const Settings::UpdateSourceOptions& options = common.SourceOptions.Effective();
    sourceIndex_ = SourceIndexOf(options.SourceType);
    fallback_ = options.UseVLServersWhenUnavailable;
    sources_ = options.CustomSources;
    // The link to the source list is not among the controls locked above. The lock reaches the
    // list through this flag, which OnEditSources hands to the dialog.
    sourcesReadOnly_ = SourcesReadOnly(common.SourceOptions.locked, group);
    LoadOwn(record, group);
    if (m_hWnd == nullptr) return;
    ModifiedStateGuard keep(*this);
    PushValues();
    ApplyRules();
}

void CUpdGeneralPage::PushValues() {
    ::CheckRadioButton(m_hWnd, kAdminServerId, kCustomId, kAdminServerId + sourceIndex_);
    Check(kFallbackId, fallback_);
    PushOwn();
}

void CUpdGeneralPage::ReadControls() {
    if (m_hWnd == nullptr) return;
    // Relies on the three radio buttons having consecutive ids in index order, as PushValues does.
    // If none is checked, the previous index stays.
    for (int i = 0; i < 3; ++i) {
        if (Checked(kAdminServerId + i)) sourceIndex_ = i;
    }
    fallback_ = Checked(kFallbackId);
    ReadOwn();
}

// Works from the members, so ReadControls or a load has to come first. Index 1 disables the
// fallback box, and only index 2 enables the link to the custom list. A disabled fallback box
// keeps its check mark, which is still stored.
void CUpdGeneralPage::ApplyRules() {
    EnableControl(kFallbackId, sourceIndex_ != 1);
    EnableControl(kCustomLinkId, sourceIndex_ == 2);
    EnableOwn();
}

LRESULT CUpdGeneralPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // The icon is optional: a dialog template without control 1085 simply goes without it.
    if (const HWND icon = GetDlgItem(1085); icon != nullptr) {
        ::SendMessageW(icon, STM_SETICON,
                       reinterpret_cast<WPARAM>(::LoadIconW(nullptr, IDI_INFORMATION)), 0);
    }
    // Runs before the values are pushed, so that a spin control has its range when its edit
    // receives a number.
    InitOwn();
    if (connection() && connection()->GetImpl() != nullptr) {
        TaskListEntry entry;
        // If the task cannot be found, name_ is shown as it stands.
        if (connection()->GetTaskListCache().GetTask(taskId(), GUID_NULL, entry)) {
            name_ = TaskListEntry::GetName(entry);
        }
    }
    ::SetDlgItemTextW(m_hWnd, kNameId, name_.c_str());
    {
        ModifiedStateGuard keep(*this);
        PushValues();
    }
    // The link is a command button: a click sends the page WM_COMMAND 572.
    auto* link = new CHyperLink;
    // The style is set before the window is attached, so the link is already a command button when
    // it takes over the control.
    link->SetHyperLinkExtendedStyle(HLINK_COMMANDBUTTON);
    if (link->SubclassWindow(GetDlgItem(kCustomLinkId)) == FALSE) {
        delete link;
    } else {
        // link_ takes ownership only after the window was attached; a link that failed to attach
        // is deleted above, so it has one owner on either path.
        link_.reset(link);
    }
    ApplyRules();
    // From here on the handlers that test initialized() accept changes as the user's.
    initialized_ = true;
    return TRUE;
}

LRESULT CUpdGeneralPage::OnSourceClicked(WORD code, WORD, HWND control, BOOL& handled) {
    if (code != BN_CLICKED) {
        // Clearing the flag lets the message map go on looking for a handler for other
        // notifications, such as focus changes.
        handled = FALSE;
        return 0;
    }
    if (control != nullptr) SetDirty(true);
    // The order matters: ApplyRules decides by sourceIndex_, which ReadControls has just taken
    // from the radio buttons.
    ReadControls();
    ApplyRules();
    return 0;
}

LRESULT CUpdGeneralPage::OnModified(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr && initialized_) SetDirty(true);
    return 0;
}

LRESULT CUpdGeneralPage::OnEditSources(WORD, WORD, HWND, BOOL&) {
    CServersListDlg dialog(connection());
    dialog.SetSources(sources_, sourcesReadOnly_);
    // The dialog edits its own list, so on any result but IDOK the page's sources and its changed
    // state stay untouched. OK marks the page as changed even when the list is the same.
    if (dialog.DoModal(::GetActiveWindow()) != IDOK) return 0;
    SetDirty(true);
    dialog.GetSources(sources_);
    return 0;
}

bool CUpdGeneralPage::StoreToSettings(UpdTaskSettings& record) {
    ReadControls();
    // Values go to the field's value even when it is locked, and this part has no failing case;
    // the check for usable sources is left to ValidateSources.
    Settings::UpdateSourceOptions& options = record.Common().SourceOptions.value;
    options.SourceType = SourceTypeOf(sourceIndex_);
    options.UseVLServersWhenUnavailable = fallback_;
    options.CustomSources = sources_;
    StoreOwn(record);
    return true;
}

bool CUpdGeneralPage::ValidateSources() {
    if (m_hWnd != nullptr) ReadControls();
    // The list matters only when custom sources are selected; with index 0 or 1 an empty list is
    // accepted.
    if (sourceIndex_ != 2) return true;
    const bool anyEnabled = std::any_of(sources_.begin(), sources_.end(), [](const auto& source) {
        // List entries are pointers and may be null; such an entry counts as not enabled. An empty
        // list, or one with all its boxes clear, is refused with text 790.
        return source && source->Enabled;
    });
    if (anyEnabled) return true;
    detail::ShowPageError(m_hWnd, LoadText(kNoSourcesText));
    return false;
}

// ---- Database update.

CUpdBasesGeneralPage::CUpdBasesGeneralPage(const ConnectionHolder& connection, int* cleanPages,
                                           int* pages, const GUID& taskId)
    : CUpdGeneralPage(kDialogId, connection, cleanPages, pages, kBasesTask, taskId) {}

void CUpdBasesGeneralPage::LoadOwn(const UpdTaskSettings& record, bool group) {
    SetPolicyLock(kDiskIoId, record.bases.UseDiskIOOptimization.locked || group);
    SetPolicyLock(kMemoryId, record.bases.MemoryRequeriedForOptimization.locked || group);
    // The spin button is locked together with its edit; otherwise it could still change a locked
    // number.
    SetPolicyLock(kMemorySpinId, record.bases.MemoryRequeriedForOptimization.locked || group);
    diskIo_ = record.bases.UseDiskIOOptimization.Effective();
    memory_ = record.bases.MemoryRequeriedForOptimization.Effective();
}

// The arrows start at kMemoryFloor, while typing may go below it until the edit is left.
void CUpdBasesGeneralPage::InitOwn() {
    ::SendMessageW(GetDlgItem(kMemorySpinId), UDM_SETRANGE32, kMemoryFloor, 9999);
}

void CUpdBasesGeneralPage::PushOwn() {
    // Writing the number raises EN_CHANGE; the flag keeps OnMemoryChanged from treating it as
    // typing.
    filling_ = true;
    Check(kDiskIoId, diskIo_);
    ::SetDlgItemInt(m_hWnd, kMemoryId, memory_, FALSE);
    filling_ = false;
}

void CUpdBasesGeneralPage::ReadOwn() {
    diskIo_ = Checked(kDiskIoId);
    // Reads with the loose lower bound of 1, because this also runs while a number is only half
    // typed; StoreOwn applies the real floor.
    memory_ = static_cast<ULONG>(GetClampedInt(kMemoryId, 1, 9999));
}

void CUpdBasesGeneralPage::StoreOwn(UpdTaskSettings& record) {
    record.bases.UseDiskIOOptimization.value = diskIo_;
    // Enter applies without leaving the edit: the floor holds here too.
    record.bases.MemoryRequeriedForOptimization.value =
        std::max<ULONG>(memory_, static_cast<ULONG>(kMemoryFloor));
}

LRESULT CUpdBasesGeneralPage::OnMemoryChanged(WORD, WORD, HWND, BOOL&) {
    if (!initialized() || filling_) return 0;
    SetDirty(true);
    filling_ = true;
    // Only 1 to 9999 is enforced during typing. With the floor applied here, the first digit of
    // 512 would be replaced before the 1 could be typed.
    static_cast<void>(GetClampedInt(kMemoryId, 1, 9999));
    filling_ = false;
    return 0;
}

LRESULT CUpdBasesGeneralPage::OnMemoryLeft(WORD, WORD, HWND, BOOL&) {
    filling_ = true;
    // Once the edit is left the number is complete, so the floor can be enforced. The flag around
    // the call keeps the correction from entering OnMemoryChanged.
    static_cast<void>(GetIntAtLeast(kMemoryId, kMemoryFloor));
    filling_ = false;
    return 0;
}

// ---- Module update.

CUpdModulesGeneralPage::CUpdModulesGeneralPage(const ConnectionHolder& connection, int* cleanPages,
                                               int* pages, const GUID& taskId)
    : CUpdGeneralPage(kDialogId, connection, cleanPages, pages, kModulesTask, taskId) {}

void CUpdModulesGeneralPage::LoadOwn(const UpdTaskSettings& record, bool group) {
    const Settings::UpdateComponentsSettings& own = record.modules;
    SetPolicyLock(kCheckOnlyId, own.Action.locked || group);
    SetPolicyLock(kInstallId, own.Action.locked || group);
    SetPolicyLock(kRebootId, own.ServerRebootAllowed.locked || group);
    SetPolicyLock(kRebootExtraId, own.ServerRebootAllowed.locked || group);
    SetPolicyLock(kPlannedInfoId, own.DownloadPlannedUpdatesInfo.locked || group);
    // Action 1 becomes index 0 and any other value index 1; StoreOwn turns them back into 1 and 2.
    // A record holding 0 would thus show the second button and be stored as 2.
    action_ = own.Action.Effective() == 1 ? 0 : 1;
    reboot_ = own.ServerRebootAllowed.Effective();
    plannedInfo_ = own.DownloadPlannedUpdatesInfo.Effective();
}

void CUpdModulesGeneralPage::PushOwn() {
    ::CheckRadioButton(m_hWnd, kCheckOnlyId, kInstallId, action_ == 0 ? kCheckOnlyId : kInstallId);
    Check(kRebootId, reboot_);
    Check(kPlannedInfoId, plannedInfo_);
}

void CUpdModulesGeneralPage::ReadOwn() {
    action_ = Checked(kCheckOnlyId) ? 0 : 1;
    reboot_ = Checked(kRebootId);
    plannedInfo_ = Checked(kPlannedInfoId);
}

// The restart controls are enabled only with the install button chosen. Their state is kept while
// disabled, and StoreOwn writes reboot_ for either action.
void CUpdModulesGeneralPage::EnableOwn() {
    EnableControl(kRebootId, action_ == 1);
    EnableControl(kRebootExtraId, action_ == 1);
}

void CUpdModulesGeneralPage::StoreOwn(UpdTaskSettings& record) {
    record.modules.Action.value = action_ == 0 ? 1 : 2;
    record.modules.ServerRebootAllowed.value = reboot_;
    record.modules.DownloadPlannedUpdatesInfo.value = plannedInfo_;
}

LRESULT CUpdModulesGeneralPage::OnActionClicked(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr && initialized()) SetDirty(true);
    // action_ must be read again before ApplyRules, since EnableOwn switches the restart controls
    // by it.
    ReadControls();
    ApplyRules();
    return 0;
}

// ---- Update copy.

CUpdRetranslationPage::CUpdRetranslationPage(const ConnectionHolder& connection, int* cleanPages,
                                             int* pages, const GUID& taskId)
    : CUpdGeneralPage(kDialogId, connection, cleanPages, pages, kCopyTask, taskId) {}

void CUpdRetranslationPage::LoadOwn(const UpdTaskSettings& record, bool group) {
    const Settings::RetranslateUpdatesSettings& own = record.copy;
    for (int i = 0; i < 4; ++i)
        SetPolicyLock(kFirstModeId + i, own.RetranslationMode.locked || group);
    SetPolicyLock(kFolderId, own.RetranslationFolder.locked || group);
    SetPolicyLock(kBrowseId, own.RetranslationFolder.locked || group);
    const LONG mode = own.RetranslationMode.Effective();
    // Modes 1 to 4 become indexes 0 to 3. Any other value leaves the previous index, so the sum in
    // PushOwn cannot point past the four radio buttons.
    if (mode >= 1 && mode <= 4) modeIndex_ = static_cast<int>(mode) - 1;
    folder_ = own.RetranslationFolder.Effective();
}

void CUpdRetranslationPage::PushOwn() {
    filling_ = true;
    ::CheckRadioButton(m_hWnd, kFirstModeId, kFirstModeId + 3, kFirstModeId + modeIndex_);
    ::SetDlgItemTextW(m_hWnd, kFolderId, folder_.c_str());
    filling_ = false;
}

void CUpdRetranslationPage::ReadOwn() {
    for (int i = 0; i < 4; ++i) {
        if (Checked(kFirstModeId + i)) modeIndex_ = i;
    }
    folder_ = ItemText(m_hWnd, kFolderId);
}

void CUpdRetranslationPage::StoreOwn(UpdTaskSettings& record) {
    record.copy.RetranslationMode.value = modeIndex_ + 1;
    // The cut is made on a copy, so folder_ still matches the edit after storing.
    std::wstring folder = folder_;
    if (folder.size() > kMaxFolderLength) folder.resize(kMaxFolderLength);
    record.copy.RetranslationFolder.value = folder;
}

// Returning false keeps the user on the page. The path is checked first and then the sources, so
// only one message appears at a time.
bool CUpdRetranslationPage::OnKillActive() {
    ReadControls();
    const std::wstring folder = NormalizeFolderPath(folder_);
    unsigned flags = VLSTD::StringValidators::PathValidator<wchar_t>::kNoMasks;
    // A path that begins with a variable, such as %ProgramData%\Copy, has no drive in front and
    // could pass for a relative one. The ban on relative paths is therefore added only when the
    // folder contains no variable.
    if (!ContainsEnvironmentVariable(folder)) {
        flags |= VLSTD::StringValidators::PathValidator<wchar_t>::kNoRelative;
    }
    VLSTD::StringValidators::PathValidator<wchar_t> validator(flags, 0);
    if (!validator.Validate(folder)) {
        ShowPathError(m_hWnd, validator.errorCode());
        ::SetFocus(GetDlgItem(kFolderId));
        return false;
    }
    folder_ = folder;
    // The normalized path must be in the edit before ValidateSources runs: that call reads the
    // controls again and would otherwise put the old text back into folder_. Writing only on a
    // difference avoids a needless EN_CHANGE.
    if (m_hWnd != nullptr && ItemText(m_hWnd, kFolderId) != folder_) {
        filling_ = true;
        ::SetDlgItemTextW(m_hWnd, kFolderId, folder_.c_str());
        filling_ = false;
    }
    return ValidateSources();
}

LRESULT CUpdRetranslationPage::OnModeClicked(WORD code, WORD, HWND control, BOOL& handled) {
    if (code != BN_CLICKED) {
        handled = FALSE;
        return 0;
    }
    if (control != nullptr && initialized()) SetDirty(true);
    // Reads all controls, not just the mode, so folder_ and the source choice are brought up to
    // date as well.
    ReadControls();
    ApplyRules();
    return 0;
}

LRESULT CUpdRetranslationPage::OnFolderChanged(WORD, WORD, HWND, BOOL&) {
    if (initialized() && !filling_) SetDirty(true);
    return 0;
}

LRESULT CUpdRetranslationPage::OnBrowse(WORD, WORD, HWND, BOOL&) {
    if (!connection()) return 0;
    // An empty computer name stands for the local machine; for a remote connection the folder is
    // picked on the computer the console is connected to.
    const std::wstring computer =
        connection()->IsLocal() ? std::wstring() : connection()->GetComputerName();
    const std::wstring folder =
        BrowseForFolder(m_hWnd, LoadText(kCopyFolderTitle), computer, true, std::wstring());
    // An empty result means that no folder was chosen, so the edit and the changed state stay as
    // they were.
    if (folder.empty()) return 0;
    ::SetDlgItemTextW(m_hWnd, kFolderId, folder.c_str());
    SetDirty(true);
    return 0;
}

}  // namespace Orvex
