// The base of the embedded settings sheet's pages: the help link (control 279), and controls
// locked by policy, kept disabled with a tooltip that says why.
#pragma once

#include "atl/window.h"
#include "gdi/wingdi.h"

#include "controls/property_sheet.h"
#include "kernel/types.h"
#include "user/cursor.h"
#include "user/input.h"

#include <optional>
#include <set>
#include <string>

namespace Orvex::TreePane {

// Posted by a page to itself after its initialisation: the policy locks are applied again.
inline constexpr UINT WM_REAPPLY_POLICY_LOCKS = 0x8002;
// The lock tooltip's text.
inline constexpr UINT kPolicyLockTextId = 5008;

class CSmartPropertyPage : public CDialogImplBase {
public:
    explicit CSmartPropertyPage(WORD dialogId, LPCWSTR helpFile = nullptr);
    ~CSmartPropertyPage() override;
    CSmartPropertyPage(const CSmartPropertyPage&) = delete;
    CSmartPropertyPage& operator=(const CSmartPropertyPage&) = delete;

    BEGIN_MSG_MAP(CSmartPropertyPage)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(279, 0, OnHelpLink)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_REAPPLY_POLICY_LOCKS, OnReapplyLocks)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouse)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnMouse)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnMouse)
    END_MSG_MAP()

    // The apply notification's answer; 0 in the base.
    virtual int OnApply() { return 0; }
    // Disables every locked control again and gives it the tooltip; 0 (also the answer to the
    // set-active notification: the page accepts activation).
    virtual int ReapplyPolicyLocks();
    // The help topic; 0 means no topic.
    virtual int GetHelpTopic() { return 0; }

    // The page's description for a sheet.
    PROPSHEETPAGEW* GetPageDescription() noexcept { return &m_psp; }
    HPROPSHEETPAGE Create() { return CreatePropertySheetPageW(&m_psp); }
    // Sets the page's title.
    void SetTitle(LPCWSTR title);
    // Opens the page's help topic.
    void ShowHelp();

    // Locks (disabled, with the tooltip) or unlocks (enabled, without it) a control; a lock
    // set before the window exists is applied at its initialisation. False for an unlock of a
    // control that does not exist.
    bool SetPolicyLock(int id, bool locked);
    // Enables or disables an unlocked control; a locked control stays disabled and only gains
    // (enable) or loses the tooltip. False when the page or the control does not exist.
    bool EnableControl(int id, bool enable);
    bool IsPolicyLocked(int id) const { return locked_.count(id) != 0; }
    // Enables every locked control, drops its tooltip and empties the set; true.
    bool UnlockAll();
    // The number of the control's text (at most 9 characters: digits and '-' up to the first
    // '.'), at least minimum and at most maximum; a value put in its place is written back.
    int GetClampedInt(int id, int minimum, std::optional<int> maximum = std::nullopt);

    // The locked controls that carry the tooltip now.
    const std::set<int>& tooltipIds() const noexcept { return tooltipIds_; }
    // False keeps the page object alive when the sheet releases it.
    void SetAutoDelete(bool autoDelete) noexcept { autoDelete_ = autoDelete; }

protected:
    // Derived pages that handle WM_INITDIALOG call this first.
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

private:
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelpLink(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnReapplyLocks(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    bool AddLockTool(int id);
    bool RemoveLockTool(int id);
    static INT_PTR StartPageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static UINT PageCallback(HWND hwnd, UINT message, LPPROPSHEETPAGEW page) noexcept;

    PROPSHEETPAGEW m_psp{};
    std::wstring title_;
    bool tooltipCreated_ = false;
    std::set<int> locked_;
    std::set<int> tooltipIds_;
    HWND tooltip_ = nullptr;
    HCURSOR handCursor_ = nullptr;
    HFONT linkFont_ = nullptr;
    std::wstring helpFile_;
    bool autoDelete_ = true;
};

}  // namespace Orvex::TreePane
