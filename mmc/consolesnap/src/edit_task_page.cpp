// The general page of an on-demand scan task.
#include "edit_task_page.h"

#include "app_page_values.h"
#include "main_wnd.h"
#include "pending_settings.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "gdi/wingdi.h"
#include "settings/ods_settings.h"
#include "settings/task_settings_ser.h"

#include "controls/rich_edit.h"
#include "controls/trackbar.h"
#include "user/controls.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/window.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <algorithm>

namespace Orvex {

namespace {

constexpr int kNameEdit = 225;
constexpr int kDescriptionEdit = 226;
constexpr int kBackgroundCheck = 497;
constexpr int kCriticalAreasCheck = 498;
constexpr int kLinkCheck = 506;
constexpr int kHeuristicCheck = 564;
constexpr int kHeuristicLevel = 565;
constexpr int kLevelNames[] = {568, 569, 570};
constexpr int kCloudCheck = 596;

constexpr UINT kNoNameText = 159;
constexpr UINT kTaskExistsText = 160;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kBadCharactersText = 326;
constexpr UINT kAddTaskTitle = 370;
// "Применять <h=1>доверенную зону</h>"
constexpr UINT kTrustedZoneText = 654;

constexpr int kScanTask = 8193;
constexpr int kQuarantineScanTask = 8194;
constexpr int kIntegrityCheckTask = 8195;
constexpr WPARAM kTrustedZoneKind = 8;
constexpr int kWaitLoadSettings = 0;
constexpr int kWaitSaveSettings = 1;
constexpr int kWaitCreateTask = 36;

// One of these anywhere in the name makes OnKillActive refuse the page; the description is not
// tested.
constexpr wchar_t kForbidden[] = L"%?\\|/:*<>\"";

// Gives 1 for checked alone; an indeterminate box, or one the dialog lacks, counts as 0, so the
// values compare directly with the initial ones of the constructor.
std::int32_t Checked(HWND dialog, int id) {
    return ::IsDlgButtonChecked(dialog, id) == BST_CHECKED ? 1 : 0;
}

template <class Record>
bool ReadSettings(const VARIANT& blob, Record& record) {
    return detail::RecordFromBytes(
        blob, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

template <class Record>
bool WriteSettings(const Record& record, VARIANT* out) {
    return detail::RecordToBytes(
        record, out, [](const Record& source, basalt::Serialization::IContainer& container) {
            Settings::WriteRecord(source, container, Settings::SettingsForm::kService);
        });
}

}  // namespace

// The name, description and most switches are kept twice, as first given and as now edited, equal
// at the start, which is how Unchanged and the apply methods see a difference. Members are
// initialised in the order of their declaration, so initialBackground_ and its like must be
// declared ahead of the values copied from them.
CEditTaskPage::CEditTaskPage(bool newTask, const ConnectionHolder& connection, const TaskInfo& task,
                             bool nameEditable, bool background, bool criticalAreas,
                             bool trustedZone, bool trustedZoneLocked, bool cloud, bool heuristic,
                             int level, bool heuristicLocked, bool backgroundLocked)
    : CSmartPropertyPage(208, connection, nullptr, nullptr, 1,
                         task.PersistentInfo.PersistentTaskId),
      newTask_(newTask),
      nameEditable_(nameEditable),
      groupTask_(static_cast<int>(task.PersistentInfo.Category) == 3),
      taskId_(task.PersistentInfo.PersistentTaskId),
      taskType_(static_cast<int>(task.PersistentInfo.Type)),
      savedName_(task.PersistentInfo.Name),
      savedDescription_(task.PersistentInfo.Description),
      initialBackground_(background ? 1 : 0),
      initialTrustedZone_(trustedZone ? 1 : 0),
      initialHeuristic_(heuristic ? 1 : 0),
      initialCloud_(cloud ? 1 : 0),
      initialLevel_(level),
      name_(task.PersistentInfo.Name),
      description_(task.PersistentInfo.Description),
      background_(initialBackground_),
      criticalAreas_(criticalAreas ? 1 : 0),
      trustedZone_(initialTrustedZone_),
      trustedZoneLocked_(trustedZoneLocked),
      heuristicLocked_(heuristicLocked),
      backgroundLocked_(backgroundLocked),
      heuristic_(initialHeuristic_),
      cloud_(initialCloud_),
      level_(level) {}

void CEditTaskPage::ToControls() {
    ::SetDlgItemTextW(m_hWnd, kNameEdit, name_.c_str());
    ::SetDlgItemTextW(m_hWnd, kDescriptionEdit, description_.c_str());
    ::CheckDlgButton(m_hWnd, kBackgroundCheck, background_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kCriticalAreasCheck,
                     criticalAreas_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kHeuristicCheck, heuristic_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    ::CheckDlgButton(m_hWnd, kCloudCheck, cloud_ != 0 ? BST_CHECKED : BST_UNCHECKED);
    if (const HWND box = GetDlgItem(kLinkCheck)) {
        ::SendMessageW(box, WM_HYPER_CHECK_SET, trustedZone_ != 0 ? 1 : 0, 0);
    }
}

void CEditTaskPage::FromControls() {
    name_ = ControlText(m_hWnd, kNameEdit, std::wstring::npos);
    description_ = ControlText(m_hWnd, kDescriptionEdit, std::wstring::npos);
    background_ = Checked(m_hWnd, kBackgroundCheck);
    criticalAreas_ = Checked(m_hWnd, kCriticalAreasCheck);
    heuristic_ = Checked(m_hWnd, kHeuristicCheck);
    cloud_ = Checked(m_hWnd, kCloudCheck);
    if (const HWND box = GetDlgItem(kLinkCheck)) {
        trustedZone_ = ::SendMessageW(box, WM_HYPER_CHECK_GET, 0, 0) != 0 ? 1 : 0;
    }
    // Positions outside 1 to 3 leave level_ alone, which covers a dialog without the slider, where
    // the message returns 0. OnInitDialog shows a level other than 1 and 3 as 2, so a given level
    // of 0 reads back as 2 and then counts as a change.
    const auto position =
        static_cast<int>(::SendMessageW(GetDlgItem(kHeuristicLevel), TBM_GETPOS, 0, 0));
    if (position >= 1 && position <= 3) level_ = position;
}

LRESULT CEditTaskPage::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartPropertyPage::OnInitDialog(message, wparam, lparam, handled);
    // Filling the edits below can raise the notifications that OnTextChanged answers with
    // SetDirty(true); the guard is therefore made before the first ToControls and lasts to the end
    // of the method.
    ModifiedStateGuard keep(*this);
    ToControls();
    if (!nameEditable_) {
        // A rich edit keeps its normal background when made read-only, unlike a plain edit, so the
        // description gets the dialog's face colour by hand.
        const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
        ::SendMessageW(GetDlgItem(kNameEdit), EM_SETREADONLY, TRUE, 0);
        ::SendMessageW(GetDlgItem(kDescriptionEdit), EM_SETREADONLY, TRUE, 0);
        ::SendMessageW(GetDlgItem(kDescriptionEdit), EM_SETBKGNDCOLOR, 0, face);
    }
    // The locks have to be final before the controls are set up further down, and they matter
    // again on saving, where ApplyExistingTask passes them to WriteOwnValue. A group task sets all
    // three over what the constructor was given.
    if (groupTask_) {
        trustedZoneLocked_ = true;
        heuristicLocked_ = true;
        backgroundLocked_ = true;
    }
    // For this task type the scan controls listed here are hidden, and ApplyExistingTask returns
    // after the name and description, before it touches any settings.
    if (taskType_ == kIntegrityCheckTask) {
        for (const int id : {kBackgroundCheck, kCriticalAreasCheck, kLinkCheck, kHeuristicCheck,
                             kHeuristicLevel, kLevelNames[0], kLevelNames[1], kLevelNames[2]}) {
            ::ShowWindow(GetDlgItem(id), SW_HIDE);
        }
    } else {
        EnableControl(kCriticalAreasCheck, false);
        if (taskType_ == kQuarantineScanTask) {
            trustedZoneLocked_ = true;
            heuristicLocked_ = true;
        }
    }
    if (newTask_) ::SetWindowTextW(GetParent(), LoadText(kAddTaskTitle).c_str());
    ::SendMessageW(GetDlgItem(kNameEdit), EM_LIMITTEXT, kMaxName, 0);
    if (newTask_) ::SetFocus(GetDlgItem(kNameEdit));
    ::SendMessageW(GetDlgItem(kDescriptionEdit), EM_SETEVENTMASK, 0, ENM_CHANGE);
    ::SendMessageW(GetDlgItem(kHeuristicLevel), TBM_SETRANGE, FALSE, MAKELONG(1, 3));
    ::SendMessageW(GetDlgItem(kHeuristicLevel), TBM_SETPOS, TRUE,
                   level_ == 1 || level_ == 3 ? level_ : 2);
    if (const HWND box = GetDlgItem(kLinkCheck)) {
        linkCheck_.SubclassWindow(box);
        linkCheck_.SetText(LoadText(kTrustedZoneText));
        linkCheck_.Enable(!trustedZoneLocked_);
    }
    // Filled a second time because linkCheck_ has taken over the link box just now, and its state
    // is set by a message of its own, WM_HYPER_CHECK_SET.
    ToControls();
    for (const int id :
         {kHeuristicCheck, kHeuristicLevel, kLevelNames[0], kLevelNames[1], kLevelNames[2]}) {
        SetPolicyLock(id, heuristicLocked_);
    }
    SetPolicyLock(kBackgroundCheck, backgroundLocked_);
    // Has to follow the locks: FollowHeuristic leaves the slider alone when the heuristic box is
    // disabled, so a checked box that a lock has disabled does not enable the slider again.
    FollowHeuristic();
    // Returning 0 tells the dialog manager not to set the focus itself, which keeps it on the name
    // edit of a new task.
    return 0;
}

void CEditTaskPage::FollowHeuristic() {
    const HWND box = GetDlgItem(kHeuristicCheck);
    if (box == nullptr || !::IsWindowEnabled(box)) return;
    const bool checked = ::SendMessageW(box, BM_GETCHECK, 0, 0) == BST_CHECKED;
    heuristic_ = checked ? 1 : 0;
    EnableControl(kHeuristicLevel, checked);
}

LRESULT CEditTaskPage::OnTextChanged(WORD, WORD, HWND, BOOL&) {
    ::EnableWindow(::GetDlgItem(GetParent(), IDOK), TRUE);
    SetDirty(true);
    return 0;
}

LRESULT CEditTaskPage::OnDrawItem(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    const auto* item = reinterpret_cast<const DRAWITEMSTRUCT*>(lparam);
    if (item == nullptr) return 0;
    if (wparam == kLinkCheck) return linkCheck_.DrawItem(item);
    handled = FALSE;
    return 0;
}

LRESULT CEditTaskPage::OnCheckClicked(WORD, WORD id, HWND, BOOL&) {
    SetDirty(true);
    // An owner-drawn button keeps no check state of its own, so the click has to flip it here.
    if (id == kLinkCheck) linkCheck_.Toggle();
    return 0;
}

LRESULT CEditTaskPage::OnHeuristicClicked(WORD, WORD, HWND control, BOOL&) {
    if (control != nullptr) SetDirty(true);
    FollowHeuristic();
    return 0;
}

LRESULT CEditTaskPage::OnHScroll(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    if (reinterpret_cast<HWND>(lparam) != GetDlgItem(kHeuristicLevel)) {
        handled = FALSE;
        return 0;
    }
    SetDirty(true);
    return 0;
}

LRESULT CEditTaskPage::OnLink(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // The 1 is the number of the link in kTrustedZoneText, its h=1 part. The request is posted, so
    // this handler does not wait for the notify window to act on it.
    if (wparam != 1 || !connection() || connection()->GetImpl() == nullptr) return 0;
    ::PostMessageW(connection()->GetImpl()->GetNotifyWindow(), WM_SNAPIN_NODE_PROPERTIES,
                   kTrustedZoneKind, 0);
    return 0;
}

// Brings the controls into the members and tests them when the page is left; true lets it go,
// false keeps it. The apply methods take name_ and description_ as they stand after this, cut and
// trimmed.
bool CEditTaskPage::OnKillActive() {
    if (m_hWnd == nullptr) return true;
    FromControls();
    // Trailing blanks are dropped after the cut, so a blank that the cut leaves at the end goes
    // too, and a name of blanks alone becomes empty and is refused below.
    if (name_.size() > kMaxName) name_.resize(kMaxName - 1);
    while (!name_.empty() && name_.back() == L' ') name_.pop_back();
    if (description_.size() > kMaxDescription) description_.resize(kMaxDescription - 1);
    const auto refuse = [this](const std::wstring& text) {
        ::SetFocus(GetDlgItem(kNameEdit));
        detail::ShowPageError(m_hWnd, text);
        return false;
    };
    if (name_.empty()) return refuse(LoadText(kNoNameText));
    if (name_.find_first_of(kForbidden) != std::wstring::npos) {
        return refuse(LoadText(kBadCharactersText));
    }
    // An existing task is not looked up, since its own unchanged name would be found and refused.
    if (newTask_ && connection()) {
        TaskListEntry found;
        if (connection()->GetTaskListCache().FindTaskByName(name_.c_str(), 2, &found)) {
            return refuse(LoadText(kTaskExistsText));
        }
    }
    return true;
}

bool CEditTaskPage::Unchanged() const {
    return background_ == initialBackground_ && trustedZone_ == initialTrustedZone_ &&
           heuristic_ == initialHeuristic_ && cloud_ == initialCloud_ && level_ == initialLevel_;
}

bool CEditTaskPage::ApplySettings() {
    // Both methods use GetImpl() without testing it again, so this check is what they rely on.
    if (!connection() || connection()->GetImpl() == nullptr) return false;
    return newTask_ ? ApplyNewTask() : ApplyExistingTask();
}

bool CEditTaskPage::ApplyNewTask() {
    if (name_ == savedName_ && description_ == savedDescription_ && Unchanged()) return true;
    Settings::OdsSettings record;
    auto area = boost::make_shared<Settings::OdsSettings::ScanArea>();
    area->AreaType = 1;
    record.ScanScope.value.push_back(area);
    record.UseLowPriorityProcess.value = background_ != 0;
    record.UseTrustedZoneSettings.value = trustedZone_ != 0;
    record.UseHeuristicAnalyzer.value = heuristic_ != 0;
    record.UseNubis.value = cloud_ != 0;
    record.HeuristicAnalyzerLevel.value = level_;
    platform::unique_variant blob;
    if (!WriteSettings(record, blob.put())) return false;
    // The wait dialog is given the name and description but no settings; those reach the creation
    // through the cache and must be there before the dialog runs.
    connection()->GetImpl()->GetServiceStateCache().SetPendingTaskSettings(*blob.get(), S_OK);
    {
        CWaitDlg wait(connection().Connector().get(), kWaitCreateTask, kScanTask, GUID_NULL, 0,
                      std::wstring());
        wait.Assign(name_.c_str(), description_.c_str(), 2, 0, false, false, 0, 0);
        wait.DoModal(::GetActiveWindow());
    }
    // The outcome is asked of the parent window. The cast to 32 bits gives a failure code such as
    // 0x80004005 its negative sign even when the message result carries it as a positive 64-bit
    // number. On failure the saved texts stay old, so a changed name still counts as changed on a
    // retry.
    const auto created =
        static_cast<HRESULT>(::SendMessageW(GetParent(), WM_ADD_TASK_CREATED, kScanTask, 0));
    if (created < 0) return false;
    savedName_ = name_;
    savedDescription_ = description_;
    return true;
}

void CEditTaskPage::ShowFailure(UINT text, HRESULT hr) const {
    CBLConnectorImpl* impl = connection()->GetImpl();
    detail::ShowPageError(
        ::GetActiveWindow(),
        LoadText(text) + L" (" +
            GetErrorMessage(hr, impl != nullptr ? impl->GetNotifyWindow() : nullptr,
                            std::wstring()) +
            L")");
}

bool CEditTaskPage::ApplyExistingTask() {
    CBLConnectorImpl& impl = *connection()->GetImpl();
    // Name and description go by their own call, apart from the settings, and the saved copies
    // follow at once so that the next apply does not send the same texts again.
    if (name_ != savedName_ || description_ != savedDescription_) {
        connection().Connector()->UpdateTaskInfo(taskId_, name_.c_str(), description_.c_str(),
                                                 impl.GetNotifyWindow());
        savedName_ = name_;
        savedDescription_ = description_;
    }
    if (taskType_ == kIntegrityCheckTask || Unchanged()) return true;
    initialBackground_ = background_;
    initialTrustedZone_ = trustedZone_;
    initialHeuristic_ = heuristic_;
    initialCloud_ = cloud_;
    initialLevel_ = level_;
    CTaskListCache& list = impl.GetTaskListCache();
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    CacheDataState state = list.GetTaskSettings(taskId_, GUID_NULL, &hr, blob.get());
    // Nothing usable is in the cache: the wait dialog is run to load the settings, and the cache
    // is asked again for state, error and bytes.
    if (!IsCachedDataAvailable(state)) {
        {
            CWaitDlg wait(connection().Connector().get(), kWaitLoadSettings, taskType_, taskId_, 0,
                          std::wstring());
            wait.DoModal(::GetActiveWindow());
        }
        blob.reset();
        state = list.GetTaskSettings(taskId_, GUID_NULL, &hr, blob.get());
    }
    if (state == LoadFailed) {
        ShowFailure(kLoadFailedText, hr);
        return false;
    }
    platform::unique_variant changed;
    // A field the policy locks on this page keeps the cached record's value, lock and all.
    const auto change = [&](auto& record, bool replaceBackground) {
        // The cached record is unpacked whole and packed again whole, so settings this page does
        // not show go back as they came.
        if (!ReadSettings(*blob.get(), record)) {
            detail::ShowPageError(::GetActiveWindow(), LoadText(kUnpackFailedText));
            return false;
        }
        // Replaces the whole lockable field, not just its value, and does not look at
        // backgroundLocked_.
        if (replaceBackground) {
            record.UseLowPriorityProcess = Settings::Lockable<bool>(background_ != 0);
        } else {
            WriteOwnValue(record.UseLowPriorityProcess, backgroundLocked_, background_ != 0);
        }
        WriteOwnValue(record.UseTrustedZoneSettings, trustedZoneLocked_, trustedZone_ != 0);
        WriteOwnValue(record.UseHeuristicAnalyzer, heuristicLocked_, heuristic_ != 0);
        WriteOwnValue(record.HeuristicAnalyzerLevel, heuristicLocked_, level_);
        record.UseNubis.value = cloud_ != 0;
        if (!WriteSettings(record, changed.put())) {
            detail::ShowPageError(::GetActiveWindow(), LoadText(kPackFailedText));
            return false;
        }
        return true;
    };
    // The record type has to fit the task's bytes; a type other than these two sends the loaded
    // settings back unchanged.
    if (taskType_ == kScanTask) {
        Settings::OdsSettings record;
        if (!change(record, false)) return false;
    } else if (taskType_ == kQuarantineScanTask) {
        Settings::ScanQuarantineSettings record;
        if (!change(record, true)) return false;
    } else if (FAILED(VariantCopy(changed.put(), blob.get()))) {
        return false;
    }
    // Stored as Modified before the wait dialog runs, as the dialog is given the task's id and not
    // the bytes.
    list.SetTaskSettings(taskId_, GUID_NULL, Modified, S_OK, changed.get());
    {
        CWaitDlg wait(connection().Connector().get(), kWaitSaveSettings, taskType_, taskId_, 0,
                      std::wstring());
        wait.DoModal(::GetActiveWindow());
    }
    // No bytes are asked for, just the state the save left and its error in hr.
    if (list.GetTaskSettings(taskId_, GUID_NULL, &hr, nullptr) == SaveFailed) {
        ShowFailure(kSaveFailedText, hr);
        return false;
    }
    return true;
}

}  // namespace Orvex
