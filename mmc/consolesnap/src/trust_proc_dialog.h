// The dialog "Добавление доверенного процесса": the executable's name, its folder on the
// protected computer and its digest, from the open-file dialog or the running processes.
#pragma once

#include "running_procs_dialog.h"
#include "smart_dialog.h"
#include "trusted_zone_texts.h"

#include "datastruct/proc_snapshot.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

class AddTrustProcDlg : public CSmartDialog {
public:
    // text is kept and not used.
    AddTrustProcDlg(std::wstring text, const ConnectionHolder& connection);

    BEGIN_MSG_MAP(AddTrustProcDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(100, BN_CLICKED, OnBrowse)
    COMMAND_HANDLER(101, BN_CLICKED, OnProcesses)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11082; }
    // Edits the process: the caption says so.
    void LoadProcess(const TrustedProcess& process);
    // Writes name, folder, flag and digest; the digest type stays.
    void SaveProcess(TrustedProcess& process) const;
    void SetData(const TrustedProcess& process) { LoadProcess(process); }
    void GetData(TrustedProcess& process) const { SaveProcess(process); }

    const std::wstring& fileName() const noexcept { return fileName_; }
    const std::wstring& folder() const noexcept { return folder_; }
    const std::vector<unsigned char>& digest() const noexcept { return digest_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnProcesses(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    // Takes name and folder from a chosen path and shows them.
    void SplitChosenPath(const std::wstring& path);

    bool edit_ = false;
    std::wstring text_;
    std::wstring fileName_;
    std::wstring folder_;
    bool inForce_ = true;
    std::vector<unsigned char> digest_;
};

// The 8 bytes of a digest value, least significant first.
std::vector<unsigned char> DigestBytes(std::uint64_t value);

}  // namespace Orvex
