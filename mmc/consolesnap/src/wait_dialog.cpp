// The wait dialog.
#include "wait_dialog.h"

#include "basalt/opl/variant_rows.h"
#include "consolesnap/module.h"
#include "logging/log_manager.h"
#include "logging/logger.h"
#include "logging/priority.h"

#include "com/bstr_text.h"
#include "com/safearray.h"
#include "com/variant.h"
#include "kernel/last_error.h"
#include "user/dialog.h"
#include "user/geometry.h"
#include "user/message.h"
#include "user/timer.h"

#include <algorithm>
#include <cwchar>
#include <utility>

namespace Orvex {

namespace {

// The service does not run yet: the interface error of code 30.
constexpr HRESULT kServiceNotRunning = static_cast<HRESULT>(0x8004001E);
// The operation codes written into a slot beside its result and value. OnObjectsRestored reads the
// code back and goes on only when it is the restore's.
constexpr int kDeleteOperation = 4;
constexpr int kRestoreOperation = 5;

// The string ids that LoadText turns into the dialog's caption and message for one kind of
// command.
struct KindTexts {
    int kind;
    UINT caption;
    UINT message;
};

// QueueCommand looks a kind up here first, so a new kind needs a row as well as a case in its
// switch; without the row the dialog ends as cancelled and queues nothing. Kind 2 has no row
// because a dialog does not start with it: OnCommandDone turns kind 25 into it.
constexpr KindTexts kTexts[] = {
    {0, 177, 179},  {1, 178, 180},  {3, 177, 179},  {4, 178, 180},  {5, 225, 226},  {6, 229, 230},
    {7, 328, 233},  {8, 238, 239},  {9, 177, 179},  {10, 178, 180}, {11, 177, 179}, {12, 178, 180},
    {13, 229, 230}, {14, 229, 230}, {15, 229, 230}, {16, 328, 233}, {17, 328, 334}, {18, 336, 337},
    {19, 238, 239}, {20, 178, 180}, {21, 177, 179}, {22, 178, 180}, {23, 177, 179}, {24, 177, 179},
    {25, 449, 450}, {26, 451, 452}, {27, 229, 230}, {28, 229, 230}, {29, 458, 459}, {30, 177, 179},
    {31, 470, 471}, {35, 229, 230}, {36, 178, 180}, {37, 177, 179}, {38, 177, 179},
};

// The ids of a slot's VARIANT: one row id, or an array of them.
std::vector<long long> IdsOf(const VARIANT& value) {
    long long single = 0;
    if (basalt::opl::VariantToRowId(value, single)) return {single};
    std::vector<long long> ids;
    // A value that is neither form gives an empty list, which StartDelete and StartRestore take as
    // nothing to do.
    if (!basalt::opl::VariantToRowIds(value, ids)) ids.clear();
    return ids;
}

}  // namespace

// Packs the ids from first up to but not including last into an array of VARIANTs. Equal pointers
// give an empty array; a null out or a reversed range gives false. On success the array belongs to
// out, and on failure out is not touched.
bool MakeIdVariantArray(const long long* first, const long long* last, VARIANT* out) {
    if (out == nullptr || last < first) return false;
    const long long* ids = first;
    const auto count = static_cast<std::size_t>(last - first);
    SAFEARRAY* array = SafeArrayCreateVector(VT_VARIANT, 0, static_cast<ULONG>(count));
    if (array == nullptr) return false;
    for (std::size_t i = 0; i < count; ++i) {
        VARIANT element;
        VariantInit(&element);
        basalt::opl::RowIdToVariant(ids[i], &element);
        LONG at = static_cast<LONG>(i);
        if (FAILED(SafeArrayPutElement(array, &at, &element))) {
            // The half-filled array has not been handed to out yet, so it has to be destroyed
            // here.
            static_cast<void>(SafeArrayDestroy(array));
            return false;
        }
    }
    // Overwrites out without releasing its old content, so the caller must pass one that owns
    // nothing.
    VariantInit(out);
    out->vt = VT_ARRAY | VT_VARIANT;
    out->parray = array;
    return true;
}

// The IDispatch part is a stub: it offers no type information, and the methods below refuse name
// lookup and late-bound calls, so the sink can be called only through its vtable.
HRESULT CProgressSinkBase::GetTypeInfoCount(UINT* count) noexcept {
    if (count == nullptr) return E_POINTER;
    *count = 0;
    return S_OK;
}

HRESULT CProgressSinkBase::GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept {
    // The out pointer is cleared even though the call fails, so the caller does not release a
    // stray value.
    if (info != nullptr) *info = nullptr;
    return E_NOTIMPL;
}

HRESULT CProgressSinkBase::GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept {
    return E_NOTIMPL;
}

HRESULT CProgressSinkBase::Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                                  UINT*) noexcept {
    return E_NOTIMPL;
}

