// The property page base.
#include "smart_property_page.h"

#include "help_link.h"

#include "connector/connector.h"
#include "consolesnap/module.h"

#include "controls/common_controls.h"
#include "controls/tooltip.h"
#include "user/dialog.h"
#include "user/draw.h"
#include "user/geometry.h"
#include "user/message.h"

#include <cwchar>
#include <string>

namespace Orvex {

// Carries a property page from creation to release and coordinates saving with the other pages of
// its sheet. The constructor puts the object's pointer in the page's lParam, where StartPageProc
// finds it to bind the window and PageCallback finds it to delete the object. SetDirty moves a
// clean-page count the pages share, and OnApply uses it to run ApplySettings only once nothing is
// left unsaved. Policy locks are kept by control id, apart from the windows, and are applied again
// whenever the page becomes active.
CSmartPropertyPage::CSmartPropertyPage(WORD dialogId, const ConnectionHolder& connection,
                                       int* cleanPages, int* pages, int itemId,
                                       const GUID& objectId)
    : connection_(connection),
      cleanPages_(cleanPages),
      pages_(pages),
      itemId_(itemId),
      objectId_(objectId) {
    m_psp.dwSize = sizeof m_psp;
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.hInstance = GetResourceInstance();
    m_psp.pszTemplate = MAKEINTRESOURCEW(dialogId);
    m_psp.pfnDlgProc = &CSmartPropertyPage::StartPageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    m_psp.pfnCallback = &CSmartPropertyPage::PageCallback;
    // A new page counts as clean, so both counters rise together: three fresh pages give 3 and 3.
    // The page keeps the pointers, so the counters must outlive its use of them.
    if (cleanPages_ != nullptr) ++*cleanPages_;
    if (pages_ != nullptr) ++*pages_;
}

CSmartPropertyPage::~CSmartPropertyPage() {
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

INT_PTR CSmartPropertyPage::StartPageProc(HWND hwnd, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
    // A dialog receives some messages, such as WM_SETFONT, before WM_INITDIALOG; they carry no
    // page pointer and are left to default processing.
    if (message != WM_INITDIALOG) return FALSE;
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    auto* self = reinterpret_cast<CSmartPropertyPage*>(psp->lParam);
    return self->BindAndDispatch(hwnd, message, wparam, lparam);
}

UINT CSmartPropertyPage::PageCallback(HWND, UINT message, LPPROPSHEETPAGEW page) noexcept {
    // The nonzero result matters for PSPCB_CREATE, where 0 would stop the page from being created.
    if (message != PSPCB_RELEASE || page == nullptr) return 1;
    auto* self = reinterpret_cast<CSmartPropertyPage*>(page->lParam);
    if (self != nullptr && self->autoDelete_) delete self;
    return 1;
}

bool CSmartPropertyPage::OnSetActive() {
    ReapplyLocks();
    return true;
}

// The sheet asks its pages in turn, and the save that completes the count applies the settings.
// With three pages, two of them dirty, the count is 1: the first save makes it 2 and stops there,
// the second makes it 3 and calls ApplySettings. A failed store leaves the page dirty.
bool CSmartPropertyPage::OnApply() {
    if (!modified_) return true;
    if (!StorePageData()) return false;
    SetDirty(false);
    if (AllPagesClean()) return ApplySettings();
    return true;
}

void CSmartPropertyPage::SetDirty(bool modified) {
    // Only a real change of state may move the shared count; without this return, repeated edits
    // would subtract the same page again and again.
    if (modified == modified_) return;
    if (cleanPages_ != nullptr) *cleanPages_ += modified ? -1 : 1;
    modified_ = modified;
    ::SendMessageW(::GetParent(m_hWnd), modified ? PSM_CHANGED : PSM_UNCHANGED,
                   reinterpret_cast<WPARAM>(m_hWnd), 0);
}

bool CSmartPropertyPage::AllPagesClean() const {
    // A page without shared counters stands alone, so its own save is enough to apply the
    // settings.
    if (cleanPages_ == nullptr || pages_ == nullptr) return true;
    return *cleanPages_ >= *pages_;
}

bool CSmartPropertyPage::EnableControl(int id, bool enable) {
    if (m_hWnd == nullptr) return false;
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    if (locked_.count(id) == 0) {
        ::EnableWindow(control, enable ? TRUE : FALSE);
        return true;
    }
    ::EnableWindow(control, FALSE);
    // The lock wins over the request, but the tip follows it: a control the page wants enabled
    // gets the tip because only the policy holds it back, while one the page disables anyway loses
    // it.
    return enable ? AddLockTool(id) : RemoveLockTool(id);
}

bool CSmartPropertyPage::SetPolicyLock(int id, bool locked) {
    const HWND control = GetDlgItem(id);
    if (locked) {
        if (control != nullptr) ::EnableWindow(control, FALSE);
        AddLockTool(id);
        // The id is recorded even when the control does not exist yet; ReapplyLocks catches up
        // later. Locking an id twice returns false the second time.
        return locked_.insert(id).second;
    }
    locked_.erase(id);
    // Enables the control outright, so a page whose own rules would keep it disabled must run them
    // after unlocking.
    if (control != nullptr) ::EnableWindow(control, TRUE);
    RemoveLockTool(id);
    return true;
}

void CSmartPropertyPage::ReapplyLocks() {
    for (const int id : locked_) {
        const HWND control = GetDlgItem(id);
        if (control != nullptr) ::EnableWindow(control, FALSE);
        AddLockTool(id);
    }
}

bool CSmartPropertyPage::AddLockTool(int id) {
    if (m_hWnd == nullptr) return false;
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    if (tipped_.count(id) != 0) return true;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // Makes uId a window handle, so the tool covers the whole control and needs no rectangle.
    tool.uFlags = TTF_IDISHWND;
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.hinst = GetResourceInstance();
    tool.lpszText = MAKEINTRESOURCEW(kPolicyLockTextId);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tipped_.insert(id);
    return true;
}

bool CSmartPropertyPage::RemoveLockTool(int id) {
    if (m_hWnd == nullptr) return false;
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    if (tipped_.count(id) == 0) return true;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tooltip finds a tool by hwnd and uId together, so both must match what AddLockTool
    // passed.
    tool.hwnd = ::GetParent(control);
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    ::SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tipped_.erase(id);
    return true;
}

namespace {

// The text filtered to digits and '-', up to the first '.'.
std::wstring DigitsOf(const std::wstring& text) {
    std::wstring digits;
    for (const wchar_t c : text) {
        // Stopping at the point turns "2.5" into 2; merely dropping it would give 25. Other
        // characters are skipped, so "1 500" becomes 1500.
        if (c == L'.') break;
        if ((c >= L'0' && c <= L'9') || c == L'-') digits.push_back(c);
    }
    return digits;
}

}  // namespace

int CSmartPropertyPage::GetClampedInt(int id, int min, int max) {
    const std::wstring text = detail::ReadEditText(m_hWnd, id);
    const std::wstring digits = DigitsOf(text);
    int value = static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10));
    if (digits.empty() || value < min) {
        detail::WriteEditInt(m_hWnd, id, min);
        return min;
    }
    if (value > max) {
        value = max;
        detail::WriteEditInt(m_hWnd, id, value);
    }
    // A shorter result means characters were dropped, so the edit is rewritten to show the number
    // actually used: "1 5" becomes 15.
    if (digits.size() < text.size()) detail::WriteEditInt(m_hWnd, id, value);
    return value;
}

