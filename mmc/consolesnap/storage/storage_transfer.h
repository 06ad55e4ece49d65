// The work on stored objects: the restore of selected objects with its two dialogs, and the
// transfer dialog that copies one object between the service's storage and a file (adding a
// file, restoring into a folder, packing) with its progress callback.
#pragma once

#include "smart_dialog.h"
#include "wait_dialog.h"

#include "atl/window.h"
#include "blgate/object_servers.h"
#include "connector/connector_registry.h"
#include "listpane/qb_list.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "kernel/types.h"
#include "user/controls.h"

#include <atomic>
#include <mutex>
#include <string>
#include <vector>

namespace Orvex {

class CQBPipeDialog;

// The heading of the restore and conflict dialogs: the system icon in 304 and the object's
// name in 298 set semibold; the font lives as long as the heading.
class CObjectHeading {
public:
    static constexpr int kIcon = 304;
    static constexpr int kName = 298;

    CObjectHeading() = default;
    ~CObjectHeading();
    CObjectHeading(const CObjectHeading&) = delete;
    CObjectHeading& operator=(const CObjectHeading&) = delete;

    void Show(HWND dialog, LPCWSTR icon, const std::wstring& name);

private:
    HFONT font_ = nullptr;
};

// The transfer's progress as the file servers report it, on the connection's worker thread.
class CProgressImpl final : public CProgressSinkBase {
public:
    explicit CProgressImpl(CQBPipeDialog* dialog) noexcept : dialog_(dialog) {}

    HRESULT Step(LONG type, LONG transmittedKB, LONG totalKB,
                 VARIANT_BOOL* cancel) noexcept override;

    // The dialog is gone: later steps only answer.
    void Detach() noexcept;

private:
    std::mutex lock_;
    CQBPipeDialog* dialog_;
};

// One object copied between the storage and a file: mode 0 adds the file folder\name to the
// quarantine, 1 restores the slot's object into folder (or onto it, by the slot's flags), 2
// saves the quarantine slot's packed object to the path in folder.
class CQBPipeDialog : public CDialogImpl<CQBPipeDialog> {
public:
    enum { IDD = 252 };
    static constexpr int kPathText = 400;
    static constexpr int kActionText = 401;
    static constexpr int kProgress = 403;
    // Posted by Step to the dialog's thread: the transfer type in wParam, or, for -1, the
    // progress values kept under the lock.
    static constexpr UINT kStepMessage = WM_APP + 40;

    CQBPipeDialog(const ConnectionHolder& connection, int mode, int storage, std::wstring folder,
                  std::wstring fileName, std::wstring suffix);
    ~CQBPipeDialog() override;
    CQBPipeDialog(const CQBPipeDialog&) = delete;
    CQBPipeDialog& operator=(const CQBPipeDialog&) = delete;

    BEGIN_MSG_MAP(CQBPipeDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(0x800E, OnTransferDone)
    MESSAGE_HANDLER(kStepMessage, OnStep)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    END_MSG_MAP()

    // IDCANCEL when the transfer was cancelled, else IDOK; -1 when the dialog cannot be made.
    INT_PTR DoModal(HWND parent);
    // The folder + "\" + name the dialog shows.
    const std::wstring& FullPath() const noexcept { return fullPath_; }

    // Called by the progress object on the worker thread.
    void OnProgressStep(LONG type, LONG transmittedKB, LONG totalKB, VARIANT_BOOL* cancel);

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTransferDone(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnStep(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    ConnectionHolder connection_;
    int mode_;
    int storage_;
    std::wstring folder_;
    std::wstring fileName_;
    std::wstring suffix_;
    std::wstring fullPath_;
    platform::com_ptr<CProgressImpl> progress_;
    std::atomic<bool> cancelRequest_{false};
    std::atomic<bool> cancelled_{false};
    // Under lock_: the window while it exists, the last transfer type and KB values.
    std::mutex lock_;
    HWND window_ = nullptr;
    LONG lastType_ = -1;
    LONG lastDone_ = -1;
    LONG lastTotal_ = -1;
    bool stepPosted_ = false;
    LONG shownType_ = -1;  // UI thread
};

// "Восстановление объекта": where one object (or every remaining one) goes.
class CQBRestoreDialog : public CSmartDialog {
public:
    enum { IDD = 233 };
    static constexpr int kName = 298;
    static constexpr int kOriginal = 202;
    static constexpr int kDefault = 203;
    static constexpr int kCustom = 204;
    static constexpr int kOriginalPath = 299;
    static constexpr int kDefaultFolder = 300;
    static constexpr int kCustomFolder = 301;
    static constexpr int kBrowse = 268;
    static constexpr int kDeleteAfter = 302;
    static constexpr int kApplyToAll = 303;

    CQBRestoreDialog(int storage, const ConnectionHolder& connection, int destination,
                     std::wstring originalPath, std::wstring objectName, std::wstring defaultFolder,
                     std::wstring customFolder, bool deleteAfter, bool applyToAll, bool last);

    BEGIN_MSG_MAP(CQBRestoreDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(kOriginal, kCustom, OnDestination)
    COMMAND_HANDLER(kBrowse, BN_CLICKED, OnBrowse)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return storage_ == 1 ? 11144 : 14417; }

    int destination;
    std::wstring customFolder;
    bool deleteAfter;
    bool applyToAll;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestination(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    void EnableCustom(bool enable);

    int storage_;
    std::wstring originalPath_;
    std::wstring objectName_;
    std::wstring defaultFolder_;
    bool last_;
    CObjectHeading heading_;
};

// "Объект существует": replace, rename, or rename with a suffix.
class CQBExistsDialog : public CSmartDialog {
public:
    enum { IDD = 234 };
    static constexpr int kPath = 298;
    static constexpr int kReplace = 202;
    static constexpr int kRename = 203;
    static constexpr int kSuffixChoice = 204;
    static constexpr int kNewName = 305;
    static constexpr int kSuffix = 306;
    static constexpr int kApplyToAll = 303;

    CQBExistsDialog(const ConnectionHolder& connection, int choice, bool applyToAll,
                    std::wstring newName, std::wstring suffix, std::wstring existingPath,
                    int storage);

    BEGIN_MSG_MAP(CQBExistsDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_RANGE_HANDLER(kReplace, kSuffixChoice, OnChoice)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return storage_ == 1 ? 11145 : storage_ == 2 ? 14419 : 0; }

    int choice;  // 0 replace, 1 rename, 2 rename with suffix
    bool applyToAll;
    std::wstring newName;
    std::wstring suffix;

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnChoice(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);
    void ShowChoice(int chosen, bool focus);
    void Store();

    std::wstring existingPath_;
    int storage_;
    CObjectHeading heading_;
};

// The restore of the objects of one command.
class CQBRestoreJob {
public:
    CQBRestoreJob(int storage, const ConnectionHolder& connection, std::wstring defaultFolder);

    // False when the id list is not an array of VT_VARIANT.
    bool Run(const VARIANT& ids, IQBList2* list);
    bool ObjectsChanged() const noexcept { return changed_; }

private:
    struct Context;
    // One request from ctx's index; false when the restore ends.
    void Request(Context& ctx, const std::vector<long long>& ids);
    bool DeleteRestored(Context& ctx, long long id);
    void ShowFailure(Context& ctx, int operation, HRESULT hr);
    void RefreshNames(Context& ctx, long long id, IQBList2* list);

    int storage_;
    ConnectionHolder connection_;
    std::wstring defaultFolder_;
    IQBList2* list_ = nullptr;
    bool changed_ = false;
};

}  // namespace Orvex
