// The dialog that adds a computer to the host-blocking list: the computer name with its browse
// button, and a blocking period (days, hours, minutes) or an end date and time.
#pragma once

#include "smart_dialog.h"

#include "com/owners.h"
#include "kernel/system_time.h"
#include "kernel/types.h"
#include "user/controls.h"

#include <cstdint>

namespace Orvex {

class CBlockHostDialog : public CSmartDialog {
public:
    explicit CBlockHostDialog(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CBlockHostDialog)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(268, BN_CLICKED, OnBrowse)
    COMMAND_HANDLER(421, EN_CHANGE, OnDaysChanged)
    COMMAND_HANDLER(422, EN_CHANGE, OnHoursChanged)
    COMMAND_HANDLER(425, EN_CHANGE, OnMinutesChanged)
    COMMAND_ID_HANDLER(IDOK, OnOK)
    COMMAND_ID_HANDLER(IDCANCEL, OnCancel)
    CHAIN_MSG_MAP(CSmartDialog)
    END_MSG_MAP()

    // Moves both date-time values from the pickers into the members (save) or back; a missing
    // picker is skipped.
    void ExchangeDateTime(bool save);
    // Enables or disables one control; nothing when it does not exist.
    void EnableDlgItem(int id, bool enable);

    LRESULT OnBrowse(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnDaysChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnHoursChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnMinutesChanged(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnCancel(WORD code, WORD id, HWND control, BOOL& handled);

    bool initialised = false;
    platform::unique_bstr computerName;
    std::int32_t choice = 0;  // 0 block for a period, 1 block until a date
    std::uint32_t days = 0;
    std::uint32_t hours = 0;
    std::uint32_t minutes = 0;
    SYSTEMTIME timeValue{};
    SYSTEMTIME dateValue{};

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnOK(WORD code, WORD id, HWND control, BOOL& handled);
    // The range rule of one period field: its own value clamped, at least one minute in all.
    void PeriodChanged(int id, int maximum, std::uint32_t& member);
};

}  // namespace Orvex
