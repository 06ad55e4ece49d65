// The base of every property page of the snap-in: change tracking over the pages of one sheet
// and the apply protocol built on it, controls locked by policy (kept disabled, with a tooltip
// that says so), the help link (control 471), and the page's entry in the connection's
// open-sheet registry.
#pragma once

#include "atl/window.h"
#include "connector/connector_registry.h"
#include "gdi/wingdi.h"

#include "com/guid.h"
#include "controls/property_sheet.h"
#include "kernel/types.h"
#include "user/cursor.h"
#include "user/input.h"

#include <set>

namespace Orvex {

// Posted by a page to itself after its initialisation: the policy locks are applied again.
inline constexpr UINT WM_REAPPLY_POLICY_LOCKS = 0x8002;
// The text of the policy tooltip.
inline constexpr UINT kPolicyLockTextId = 174;

class CSmartPropertyPage : public CDialogImplBase {
public:
    // Counters may be null: such a page sends its settings on every apply that stored them.
    // Each counter given is incremented.
    CSmartPropertyPage(WORD dialogId, const ConnectionHolder& connection, int* cleanPages,
                       int* pages, int itemId, const GUID& objectId);
    ~CSmartPropertyPage() override;
    CSmartPropertyPage(const CSmartPropertyPage&) = delete;
    CSmartPropertyPage& operator=(const CSmartPropertyPage&) = delete;

    BEGIN_MSG_MAP(CSmartPropertyPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_SETCURSOR, OnSetCursor)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_HELP, OnHelp)
    COMMAND_HANDLER(471, 0, OnHelpLink)
    MESSAGE_HANDLER(WM_REAPPLY_POLICY_LOCKS, OnReapplyLocks)
    MESSAGE_HANDLER(WM_NOTIFY, OnNotify)
    MESSAGE_HANDLER(WM_MOUSEMOVE, OnMouse)
    MESSAGE_HANDLER(WM_LBUTTONDOWN, OnMouse)
    MESSAGE_HANDLER(WM_LBUTTONUP, OnMouse)
    END_MSG_MAP()

    // Re-applies the policy locks; true.
    virtual bool OnSetActive();
    virtual bool OnKillActive() { return true; }
    // The apply protocol: a modified page stores its values, and the page that leaves the whole
    // sheet clean sends them; false keeps the sheet open on this page.
    virtual bool OnApply();
    // The help topic; 0 means no help link.
    virtual int GetHelpTopic() { return 0; }
    // Validates the page and stores its values; false keeps the sheet on this page.
    virtual bool StorePageData() = 0;
    // Sends the collected settings; false when that failed.
    virtual bool ApplySettings() = 0;

    // The page's description for a sheet.
    PROPSHEETPAGEW* GetPageDescription() noexcept { return &m_psp; }
    HPROPSHEETPAGE Create() { return CreatePropertySheetPageW(&m_psp); }

    // Marks the page modified or clean, moving the clean-page counter and telling the sheet;
    // nothing when the state does not change.
    void SetDirty(bool modified);
    bool IsDirty() const noexcept { return modified_; }
    // True without counters, or when no page of the group is modified.
    bool AllPagesClean() const;
    // Enables or disables a control; a locked control stays disabled and only gains (enable)
    // or loses the policy tooltip. False when the page or the control does not exist.
    bool EnableControl(int id, bool enable);
    // Locks (disabled, with the tooltip) or unlocks a control; locking answers whether the id
    // was newly locked.
    bool SetPolicyLock(int id, bool locked);
    // The edit's number, its text filtered to digits and '-' up to the first '.', clamped to
    // [min, max]; a corrected or filtered text is written back.
    int GetClampedInt(int id, int min, int max);
    // The edit's number, at least min (written back when below); other text is left alone.
    int GetIntAtLeast(int id, int min);
    // Hides the sheet's Cancel button and moves OK into its place.
    void HideCancelButton();
    // Resizes the control to its text; false when it or its font is missing.
    bool FitControlToText(int id);
    // Opens the page's help topic.
    void ShowHelp();
    // False keeps the page object alive when the sheet releases it.
    void SetAutoDelete(bool autoDelete) noexcept { autoDelete_ = autoDelete; }

    const ConnectionHolder& connection() const noexcept { return connection_; }
    // The controls that carry the policy tooltip now.
    const std::set<int>& tippedControls() const noexcept { return tipped_; }

    // Keeps the modified state across filling the controls.
    class ModifiedStateGuard {
    public:
        explicit ModifiedStateGuard(CSmartPropertyPage& page)
            : page_(page), saved_(page.IsDirty()) {}
        ~ModifiedStateGuard() { page_.SetDirty(saved_); }
        ModifiedStateGuard(const ModifiedStateGuard&) = delete;
        ModifiedStateGuard& operator=(const ModifiedStateGuard&) = delete;

    private:
        CSmartPropertyPage& page_;
        bool saved_;
    };

protected:
    // Derived pages that handle WM_INITDIALOG call this first.
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

private:
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSetCursor(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelp(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnHelpLink(WORD code, WORD id, HWND control, BOOL& handled);
    LRESULT OnReapplyLocks(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnNotify(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnMouse(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);

    void ReapplyLocks();
    bool AddLockTool(int id);
    bool RemoveLockTool(int id);

    static INT_PTR StartPageProc(HWND hwnd, UINT message, WPARAM wparam, LPARAM lparam) noexcept;
    static UINT PageCallback(HWND hwnd, UINT message, LPPROPSHEETPAGEW page) noexcept;

    PROPSHEETPAGEW m_psp{};
    bool tooltipCreated_ = false;
    bool modified_ = false;
    ConnectionHolder connection_;
    int* cleanPages_;
    int* pages_;
    std::set<int> locked_;
    std::set<int> tipped_;
    HWND tooltip_ = nullptr;
    HFONT linkFont_ = nullptr;
    int itemId_;
    GUID objectId_;
    bool autoDelete_ = true;
    HCURSOR handCursor_ = nullptr;
};

}  // namespace Orvex