// The three numbers go unused; the call only hands back the state set by Cancel. A cancel can
// therefore be noticed at the next step at the earliest.
HRESULT CWaitProgressImpl::Step(LONG, LONG, LONG, VARIANT_BOOL* cancel) noexcept {
    if (cancel == nullptr) return E_POINTER;
    *cancel = cancel_.load();
    return S_OK;
}

// The form for commands on a task, a type or a section. storage_ stays 0 here, so the kinds that
// pass it on (5, 6, 7, 8, 19 and 29) would act on storage 0.
CWaitDlg::CWaitDlg(CBLConnector* connector, int kind, int taskType, const GUID& taskId, int section,
                   const std::wstring& text)
    : connector_(connector),
      kind_(kind),
      taskType_(taskType),
      taskId_(taskId),
      section_(section),
      storage_(0) {
    primary_ = text;
}

// The form for commands on a storage; the task id, type and section stay null or 0.
CWaitDlg::CWaitDlg(CBLConnector* connector, int kind, int storage, const std::wstring& text)
    : connector_(connector),
      kind_(kind),
      taskType_(0),
      taskId_(GUID_NULL),
      section_(0),
      storage_(storage) {
    primary_ = text;
}

CWaitDlg::~CWaitDlg() { std::fill(password_.begin(), password_.end(), BYTE{0}); }

INT_PTR CWaitDlg::DoModal(HWND parent) {
    const INT_PTR result = CDialogImpl<CWaitDlg>::DoModal(parent);
    // With -1 the dialog was not made and OnInitDialog queued no command, so the caller finds no
    // new result in the cache.
    if (result == -1 && logging::log_manager::enabled_.load() != 0) {
        // Read before the logger calls, which may change the thread's last error.
        const DWORD error = GetLastError();
        logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
        if (gui.enabled(logging::priority::error)) {
            gui.stream(logging::priority::error)
                << "the wait dialog of kind " << kind_ << " cannot be made (error " << error
                << "); its command did not run";
        }
    }
    return result;
}

// Null texts become empty ones. In a restore, firstValue_ goes to the call of kind 8, secondValue_
// into the slot as the answer to a conflict, firstFlag_ has each restored object deleted,
// secondFlag_ keeps the answer for the later objects, and position_ and total_ feed the progress
// text.
void TaskEditContext::Assign(const wchar_t* primary, const wchar_t* secondary, int firstValue,
                             int secondValue, bool firstFlag, bool secondFlag, int position,
                             int total) {
    primary_ = primary != nullptr ? primary : L"";
    secondary_ = secondary != nullptr ? secondary : L"";
    firstValue_ = firstValue;
    secondValue_ = secondValue;
    firstFlag_ = firstFlag;
    secondFlag_ = secondFlag;
    position_ = position;
    total_ = total;
}

// Used only after a start of the product (kind 25), when OnTimer connects again with these values.
// The password comes in protected form and is handed to Connect wrapped as such.
void CWaitDlg::SetConnectParameters(bool useCredentials, const std::wstring& userName,
                                    std::vector<BYTE> protectedPassword) {
    useCredentials_ = useCredentials;
    userName_ = userName;
    std::fill(password_.begin(), password_.end(), BYTE{0});
    password_ = std::move(protectedPassword);
}

void CWaitDlg::Finish(INT_PTR result) {
    // A reply or a cancel may still arrive after the end; the flag makes the first result the one
    // that counts, and the handlers test it before they queue more work.
    if (ended_) return;
    ended_ = true;
    ::KillTimer(m_hWnd, kShowTimer);
    ::KillTimer(m_hWnd, kConnectTimer);
    EndDialog(static_cast<int>(result));
}