// Has no upper bound, and unlike GetClampedInt it leaves an accepted text as typed: "12 h" returns
// 12 and stays in the edit.
int CSmartPropertyPage::GetIntAtLeast(int id, int min) {
    const std::wstring digits = DigitsOf(detail::ReadEditText(m_hWnd, id));
    const int value = static_cast<int>(std::wcstol(digits.c_str(), nullptr, 10));
    if (digits.empty() || value < min) {
        detail::WriteEditInt(m_hWnd, id, min);
        return min;
    }
    return value;
}

void CSmartPropertyPage::HideCancelButton() {
    if (m_hWnd == nullptr) return;
    const HWND sheet = ::GetParent(m_hWnd);
    if (sheet == nullptr) return;
    const HWND ok = ::GetDlgItem(sheet, IDOK);
    const HWND cancel = ::GetDlgItem(sheet, IDCANCEL);
    if (ok == nullptr || cancel == nullptr) return;
    // OK takes over Cancel's place. GetWindowRect gives screen coordinates while SetWindowPos
    // expects the parent's for a child window, so both corners are mapped to the sheet first.
    RECT rect{};
    ::GetWindowRect(cancel, &rect);
    ::MapWindowPoints(nullptr, sheet, reinterpret_cast<POINT*>(&rect), 2);
    ::ShowWindow(cancel, SW_HIDE);
    ::SetWindowPos(ok, nullptr, rect.left, rect.top, rect.right - rect.left, rect.bottom - rect.top,
                   SWP_NOZORDER | SWP_NOACTIVATE);
}

