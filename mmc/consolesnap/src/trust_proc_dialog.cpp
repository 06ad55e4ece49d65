// The trusted process dialog and the running-process picker.
#include "trust_proc_dialog.h"

#include "path_helpers.h"
#include "path_validator.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/proc_snapshot_ser.h"
#include "tool/system/win32exception.h"
#include "wtl/list_view.h"

#include "com/owners.h"
#include "controls/list_view.h"
#include "user/common_dialogs.h"
#include "user/focus.h"
#include "user/message_box.h"
#include "user/resource_loaders.h"

namespace Orvex {

namespace {

// Collects a trusted process's file name, folder and digest in member fields. Browsing computes
// the digest from the chosen file; picking a running process takes it from a snapshot requested
// from the service. Both then split the full path into folder and name and show them in the edit
// fields. OK reads the fields back, checks them and closes the dialog, after which SaveProcess
// copies the members into the caller's record.
constexpr int kNameEdit = 1083;
constexpr int kFolderEdit = 1084;
constexpr int kInfoIcon = 1085;
constexpr UINT kEditCaption = 572;
constexpr UINT kNoNameText = 399;
constexpr UINT kErrorCaption = 400;
constexpr UINT kSystemErrorText = 419;
constexpr UINT kCannotAddText = 420;
constexpr UINT kAllFilesText = 335;
constexpr UINT kLoadFailedText = 165;
constexpr UINT kUnpackFailedText = 246;
constexpr int kLoadParametersKind = 23;

void ShowProcessError(HWND owner, const std::wstring& text) {
    MessageBoxW(owner, text.c_str(), LoadText(kErrorCaption).c_str(), MB_ICONERROR);
}

}  // namespace

std::vector<unsigned char> DigestBytes(std::uint64_t value) {
    std::vector<unsigned char> bytes(8);
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        // Shifting makes the order independent of the machine: 0x0102030405060708 gives 08 07 06
        // 05 04 03 02 01.
        bytes[i] = static_cast<unsigned char>(value >> (8 * i));
    }
    return bytes;
}

AddTrustProcDlg::AddTrustProcDlg(std::wstring text, const ConnectionHolder& connection)
    : CSmartDialog(132, connection), text_(std::move(text)) {}

// Fills only the members, and OnInitDialog copies them to the controls, so the call must come
// before the dialog is shown.
void AddTrustProcDlg::LoadProcess(const TrustedProcess& process) {
    edit_ = true;
    fileName_ = process.ExecuteModule;
    folder_ = process.ExecutePath;
    // No control shows this flag. It passes from LoadProcess to SaveProcess unchanged and is true
    // for a new process.
    inForce_ = process.IsTrustedProcess;
    digest_ = process.ExecuteModuleHash;
}

// Call it only after the dialog returned IDOK: browsing and picking change the members at once,
// and Cancel does not restore them.
void AddTrustProcDlg::SaveProcess(TrustedProcess& process) const {
    process.ExecuteModule = fileName_;
    process.ExecutePath = folder_;
    process.IsTrustedProcess = inForce_;
    process.ExecuteModuleHash = digest_;
}

LRESULT AddTrustProcDlg::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    SendDlgItemMessage(kInfoIcon, STM_SETICON,
                       reinterpret_cast<WPARAM>(LoadIconW(nullptr, IDI_INFORMATION)), 0);
    if (edit_) SetWindowText(LoadText(kEditCaption).c_str());
    SetDlgItemText(kFolderEdit, folder_.c_str());
    SetDlgItemText(kNameEdit, fileName_.c_str());
    return TRUE;
}

void AddTrustProcDlg::SplitChosenPath(const std::wstring& path) {
    const std::size_t slash = path.rfind(L'\\');
    if (slash != std::wstring::npos) {
        // C:\Tools\app.exe gives the name app.exe and the folder C:\Tools\, with its last
        // backslash, before the share conversion. A path without a backslash leaves both members
        // as they were.
        fileName_ = path.substr(slash + 1);
        folder_ = AdminSharePathToLocal(path.substr(0, slash + 1));
    }
    SetDlgItemText(kFolderEdit, folder_.c_str());
    SetDlgItemText(kNameEdit, fileName_.c_str());
}