// The slot works in both directions: the dialog puts the operation and ids there before it calls
// the connector, and the reply handlers read the outcome from the same place. So it has to be
// filled before the command is queued. Kind 16 uses the report slot of its type, the others the
// storage slot.
void CWaitDlg::SetSlot(int operation, int result, const VARIANT& value) {
    CServiceStateCache& cache = connector_->GetImpl()->GetServiceStateCache();
    if (kind_ == 16) {
        cache.SetReportSlot(taskType_, operation, result, value);
    } else {
        cache.SetStorageSlot(storage_, operation, result, value);
    }
}

void CWaitDlg::GetSlot(int* operation, int* result, VARIANT* value) {
    CServiceStateCache& cache = connector_->GetImpl()->GetServiceStateCache();
    if (kind_ == 16) {
        cache.GetReportSlot(taskType_, operation, result, value, nullptr);
    } else {
        cache.GetStorageSlot(storage_, operation, result, value, nullptr);
    }
}

void CWaitDlg::ShowProgressText(UINT textId, int position, int count) {
    const std::wstring format = LoadText(textId);
    // The 64 spare characters hold the two numbers, at most 11 characters each. The loaded text
    // must take two ints, the position first and then the count.
    std::vector<wchar_t> text(format.size() + 64, L'\0');
    std::swprintf(text.data(), text.size(), format.c_str(), position, count);
    SetDlgItemText(kTextId, text.data());
}

LRESULT CWaitDlg::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    clock_.SubclassWindow(GetDlgItem(kClockId));
    clock_.Start(221, 0, 0xFFFFFF, 2, 1, 0x0000FF, 1, 7);
    ::SetWindowPos(m_hWnd, nullptr, -200, -200, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
    std::wstring caption;
    std::wstring message;
    bool showCancel = false;
    if (connector_ == nullptr || connector_->GetImpl() == nullptr ||
        !QueueCommand(caption, message, showCancel)) {
        Finish(IDCANCEL);
        return 0;
    }
    // QueueCommand can return true with the dialog already ended, as with an empty id list. Finish
    // has stopped the timers by then, so none may be started after it.
    if (ended_) return 0;
    ::ShowWindow(GetDlgItem(IDCANCEL), showCancel ? SW_SHOW : SW_HIDE);
    if (!caption.empty()) SetWindowText(caption.c_str());
    if (!message.empty()) SetDlgItemText(kTextId, message.c_str());
    ::SetTimer(m_hWnd, kShowTimer, kShowDelay, nullptr);
    return 0;
}

// Hands the command of kind_ to the connector with this window as the one to be told. False means
// only that the kind is unknown; a run that ended while being started returns true and shows in
// ended_.
bool CWaitDlg::QueueCommand(std::wstring& caption, std::wstring& message, bool& showCancel) {
    const auto* texts = std::find_if(std::begin(kTexts), std::end(kTexts),
                                     [this](const KindTexts& t) { return t.kind == kind_; });
    if (texts == std::end(kTexts)) return false;
    caption = LoadText(texts->caption);
    message = LoadText(texts->message);
    const HWND self = m_hWnd;
    CBLConnector& c = *connector_;
    switch (kind_) {
        case 0:
            c.GetTaskSettings(taskId_, taskType_, self);
            break;
        case 1:
            c.SetTaskSettings(taskId_, taskType_, self);
            break;
        case 3:
            c.GetAppSettings(self, section_);
            break;
        case 4:
            c.SetAppSettings(self, section_);
            break;
        case 5:
            c.OpenStorage(self, storage_, primary_.c_str());
            break;
        case 6:
            c.GetStorageData(self, storage_);
            break;
        case 7:
        case 16:
            showCancel = true;
            // ShowProgressText has its own text for these kinds; a message left here would make
            // OnInitDialog put the unformatted one over it. The restore kinds below do the same.
            message.clear();
            return StartDelete();
        case 8:
        case 19:
            message.clear();
            if (!StartRestore()) return true;
            // Kind 19 can be cancelled within one object through its progress sink. Kind 8 stops
            // only between objects, so its button needs at least two.
            showCancel = kind_ == 19 || objectIds_.size() > 1;
            return true;
        case 9:
            c.GetTaskSchedule(taskId_, self);
            break;
        case 10:
            c.SetTaskSchedule(taskId_, self);
            break;
        case 11:
            c.GetTaskRunAs(taskId_, self, GUID_NULL);
            break;
        case 12:
            c.SetTaskRunAs(taskId_, self);
            break;
        case 13:
            c.LoadObjectData(self, taskType_, primary_.c_str(), taskId_);
            break;
        case 14:
            c.GetReportData(self, taskType_);
            break;
        case 15:
            c.GetReportRecords(self, nullptr, taskType_, reportFirst_, reportCount_);
            break;
        case 17:
            c.ClearReports(self, taskType_, primary_.c_str());
            break;
        case 18:
            message += primary_;
            c.AddToQuarantine(self, primary_.c_str());
            break;
        case 20:
            c.SetTypedData(self, taskType_);
            break;
        case 21:
            c.GetParamsA(self);
            break;
        case 22:
            c.SetParamsA(self);
            break;
        case 23:
            c.GetNewTaskDefaults(self);
            break;
        case 24:
            c.GetParamsB(self);
            break;
        case 25:
            c.StartProduct(self);
            break;
        case 26:
            c.StopProduct(self);
            break;
        case 27:
            c.GetTaskStatistics(taskId_, GUID_NULL, taskType_, self);
            break;
        case 28:
            c.GetAppStatistics(self, section_);
            break;
        case 29:
            c.ClearStorage(self, storage_);
            break;
        case 30:
            c.GetTypedData(self, taskType_);
            break;
        case 31:
            c.DeleteObjects(self, taskType_, primary_.c_str());
            break;
        case 35:
            c.GetProductInfo(self);
            break;
        case 36:
            c.CreateTask(taskType_, primary_.c_str(), secondary_.c_str(), self);
            break;
        case 37:
            c.GetTaskSettingsFromReport(taskId_, self);
            break;
        // The same call as kind 11 with the ids the other way round: the first one is null and
        // taskId_ goes last.
        case 38:
            c.GetTaskRunAs(GUID_NULL, self, taskId_);
            break;
        default:
            return false;
    }
    return true;
}

