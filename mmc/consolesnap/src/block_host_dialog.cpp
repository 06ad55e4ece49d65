// The host-blocking dialog's browse, period and date-time helpers.
#include "block_host_dialog.h"

#include "help_link.h"

#include "hyper/object_picker.h"

#include "com/bstr.h"
#include "controls/date_time.h"
#include "user/dialog.h"

#include <cwchar>
#include <string>

namespace Orvex {

namespace {

// Fills the host-blocking dialog from its public members and carries the user's edits back. The
// period fields update their members on every change, through PeriodChanged, while the date and
// time are read from the pickers only on OK. The control numbers here are repeated as literals in
// the header's message map, so both must change together.
constexpr int kComputerEdit = 223;
constexpr int kDaysEdit = 421;
constexpr int kHoursEdit = 422;
constexpr int kMinutesEdit = 425;
constexpr int kTimePicker = 440;
constexpr int kDatePicker = 441;
constexpr int kPeriodRadio = 442;
constexpr int kDateRadio = 443;

}  // namespace

CBlockHostDialog::CBlockHostDialog(const ConnectionHolder& connection)
    : CSmartDialog(280, connection) {}

LRESULT CBlockHostDialog::OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    CSmartDialog::OnInitDialog(message, wparam, lparam, handled);
    const BSTR name = computerName.get();
    SetDlgItemText(kComputerEdit, name != nullptr ? name : L"");
    // Choice 0 selects the period; any other value selects the end date.
    CheckRadioButton(kPeriodRadio, kDateRadio, choice == 0 ? kPeriodRadio : kDateRadio);
    SetDlgItemInt(kDaysEdit, days, FALSE);
    SetDlgItemInt(kHoursEdit, hours, FALSE);
    SetDlgItemInt(kMinutesEdit, minutes, FALSE);
    ExchangeDateTime(false);
    // Set last, because filling the edits above raises change notifications too. Handled then,
    // days 0 with the hours field still empty would count as an all-zero period and overwrite
    // minutes with 1.
    initialised = true;
    return 0;
}

void CBlockHostDialog::ExchangeDateTime(bool save) {
    const std::pair<int, SYSTEMTIME*> pickers[] = {{kTimePicker, &timeValue},
                                                   {kDatePicker, &dateValue}};
    for (const auto& [id, value] : pickers) {
        const HWND picker = GetDlgItem(id);
        if (picker == nullptr) continue;
        if (save) {
            ::SendMessageW(picker, DTM_GETSYSTEMTIME, 0, reinterpret_cast<LPARAM>(value));
        } else {
            ::SendMessageW(picker, DTM_SETSYSTEMTIME, GDT_VALID, reinterpret_cast<LPARAM>(value));
        }
    }
}

void CBlockHostDialog::EnableDlgItem(int id, bool enable) {
    const HWND control = GetDlgItem(id);
    if (control != nullptr) ::EnableWindow(control, enable ? TRUE : FALSE);
}

LRESULT CBlockHostDialog::OnBrowse(WORD, WORD, HWND, BOOL&) {
    ObjectPicker picker(nullptr);
    std::wstring name;
    if (picker.SelectComputer(m_hWnd, name) == S_OK) SetDlgItemText(kComputerEdit, name.c_str());
    return 0;
}

// Turns an all-zero period into one minute: with days 0 and hours 0, typing 0 minutes puts 1 in
// both the member and the field.
void CBlockHostDialog::PeriodChanged(int id, int maximum, std::uint32_t& member) {
    if (!initialised) return;
    member = static_cast<std::uint32_t>(GetClampedInt(id, 0, maximum));
    // The other two fields are read as they stand; no digits count as 0.
    auto isZero = [&](int field) {
        // The changed field is judged by its clamped member, not by its text.
        if (field == id) return member == 0;
        return std::wcstol(detail::ReadEditText(m_hWnd, field).c_str(), nullptr, 10) == 0;
    };
    const bool allZero = isZero(kDaysEdit) && isZero(kHoursEdit) && isZero(kMinutesEdit);
    if (!allZero) return;
    minutes = 1;
    // This raises another change notification, but the nested call finds minutes at 1 and stops
    // there.
    SetDlgItemText(kMinutesEdit, L"1");
}

LRESULT CBlockHostDialog::OnDaysChanged(WORD, WORD, HWND, BOOL&) {
    PeriodChanged(kDaysEdit, 999, days);
    return 0;
}

LRESULT CBlockHostDialog::OnHoursChanged(WORD, WORD, HWND, BOOL&) {
    PeriodChanged(kHoursEdit, 23, hours);
    return 0;
}

LRESULT CBlockHostDialog::OnMinutesChanged(WORD, WORD, HWND, BOOL&) {
    PeriodChanged(kMinutesEdit, 59, minutes);
    return 0;
}

LRESULT CBlockHostDialog::OnOK(WORD, WORD, HWND, BOOL&) {
    // Read before the dialog ends, while the pickers still exist.
    ExchangeDateTime(true);
    EndDialog(IDOK);
    return 0;
}

// The date and time members stay as they were, but days, hours and minutes already hold what was
// typed.
LRESULT CBlockHostDialog::OnCancel(WORD, WORD, HWND, BOOL&) {
    EndDialog(IDCANCEL);
    return 0;
}

}  // namespace Orvex