LRESULT AddTrustProcDlg::OnBrowse(WORD, WORD, HWND, BOOL&) {
    std::wstring initialDir;
    if (connection()) {
        const std::wstring& last = connection()->GetLastFolder();
        // The dialog starts in the remembered folder (the platform has no current directory).
        initialDir = last.empty() ? connection()->GetDefaultFolder() : last;
        // For a remote computer its network root replaces the remembered folder: SRV1 becomes
        // \\SRV1, and a name that already starts with a backslash is used as it is.
        if (!connection()->IsLocal()) {
            const std::wstring name = connection()->GetComputerName();
            initialDir = (!name.empty() && name[0] == L'\\') ? name : L"\\\\" + name;
        }
    }
    // The filter is a text and a pattern, each ended by a null, with one more null ending the
    // list. The nulls are added as single characters because a string literal would be cut at its
    // first null.
    const std::wstring filter = LoadText(kAllFilesText) + L'\0' + L"*.*" + L'\0' + L'\0';
    const std::wstring path = ChooseFile(m_hWnd, filter, initialDir,
                                         OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST);
    // An empty path means no file was chosen, so nothing changes.
    if (path.empty()) return 0;
    // The folder the dialog ended in is remembered for the next one.
    if (connection()) {
        const std::size_t slash = path.find_last_of(L"\\/");
        // The folder is stored before the digest is computed, so it is remembered even when
        // reading the file fails.
        if (slash != std::wstring::npos) connection()->SetLastFolder(path.substr(0, slash + 1));
    }
    try {
        std::uint64_t value = 0;
        {
            // File system redirection applies to the whole thread, so the guard covers only the
            // hashing and ends before any further window work.
            Wow64FsRedirectionGuard guard;
            value = ComputeExecutableHash(path);
        }
        std::vector<unsigned char> digest = DigestBytes(value);
        digest_ = std::move(digest);
        // Name and folder change only after the digest was computed, so an error leaves the
        // previous name, folder and digest together.
        SplitChosenPath(path);
    } catch (const error::win32exception& e) {
        ShowProcessError(m_hWnd, LoadText(kSystemErrorText) + ntos(e.code()) + L": " +
                                     GetSystemErrorText(e.code()));
    } catch (const std::exception&) {
        ShowProcessError(m_hWnd, LoadText(kCannotAddText));
    }
    return 0;
}

LRESULT AddTrustProcDlg::OnProcesses(WORD, WORD, HWND, BOOL&) {
    if (!connection() || connection()->GetImpl() == nullptr) return 0;
    {
        // The wait dialog runs before the cache is read, because the snapshot is taken from there.
        // Its own scope ends it before any error box or the picker opens.
        CWaitDlg wait(connection().Connector().get(), kLoadParametersKind, 1, std::wstring());
        wait.DoModal(GetActiveWindow());
    }
    CServiceStateCache& cache = connection()->GetImpl()->GetServiceStateCache();
    platform::unique_variant data;
    // Starting from a failure code means a call that leaves hr untouched is reported as an error.
    HRESULT hr = E_FAIL;
    cache.GetPendingTaskSettings(data.get(), &hr);
    if (FAILED(hr)) {
        ShowTextBox(
            m_hWnd,
            LoadText(kLoadFailedText) + L" (" +
                GetErrorMessage(hr, connection()->GetImpl()->GetNotifyWindow(), std::wstring()) +
                L")",
            MB_ICONERROR);
        return 0;
    }
    ProcessSnapshot snapshot;
    if (!ProcSnapshotSerializer::FromVariant(*data.get(), snapshot)) {
        ShowErrorText(m_hWnd, kUnpackFailedText);
        return 0;
    }
    RunningProcsDlg picker(connection(), snapshot);
    // OK with no process selected is treated like Cancel.
    if (picker.DoModal(m_hWnd) != IDOK || !picker.selected()) return 0;
    // No file is read on this path. The cast keeps the bits of Value4, so DigestBytes gives them
    // in the same order as for a browsed file.
    digest_ = DigestBytes(static_cast<std::uint64_t>(picker.selected()->Value4));
    SplitChosenPath(picker.selected()->FullPath);
    return 0;
}

LRESULT AddTrustProcDlg::OnOK(WORD, WORD, HWND, BOOL&) {
    // The fields are read back because the user may have typed over the chosen values.
    fileName_ = ItemText(m_hWnd, kNameEdit);
    folder_ = ItemText(m_hWnd, kFolderEdit);
    if (fileName_.empty() || folder_.empty()) {
        ShowProcessError(m_hWnd, LoadText(kNoNameText));
        return 0;
    }
    // The normalized folder is what gets validated and stored. On an error the dialog stays open
    // and the focus returns to the folder field.
    const std::wstring normalized = NormalizeFolderPath(folder_);
    VLSTD::StringValidators::PathValidator<wchar_t> validator;
    if (!validator.Validate(normalized)) {
        ShowPathError(m_hWnd, validator.errorCode());
        ::SetFocus(GetDlgItem(kFolderEdit));
        return 0;
    }
    folder_ = normalized;
    EndDialog(IDOK);
    return 0;
}

LRESULT AddTrustProcDlg::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