bool CWaitDlg::StartDelete() {
    position_ = 0;
    platform::unique_variant slot;
    GetSlot(nullptr, nullptr, slot.put());
    // The caller leaves the ids in the slot. They are copied out first, because each batch then
    // overwrites the slot with its own ids.
    objectIds_ = IdsOf(*slot.get());
    if (objectIds_.empty()) {
        Finish(IDCANCEL);
        return true;
    }
    if (!QueueDeleteBatch()) {
        const platform::unique_variant empty;
        // Leaves a failure in the slot, which would otherwise still hold what the caller put
        // there.
        SetSlot(kDeleteOperation, E_FAIL, *empty.get());
        Finish(IDCANCEL);
    }
    return true;
}

// Sends the ids from position_ on, at most kDeleteBatch of them. If that were 100, 250 ids would
// go as 100, 100 and 50, with the text showing 1, 101 and 201 of 250. position_ must be below the
// count.
bool CWaitDlg::QueueDeleteBatch() {
    const auto count = static_cast<int>(objectIds_.size());
    const int batch = std::min(kDeleteBatch, count - position_);
    platform::unique_variant array;
    if (!MakeIdVariantArray(objectIds_.data() + position_, objectIds_.data() + position_ + batch,
                            array.put())) {
        return false;
    }
    SetSlot(kDeleteOperation, S_OK, *array.get());
    ShowProgressText(233, position_ + 1, count);
    if (kind_ == 16) {
        connector_->DeleteReportRecords(m_hWnd, taskType_);
    } else {
        connector_->DeleteStorageObjects(m_hWnd, storage_);
    }
    return true;
}

LRESULT CWaitDlg::OnObjectsDeleted(UINT, WPARAM, LPARAM, BOOL&) {
    if (ended_) return 0;
    // In a restore this is the second half of a step: the object just restored has now been
    // deleted, and only here does the run move on to the next one.
    if (IsRestoreKind()) {
        int result = S_OK;
        GetSlot(nullptr, &result, nullptr);
        if (cancelled_ || FAILED(result)) {
            Finish(IDCANCEL);
            return 0;
        }
        ++position_;
        ++index_;
        if (index_ >= static_cast<int>(objectIds_.size())) {
            Finish(IDOK);
            return 0;
        }
        ShowProgressText(239, position_ + 1, total_);
        QueueRestoreStep();
        return 0;
    }
    if (!IsDeleteKind()) return 0;
    // A cancel works between batches: the batch already sent has run, and no other is queued.
    if (cancelled_) {
        Finish(IDCANCEL);
        return 0;
    }
    // A failed batch ends the run where it failed, its result left in the slot for the caller.
    int result = S_OK;
    GetSlot(nullptr, &result, nullptr);
    if (FAILED(result)) {
        Finish(IDOK);
        return 0;
    }
    // Adds a full batch even after a short last one, so position_ can pass the count (300 for 250
    // ids in batches of 100); hence the test with >=.
    position_ += kDeleteBatch;
    if (position_ >= static_cast<int>(objectIds_.size())) {
        Finish(IDOK);
        return 0;
    }
    if (!QueueDeleteBatch()) {
        const platform::unique_variant empty;
        SetSlot(kDeleteOperation, E_FAIL, *empty.get());
        Finish(IDOK);
    }
    return 0;
}

