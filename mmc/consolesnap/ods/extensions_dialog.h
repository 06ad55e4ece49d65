// "Список масок расширений": the masks of the file extensions a scan checks, edited on a copy of
// the caller's list that GetMasks hands back after OK.
#pragma once

#include "smart_dialog.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/message.h"

#include <string>
#include <vector>

namespace Orvex {

class CExtensionsDlg : public CSmartDialog {
public:
    explicit CExtensionsDlg(const std::vector<std::wstring>& masks);

    BEGIN_MSG_MAP(CExtensionsDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    COMMAND_HANDLER(1049, EN_CHANGE, OnEditChange)
    COMMAND_HANDLER(208, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(338, BN_CLICKED, OnDelete)
    COMMAND_HANDLER(1005, BN_CLICKED, OnDefault)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 82096; }
    void GetMasks(std::vector<std::wstring>& masks) const { masks = masks_; }

    // The default list of masks, as "По умолчанию" gives it.
    static std::vector<std::wstring> DefaultMasks();

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDelete(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDefault(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    void FillList();
    void UpdateDeleteButton();
    void FitColumn();

    std::wstring editText_;
    std::vector<std::wstring> masks_;
    int minColumnWidth_ = 0;
};

}  // namespace Orvex