bool CSmartPropertyPage::FitControlToText(int id) {
    return detail::FitControlToText(GetDlgItem(id));
}

void CSmartPropertyPage::ShowHelp() { detail::ShowHelpTopic(m_hWnd, GetHelpTopic()); }

LRESULT CSmartPropertyPage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    FitControlToText(detail::kHelpLinkId);
    const HWND link = GetDlgItem(detail::kHelpLinkId);
    if (link != nullptr) {
        const HFONT font = detail::MakeLinkFont(link);
        if (linkFont_ != nullptr) DeleteObject(linkFont_);
        linkFont_ = font;
        ::SendMessageW(link, WM_SETFONT, reinterpret_cast<WPARAM>(linkFont_), TRUE);
    }
    detail::SetAppIcon(::GetParent(m_hWnd));
    if (!tooltipCreated_) {
        tooltip_ =
            ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
        tooltipCreated_ = tooltip_ != nullptr;
    }
    // Posted rather than called, so the locks are applied after the whole WM_INITDIALOG handling,
    // including whatever a derived page enables in it.
    PostMessage(WM_REAPPLY_POLICY_LOCKS);
    if (connection_) connection_->GetOpenSheetRegistry().Register(m_hWnd, itemId_, objectId_);
    return 0;
}

LRESULT CSmartPropertyPage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // The tips belong to controls that go away with the window; locked_ is kept, since the locks
    // do not depend on it.
    tipped_.clear();
    if (connection_) connection_->GetOpenSheetRegistry().Unregister(m_hWnd);
    handled = FALSE;
    return 0;
}

LRESULT CSmartPropertyPage::OnSetCursor(UINT, WPARAM wparam, LPARAM, BOOL& handled) {
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(wparam), GetHelpTopic())) {
        handled = FALSE;
        return 0;
    }
    SetCursor(handCursor_);
    return TRUE;
}

LRESULT CSmartPropertyPage::OnCtlColorStatic(UINT, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    if (!detail::IsLiveHelpLink(reinterpret_cast<HWND>(lparam), GetHelpTopic())) {
        handled = FALSE;
        return 0;
    }
    return detail::ColorHelpLink(reinterpret_cast<HDC>(wparam));
}

LRESULT CSmartPropertyPage::OnHelp(UINT, WPARAM, LPARAM, BOOL&) {
    ShowHelp();
    return 0;
}

LRESULT CSmartPropertyPage::OnHelpLink(WORD, WORD, HWND, BOOL&) {
    ShowHelp();
    return 0;
}

LRESULT CSmartPropertyPage::OnReapplyLocks(UINT, WPARAM, LPARAM, BOOL&) {
    ReapplyLocks();
    return 0;
}

LRESULT CSmartPropertyPage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // Notifications from the page's own controls also arrive here; they are passed on so that
    // their codes are not taken for the sheet's.
    if (header == nullptr ||
        (header->hwndFrom != m_hWnd && header->hwndFrom != ::GetParent(m_hWnd))) {
        handled = FALSE;
        return 0;
    }
    switch (header->code) {
        case PSN_SETACTIVE:
            // -1 refuses the activation, and the 1 returned for PSN_KILLACTIVE below keeps the
            // user on this page.
            return OnSetActive() ? 0 : -1;
        case PSN_KILLACTIVE:
            return OnKillActive() ? 0 : 1;
        case PSN_APPLY:
            return OnApply() ? PSNRET_NOERROR : PSNRET_INVALID_NOCHANGEPAGE;
        case PSN_HELP:
            return TRUE;
        // For these codes 0 lets the sheet go on; for PSN_QUERYCANCEL it allows the cancel.
        case PSN_RESET:
        case PSN_WIZBACK:
        case PSN_WIZNEXT:
        case PSN_WIZFINISH:
        case PSN_QUERYCANCEL:
            return 0;
    }
    handled = FALSE;
    return 0;
}

LRESULT CSmartPropertyPage::OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // A locked control is disabled, so the pointer's messages over it come to the page: they go
    // on to the tooltip as the control's own, or its tip would never show.
    handled = FALSE;
    if (tooltip_ != nullptr && !tipped_.empty()) {
        platform::ui::RelayAsChildMessage(tooltip_, m_hWnd, message, wparam, lparam);
    }
    return 0;
}

}  // namespace Orvex