bool CWaitDlg::StartRestore() {
    platform::unique_variant slot;
    GetSlot(nullptr, nullptr, slot.put());
    objectIds_ = IdsOf(*slot.get());
    if (objectIds_.empty()) {
        const platform::unique_variant empty;
        SetSlot(kRestoreOperation, E_FAIL, *empty.get());
        Finish(IDCANCEL);
        return false;
    }
    // index_ counts this dialog's own ids and starts at 0, while position_ goes on from the value
    // it was given. With position_ 3 and total_ 10 the first text shows 4 of 10, so one count can
    // span several dialogs.
    index_ = 0;
    ShowProgressText(239, position_ + 1, total_);
    QueueRestoreStep();
    return true;
}

void CWaitDlg::QueueRestoreStep() {
    platform::unique_variant id;
    basalt::opl::RowIdToVariant(objectIds_[static_cast<std::size_t>(index_)], id.put());
    // Here the result field carries the answer to a conflict, not an outcome; the reply handlers
    // later read the outcome from the same field.
    SetSlot(kRestoreOperation, secondValue_, *id.get());
    // Each later conflict is decided anew unless the answer was given for all.
    if (!secondFlag_) secondValue_ = 0;
    // Kind 8 restores through the storage; kind 19 writes to a file and passes a progress sink,
    // made at the first step and kept for the whole run so that OnCancel can reach it.
    if (kind_ == 8) {
        connector_->RestoreStorageObjects(m_hWnd, storage_, primary_.c_str(), firstValue_);
        return;
    }
    if (!progress_) progress_ = platform::MakeRefCounted<CWaitProgressImpl>();
    connector_->RestoreStorageObjectToFile(m_hWnd, storage_, primary_.c_str(), secondary_.c_str(),
                                           progress_.get());
}

LRESULT CWaitDlg::OnObjectsRestored(UINT, WPARAM, LPARAM, BOOL&) {
    if (ended_ || !IsRestoreKind()) return 0;
    int operation = 0;
    int result = S_OK;
    platform::unique_variant value;
    GetSlot(&operation, &result, value.put());
    // Kept apart from the slot, because the cancel branch below replaces the slot's value with a
    // flag.
    if (operation == kRestoreOperation) {
        lastReplyResult_ = static_cast<HRESULT>(result);
        lastReplyText_.clear();
        if (value.get()->vt == VT_BSTR) {
            lastReplyText_.assign(platform::BstrView(value.get()->bstrVal));
        }
    }
    if (cancelled_) {
        // The object was finished although a cancel came, so it counts. With three ids, a cancel
        // during the last makes index_ 3 and the result stays S_OK; during the second, index_ is 2
        // and the result becomes cancelled. With firstFlag_ it is always cancelled, as the delete
        // that was due is not sent.
        if (result == S_OK) {
            ++position_;
            ++index_;
            if (firstFlag_ || index_ < static_cast<int>(objectIds_.size())) {
                result = static_cast<int>(Vault::kRestoreCancelled);
            }
        }
        platform::unique_variant flag;
        // The true value marks the run as cancelled for the caller, even where the result is S_OK.
        flag.get()->vt = VT_BOOL;
        flag.get()->boolVal = VARIANT_TRUE;
        SetSlot(operation, result, *flag.get());
        Finish(IDCANCEL);
        return 0;
    }
    // S_FALSE is a success code that FAILED lets through, so it is tested by itself. The slot is
    // left as the reply set it.
    if (operation != kRestoreOperation || FAILED(result) || result == S_FALSE) {
        Finish(IDCANCEL);
        return 0;
    }
    // The counters stay as they are, because OnObjectsDeleted advances them once this delete is
    // answered; moving them here too would skip an object.
    if (firstFlag_) {
        platform::unique_variant id;
        basalt::opl::RowIdToVariant(objectIds_[static_cast<std::size_t>(index_)], id.put());
        SetSlot(kDeleteOperation, S_OK, *id.get());
        connector_->DeleteStorageObjects(m_hWnd, storage_);
        return 0;
    }
    ++position_;
    ++index_;
    if (index_ >= static_cast<int>(objectIds_.size())) {
        Finish(IDOK);
        return 0;
    }
    ShowProgressText(239, position_ + 1, total_);
    QueueRestoreStep();
    return 0;
}

