// The modal wait dialog through which the UI runs a command of the service connector: it queues
// the command with itself as reply window, shows an animated clock and a text once 800 ms have
// passed, and ends on the reply. Deleting and restoring stored objects run in steps that the
// dialog drives itself, with a progress text and a Cancel button.
#pragma once

#include "animated_clock.h"

#include "atl/window.h"
#include "blgate/object_servers.h"
#include "connector/connector.h"
#include "connector/messages.h"

#include "com/guid.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "kernel/types.h"

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

namespace Orvex {

// A progress sink of the object-file servers: IDispatch is not served, only IProgress::Step.
class CProgressSinkBase : public platform::RefCounted<Vault::IProgress> {
public:
    HRESULT GetTypeInfoCount(UINT* count) noexcept override;
    HRESULT GetTypeInfo(UINT, LCID, ITypeInfo** info) noexcept override;
    HRESULT GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) noexcept override;
    HRESULT Invoke(DISPID, REFIID, LCID, WORD, DISPPARAMS*, VARIANT*, EXCEPINFO*,
                   UINT*) noexcept override;
};

// The progress and cancel channel of a restore to a file; the object-file server calls it on
// the connector's worker while the dialog sets its cancel flag.
class CWaitProgressImpl final : public CProgressSinkBase {
public:
    // Only answers the cancel flag.
    HRESULT Step(LONG type, LONG transmittedKB, LONG totalKB,
                 VARIANT_BOOL* cancel) noexcept override;

    void Cancel() noexcept { cancel_.store(VARIANT_TRUE); }

private:
    std::atomic<VARIANT_BOOL> cancel_{VARIANT_FALSE};
};

// The request parameters a caller sets before the dialog runs: the create-task kind's name and
// description, the restore kinds' target, flags, conflict answer and progress.
class TaskEditContext {
public:
    // Stores the eight values in order; a null text is stored as the empty text.
    void Assign(const wchar_t* primary, const wchar_t* secondary, int firstValue, int secondValue,
                bool firstFlag, bool secondFlag, int position, int total);

    const std::wstring& primary() const noexcept { return primary_; }
    const std::wstring& secondary() const noexcept { return secondary_; }
    int firstValue() const noexcept { return firstValue_; }
    int secondValue() const noexcept { return secondValue_; }
    bool firstFlag() const noexcept { return firstFlag_; }
    bool secondFlag() const noexcept { return secondFlag_; }
    int position() const noexcept { return position_; }
    int total() const noexcept { return total_; }

protected:
    std::wstring primary_;     // task name; target folder or other text argument
    std::wstring secondary_;   // task description; file name of the restore to a file
    int firstValue_ = 0;       // restore flags
    int secondValue_ = 0;      // conflict answer handed with each restore request
    bool firstFlag_ = false;   // delete each object once it is restored
    bool secondFlag_ = false;  // keep the conflict answer for every object
    int position_ = 0;         // delete: first object of the batch; restore: objects restored
    int total_ = 0;            // restore: the total of the progress text
};

// The ids [first, last) as an array of row-id VARIANTs (lower bound 0); false, out untouched,
// when it cannot be made.
bool MakeIdVariantArray(const long long* first, const long long* last, VARIANT* out);

class CWaitDlg : public CDialogImpl<CWaitDlg>, public TaskEditContext {
public:
    enum { IDD = 212 };
    // Controls of the template.
    static constexpr int kClockId = 392;
    static constexpr int kTextId = 256;
    // The timers: 1 connects (start-service kind), 2 shows the dialog.
    static constexpr UINT_PTR kConnectTimer = 1;
    static constexpr UINT_PTR kShowTimer = 2;
    static constexpr UINT kShowDelay = 800;
    static constexpr UINT kConnectPeriod = 2000;
    // How many objects one delete command takes.
    static constexpr int kDeleteBatch = 128;

    // Task and settings kinds.
    CWaitDlg(CBLConnector* connector, int kind, int taskType, const GUID& taskId, int section,
             const std::wstring& text);
    // Storage, report, product and connect kinds; the task id is nil.
    CWaitDlg(CBLConnector* connector, int kind, int storage, const std::wstring& text);
    // Wipes the password and releases the progress sink.
    ~CWaitDlg() override;
    CWaitDlg(const CWaitDlg&) = delete;
    CWaitDlg& operator=(const CWaitDlg&) = delete;

