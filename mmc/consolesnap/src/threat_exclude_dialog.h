// The dialog "Список исключений": edits a list of threat names or masks in place.
#pragma once

#include "smart_dialog.h"

#include "controls/common_controls.h"
#include "user/controls.h"

#include <string>
#include <vector>

namespace Orvex {

class ThreatExcludeDlg : public CSmartDialog {
public:
    // names is the caller's and changes as the user adds and removes names.
    ThreatExcludeDlg(const ConnectionHolder& connection, std::vector<std::wstring>& names,
                     WORD dialogId = 158);

    BEGIN_MSG_MAP(ThreatExcludeDlg)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(208, BN_CLICKED, OnAdd)
    COMMAND_HANDLER(338, BN_CLICKED, OnRemove)
    COMMAND_HANDLER(1049, EN_CHANGE, OnEditChange)
    COMMAND_HANDLER(1049, EN_SETFOCUS, OnEditSetFocus)
    COMMAND_HANDLER(1049, EN_KILLFOCUS, OnEditKillFocus)
    NOTIFY_HANDLER(1050, NM_CLICK, OnListClick)
    NOTIFY_HANDLER(1050, NM_KILLFOCUS, OnListKillFocus)
    COMMAND_RANGE_HANDLER(1, 7, OnCloseCommand)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    int GetHelpTopic() override { return 14441; }
    // Checks the edit's text before it is added: not empty and not in the list yet.
    virtual bool Validate();

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnAdd(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnRemove(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditChange(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditSetFocus(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnEditKillFocus(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnListClick(int id, NMHDR* header, BOOL& handled);
    LRESULT OnListKillFocus(int id, NMHDR* header, BOOL& handled);
    LRESULT OnCloseCommand(WORD code, WORD id, HWND control, BOOL& handled);

    void ApplyRemoveRule();
    void ApplyWidthRule();
    std::wstring EditText() const;

    std::vector<std::wstring>& names_;
    int minimumWidth_ = 0;
};

}  // namespace Orvex