LRESULT CWaitDlg::OnCommandDone(UINT, WPARAM, LPARAM, BOOL&) {
    if (ended_) return 0;
    // These kinds take several commands and are driven by their own handlers; ending here would
    // cut them short.
    if (IsRestoreKind() || IsDeleteKind()) return 0;
    if (kind_ == 25) {
        // A started product may not take connections yet, so the dialog stays open as kind 2 and
        // tries to connect on a timer until OnConnectDone ends it. A failed start ends it at once.
        if (SUCCEEDED(connector_->GetImpl()->GetProductCommandResult())) {
            kind_ = 2;
            ::ShowWindow(GetDlgItem(IDCANCEL), SW_SHOW);
            SetDlgItemText(kTextId, LoadText(140).c_str());
            connectQueued_ = false;
            ::SetTimer(m_hWnd, kConnectTimer, kConnectPeriod, nullptr);
            return 0;
        }
        Finish(IDOK);
        return 0;
    }
    if (kind_ == 36) {
        ::PostMessageW(connector_->GetImpl()->GetNotifyWindow(), WM_BL_TASK_CREATED, 0, 0);
    }
    // IDOK says that the command was answered, not that it succeeded; its result is not looked at
    // here.
    Finish(IDOK);
    return 0;
}

LRESULT CWaitDlg::OnTimer(UINT, WPARAM wparam, LPARAM, BOOL&) {
    // A command answered within kShowDelay is not seen by the user: Finish stops this timer while
    // the dialog still lies at -200, -200. Otherwise centring brings it onto the screen.
    if (wparam == kShowTimer) {
        ::KillTimer(m_hWnd, kShowTimer);
        if (ended_) return 0;
        ::ShowWindow(m_hWnd, SW_SHOW);
        CenterWindow(GetDesktopWindow());
        return 0;
    }
    // One connect at a time: ticks that come while one is under way do nothing until OnConnectDone
    // clears connectQueued_.
    if (wparam == kConnectTimer && kind_ == 2 && !connectQueued_ && !ended_) {
        connectQueued_ = true;
        CBLConnectorImpl* impl = connector_->GetImpl();
        connector_->Connect(impl->IsLocal(), impl->GetComputerName(), useCredentials_, userName_,
                            ProtectedPassword(password_), m_hWnd);
    }
    return 0;
}

LRESULT CWaitDlg::OnConnectDone(UINT, WPARAM, LPARAM, BOOL&) {
    if (ended_ || kind_ != 2) return 0;
    // Catches a cancel made while the kind was still 25, when OnCancel could only set the flag.
    if (cancelled_) {
        Finish(IDCANCEL);
        return 0;
    }
    const HRESULT hr = connector_->GetImpl()->GetConnectResult(nullptr);
    // Only this result is tried again, at the next tick. Success and every other error end the
    // dialog with IDOK.
    if (hr == kServiceNotRunning) {
        connectQueued_ = false;
        return 0;
    }
    Finish(IDOK);
    return 0;
}

LRESULT CWaitDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    // Waiting for a connection can end at once. For the other kinds a command is under way that
    // will still answer to this window, so the cancel is only noted and the reply handlers act on
    // it.
    if (kind_ == 2) {
        Finish(IDCANCEL);
        return 0;
    }
    cancelled_ = true;
    if (kind_ == 19 && progress_) progress_->Cancel();
    return 0;
}

// Passes the message on unchanged to the notify window and does not end the dialog, which goes on
// waiting for its command's own reply.
LRESULT CWaitDlg::OnTaskOperationFailed(UINT message, WPARAM wparam, LPARAM lparam, BOOL&) {
    if (connector_ != nullptr && connector_->GetImpl() != nullptr) {
        ::PostMessageW(connector_->GetImpl()->GetNotifyWindow(), message, wparam, lparam);
    }
    return 0;
}

}  // namespace Orvex