    // Runs the dialog modally; when it cannot be made (-1), the command it would have queued
    // is not run, and that is written to the log with the system's error.
    INT_PTR DoModal(HWND parent);

    BEGIN_MSG_MAP(CWaitDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    MESSAGE_HANDLER(WM_TIMER, OnTimer)
    MESSAGE_HANDLER(WM_BL_CONNECT_DONE, OnConnectDone)
    MESSAGE_HANDLER(WM_BL_TASK_CREATED, OnCommandDone)
    MESSAGE_HANDLER(WM_BL_COMMAND_DONE, OnCommandDone)
    MESSAGE_HANDLER(WM_BL_STATISTICS_READY, OnCommandDone)
    MESSAGE_HANDLER(WM_BL_PARAMS_B_READY, OnCommandDone)
    MESSAGE_HANDLER(WM_BL_OBJECTS_DELETED, OnObjectsDeleted)
    MESSAGE_HANDLER(WM_BL_OBJECTS_RESTORED, OnObjectsRestored)
    MESSAGE_HANDLER(WM_BL_COMMAND_FAILED, OnTaskOperationFailed)
    END_MSG_MAP()

    // The parameters of a restore kind, in the order of TaskEditContext::Assign.
    void SetRestoreParameters(const wchar_t* targetFolder, const wchar_t* secondText,
                              int restoreFlags, int conflictAnswer, bool deleteAfterRestore,
                              bool answerForAll, int done, int total) {
        Assign(targetFolder, secondText, restoreFlags, conflictAnswer, deleteAfterRestore,
               answerForAll, done, total);
    }
    // The connect parameters of the start-service kind.
    void SetConnectParameters(bool useCredentials, const std::wstring& userName,
                              std::vector<BYTE> protectedPassword);
    // The two further integers of the report records kind.
    void SetReportRange(int firstRow, int rowCount) {
        reportFirst_ = firstRow;
        reportCount_ = rowCount;
    }

    // Delete kinds: the first object of the batch reached; restore kinds: objects restored.
    int done() const noexcept { return position_; }
    int index() const noexcept { return index_; }
    int kind() const noexcept { return kind_; }
    bool cancelled() const noexcept { return cancelled_; }
    // Restore kinds: the path and result of the last transfer's own reply.
    const std::wstring& lastReplyText() const noexcept { return lastReplyText_; }
    HRESULT lastReplyResult() const noexcept { return lastReplyResult_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnTimer(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnConnectDone(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCommandDone(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnObjectsDeleted(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnObjectsRestored(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTaskOperationFailed(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    bool IsDeleteKind() const noexcept { return kind_ == 7 || kind_ == 16; }
    bool IsRestoreKind() const noexcept { return kind_ == 8 || kind_ == 19; }
    // Queues the command of the kind; false for a kind that has none.
    bool QueueCommand(std::wstring& caption, std::wstring& message, bool& showCancel);
    bool StartDelete();
    // Stores the batch from done and queues its command; false when its array cannot be made.
    bool QueueDeleteBatch();
    bool StartRestore();
    void QueueRestoreStep();
    void ShowProgressText(UINT textId, int position, int count);
    void Finish(INT_PTR result);
    void SetSlot(int operation, int result, const VARIANT& value);
    void GetSlot(int* operation, int* result, VARIANT* value);

    CAnimatedClock clock_;
    CBLConnector* connector_;
    bool cancelled_ = false;
    bool connectQueued_ = false;
    int kind_;
    int taskType_;
    GUID taskId_;
    int section_;
    int storage_;
    std::vector<long long> objectIds_;
    int index_ = 0;
    std::wstring lastReplyText_;
    HRESULT lastReplyResult_ = S_OK;
    platform::com_ptr<CWaitProgressImpl> progress_;
    bool useCredentials_ = false;
    std::wstring userName_;
    std::vector<BYTE> password_;
    int reportFirst_ = 0;
    int reportCount_ = 0;
    bool ended_ = false;
};

}  // namespace Orvex
