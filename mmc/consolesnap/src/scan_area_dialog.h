// The object chooser "Выбор объекта": a predefined area, a disk or folder, a file, or a script
// file or URL, with the path checks of each.
#pragma once

#include "smart_dialog.h"

#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

template <class AreaType>
class AddScanAreaDlg : public CSmartDialog {
public:
    // types: the predefined areas offered, in order; title: the caption; keep is kept, unused.
    AddScanAreaDlg(const ConnectionHolder& connection, std::vector<AreaType> types,
                   std::wstring title, bool keep = false);

    BEGIN_MSG_MAP(AddScanAreaDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(1028, BN_CLICKED, OnRadio)
    COMMAND_HANDLER(1027, BN_CLICKED, OnRadio)
    COMMAND_HANDLER(1026, BN_CLICKED, OnRadio)
    COMMAND_HANDLER(1029, BN_CLICKED, OnRadio)
    COMMAND_HANDLER(101, BN_CLICKED, OnBrowseFolder)
    COMMAND_HANDLER(100, BN_CLICKED, OnBrowseFile)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 11203; }
    // The initial object, before the run.
    void SetObject(AreaType type, const std::wstring& path) {
        initialType_ = type;
        initialPath_ = path;
    }
    // The chosen object, after IDOK.
    AreaType resultType() const noexcept { return resultType_; }
    const std::wstring& resultPath() const noexcept { return resultPath_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnRadio(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseFolder(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnBrowseFile(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    int CheckedRadio() const;
    void EnableByRadio(int index);
    bool CheckScriptPath(const std::wstring& typed);

    std::vector<AreaType> types_;
    std::wstring title_;
    bool keep_;
    AreaType initialType_ = static_cast<AreaType>(5);
    std::wstring initialPath_;
    AreaType resultType_ = static_cast<AreaType>(5);
    std::wstring resultPath_;
    int radio_ = 0;
};

}  // namespace Orvex
