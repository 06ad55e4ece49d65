/*
 * Runs one page of a property sheet and keeps chosen controls disabled by policy, with a tooltip
 * over them. The locked ids belong to the object and outlast its window, while the tooltip ids
 * describe only the present tooltip window. Locks may therefore be set before the page exists: a
 * message posted from WM_INITDIALOG, and later each PSN_SETACTIVE, puts them on the controls. The
 * static callbacks find the object through the lParam of the page structure.
 */
#include "smart_property_page.h"

#include "help_link.h"
#include "module.h"

#include "controls/tooltip.h"
#include "user/dialog.h"
#include "user/input.h"
#include "user/message.h"
#include "user/resource_loaders.h"

#include <cwchar>
#include <string>

namespace Orvex::TreePane {

CSmartPropertyPage::CSmartPropertyPage(WORD dialogId, LPCWSTR helpFile)
    : helpFile_(helpFile != nullptr ? helpFile : L"") {
    m_psp.dwSize = sizeof m_psp;
    // Without this flag the sheet would ignore pfnCallback, and a page with autoDelete_ set would
    // not be deleted on release.
    m_psp.dwFlags = PSP_USECALLBACK;
    m_psp.hInstance = GetResourceInstance();
    m_psp.pszTemplate = MAKEINTRESOURCEW(dialogId);
    m_psp.pfnDlgProc = &CSmartPropertyPage::StartPageProc;
    m_psp.lParam = reinterpret_cast<LPARAM>(this);
    m_psp.pfnCallback = &CSmartPropertyPage::PageCallback;
}

CSmartPropertyPage::~CSmartPropertyPage() {
    if (linkFont_ != nullptr) DeleteObject(linkFont_);
}

INT_PTR CSmartPropertyPage::StartPageProc(HWND hwnd, UINT message, WPARAM wparam,
                                          LPARAM lparam) noexcept {
    // Messages sent before WM_INITDIALOG, such as WM_SETFONT, carry no page structure, so there is
    // no object to hand them to yet.
    if (message != WM_INITDIALOG) return FALSE;
    const auto* psp = reinterpret_cast<const PROPSHEETPAGEW*>(lparam);
    auto* self = reinterpret_cast<CSmartPropertyPage*>(psp->lParam);
    return self->BindAndDispatch(hwnd, message, wparam, lparam);
}

UINT CSmartPropertyPage::PageCallback(HWND, UINT message, LPPROPSHEETPAGEW page) noexcept {
    // The sheet also calls with PSPCB_CREATE, where a zero result would keep the page from being
    // made.
    if (message != PSPCB_RELEASE || page == nullptr) return 1;
    auto* self = reinterpret_cast<CSmartPropertyPage*>(page->lParam);
    // autoDelete_ demands an object made with new; nothing may touch self after this line.
    if (self != nullptr && self->autoDelete_) delete self;
    return 1;
}

void CSmartPropertyPage::SetTitle(LPCWSTR title) {
    title_ = title != nullptr ? title : L"";
    // The structure borrows the buffer of title_, so each new title must set the pointer again.
    m_psp.pszTitle = title_.c_str();
    m_psp.dwFlags |= PSP_USETITLE;
}

void CSmartPropertyPage::ShowHelp() { detail::ShowHelpTopic(m_hWnd, GetHelpTopic(), helpFile_); }

// Ids without a control are skipped but stay locked. The result 0 also answers PSN_SETACTIVE,
// where it accepts the activation.
int CSmartPropertyPage::ReapplyPolicyLocks() {
    for (const int id : locked_) {
        if (m_hWnd == nullptr) break;
        const HWND control = GetDlgItem(id);
        if (control == nullptr) continue;
        ::EnableWindow(control, FALSE);
        AddLockTool(id);
    }
    return 0;
}

bool CSmartPropertyPage::SetPolicyLock(int id, bool locked) {
    const HWND control = m_hWnd != nullptr ? GetDlgItem(id) : nullptr;
    if (locked) {
        locked_.insert(id);
        // Before the window exists, recording the lock counts as success; with a window but no
        // such control the result is false, though the id stays recorded.
        if (control == nullptr) return m_hWnd == nullptr;
        ::EnableWindow(control, FALSE);
        AddLockTool(id);
        return true;
    }
    // Unlocking enables the control whatever its state was before the lock, as that state is not
    // stored.
    locked_.erase(id);
    if (control == nullptr) return false;
    ::EnableWindow(control, TRUE);
    RemoveLockTool(id);
    return true;
}

bool CSmartPropertyPage::EnableControl(int id, bool enable) {
    if (m_hWnd == nullptr) return false;
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    if (!IsPolicyLocked(id)) {
        ::EnableWindow(control, enable ? TRUE : FALSE);
        return true;
    }
    // The lock wins and the control stays disabled. Only the tooltip follows the request: it is
    // shown where the page wanted the control enabled, and dropped where the control would be
    // disabled anyway.
    if (enable) {
        AddLockTool(id);
    } else {
        RemoveLockTool(id);
    }
    return true;
}

bool CSmartPropertyPage::UnlockAll() {
    for (const int id : locked_) {
        if (m_hWnd == nullptr) break;
        const HWND control = GetDlgItem(id);
        if (control != nullptr) ::EnableWindow(control, TRUE);
        RemoveLockTool(id);
    }
    // Cleared only after the loop, which walks this set; RemoveLockTool changes just the tooltip
    // ids.
    locked_.clear();
    return true;
}

// Reads digits and minus signs up to the first point and writes back only a replaced value. With
// limits 1 and 99, "12.7" gives 12 and leaves the text alone, "150" gives 99 and "abc" gives 1,
// both written to the control.
int CSmartPropertyPage::GetClampedInt(int id, int minimum, std::optional<int> maximum) {
    // Room for nine characters and the terminator, so the number always fits a 32-bit long.
    wchar_t text[10] = {};
    const UINT length = m_hWnd != nullptr ? GetDlgItemTextW(m_hWnd, id, text, 10) : 0;
    std::wstring kept;
    for (UINT i = 0; i < length; ++i) {
        const wchar_t c = text[i];
        if (c == L'.') break;
        if ((c >= L'0' && c <= L'9') || c == L'-') kept += c;
    }
    const long value = kept.empty() ? 0 : std::wcstol(kept.c_str(), nullptr, 10);
    const auto write = [&](int number) {
        if (m_hWnd != nullptr) SetDlgItemTextW(m_hWnd, id, std::to_wstring(number).c_str());
        return number;
    };
    if (kept.empty() || value < minimum) return write(minimum);
    if (maximum && value > *maximum) return write(*maximum);
    return static_cast<int>(value);
}

bool CSmartPropertyPage::AddLockTool(int id) {
    if (tooltip_ == nullptr || tooltipIds_.count(id) != 0) return false;
    const HWND control = GetDlgItem(id);
    if (control == nullptr) return false;
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The first flag makes uId a window handle instead of a number; the second lets the tooltip
    // watch that window's mouse messages itself.
    tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    tool.hinst = GetResourceInstance();
    tool.lpszText = MAKEINTRESOURCEW(kPolicyLockTextId);
    ::SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tooltipIds_.insert(id);
    return true;
}

bool CSmartPropertyPage::RemoveLockTool(int id) {
    if (tooltip_ == nullptr || tooltipIds_.count(id) == 0) return false;
    const HWND control = GetDlgItem(id);
    TOOLINFOW tool{};
    tool.cbSize = sizeof tool;
    // The tooltip finds a tool by hwnd and uId together, so both must equal what AddLockTool
    // passed.
    tool.hwnd = m_hWnd;
    tool.uId = reinterpret_cast<UINT_PTR>(control);
    ::SendMessageW(tooltip_, TTM_DELTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
    tooltipIds_.erase(id);
    return true;
}

LRESULT CSmartPropertyPage::OnInitDialog(UINT, WPARAM, LPARAM, BOOL&) {
    handCursor_ = LoadCursorW(nullptr, IDC_HAND);
    detail::PrepareHelpLink(m_hWnd, linkFont_);
    if (!tooltipCreated_) {
        tooltip_ =
            ::CreateWindowExW(0, TOOLTIPS_CLASSW, nullptr, 0, CW_USEDEFAULT, CW_USEDEFAULT,
                              CW_USEDEFAULT, CW_USEDEFAULT, m_hWnd, nullptr, nullptr, nullptr);
        tooltipCreated_ = tooltip_ != nullptr;
    }
    // Posted rather than called, so the locks are applied after the initialisation in progress, a
    // derived page's included, has finished.
    PostMessage(WM_REAPPLY_POLICY_LOCKS);
    return TRUE;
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
    return TRUE;
}

LRESULT CSmartPropertyPage::OnHelpLink(WORD, WORD, HWND, BOOL&) {
    ShowHelp();
    return 0;
}

LRESULT CSmartPropertyPage::OnReapplyLocks(UINT, WPARAM, LPARAM, BOOL&) {
    ReapplyPolicyLocks();
    return 0;
}

LRESULT CSmartPropertyPage::OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled) {
    // Ids left behind would make AddLockTool take the controls for done, and a page made again
    // would show no tips. The locks themselves are kept for it.
    tooltipIds_.clear();
    // Owned by the page's top-level window, which may outlive the page: a page made again (the
    // embedded sheet adds its pages anew) makes its own.
    if (tooltip_ != nullptr && ::IsWindow(tooltip_)) ::DestroyWindow(tooltip_);
    tooltip_ = nullptr;
    tooltipCreated_ = false;
    handled = FALSE;
    return 0;
}

LRESULT CSmartPropertyPage::OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled) {
    // A locked control is disabled, so the pointer's messages over it come to the page: they go
    // on to the tooltip as the control's own, or its tip would never show.
    handled = FALSE;
    if (tooltip_ != nullptr && !tooltipIds_.empty()) {
        platform::ui::RelayAsChildMessage(tooltip_, m_hWnd, message, wparam, lparam);
    }
    return 0;
}

LRESULT CSmartPropertyPage::OnNotify(UINT, WPARAM, LPARAM lparam, BOOL& handled) {
    const auto* header = reinterpret_cast<const NMHDR*>(lparam);
    // Notifications of the sheet name the sheet as sender; those of the page's own controls are
    // passed on.
    if (header == nullptr ||
        (header->hwndFrom != m_hWnd && header->hwndFrom != ::GetParent(m_hWnd))) {
        handled = FALSE;
        return 1;
    }
    switch (header->code) {
        case PSN_APPLY:
            return OnApply();
        case PSN_SETACTIVE:
            return ReapplyPolicyLocks();
        // Zero lets the sheet go on: the page may lose the activation, the wizard may move or
        // finish, and a cancel is allowed.
        case PSN_KILLACTIVE:
        case PSN_RESET:
        case PSN_HELP:
        case PSN_WIZBACK:
        case PSN_WIZNEXT:
        case PSN_WIZFINISH:
        case PSN_QUERYCANCEL:
        case PSN_TRANSLATEACCELERATOR:
        case PSN_QUERYINITIALFOCUS:
            return 0;
    }
    handled = FALSE;
    return 0;
}

}  // namespace Orvex::TreePane
