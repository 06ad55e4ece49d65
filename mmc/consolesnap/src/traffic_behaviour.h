// The per-threat-type actions sheets of the traffic tasks: one page each that shows the seven
// threat types with their actions and edits the actions of the type chosen. A sheet works on its
// own copy of the caller's list (entries copied, not shared) and gives it back after OK.
#pragma once

#include "smart_property_page.h"
#include "traffic_actions.h"

#include "wtl/property_sheet.h"

#include "controls/list_view.h"
#include "user/controls.h"
#include "user/dialog.h"

#include <memory>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

namespace Orvex {

// The pages a modal sheet owns. A sheet lists it before its sheet base, so that the pages
// outlive the base, which releases page descriptions the sheet never took.
template <class... Pages>
struct SheetPageOwner {
    std::tuple<std::unique_ptr<Pages>...> owned;
};

// What the two per-threat-type pages share: the threat-type combo 555, the list 556 of the
// current actions that follows it (and that it follows) without a loop of notifications, and
// "По умолчанию" 557.
class CBehaviourPageBase : public CSmartPropertyPage {
public:
    static constexpr int kTypeId = 555;
    static constexpr int kListId = 556;
    static constexpr int kDefaultsId = 557;

    BEGIN_MSG_MAP(CBehaviourPageBase)
    COMMAND_HANDLER(kTypeId, CBN_SELCHANGE, OnTypeChanged)
    COMMAND_HANDLER(kDefaultsId, BN_CLICKED, OnDefaults)
    NOTIFY_HANDLER(kListId, LVN_ITEMCHANGED, OnRowChanged)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

protected:
    CBehaviourPageBase(WORD dialogId, const ConnectionHolder& connection);
    // Shows the type's actions in the action combos (completing the list).
    virtual void ShowType(LONG type) = 0;
    // Puts the type's action names into its row.
    virtual void WriteRow(LONG type) = 0;
    // Writes the default actions of every type.
    virtual void WriteDefaults() = 0;
    // Fills combo 555 and the list's rows (columns given) with the types; selects row 0 without
    // a notification loop and shows the first type.
    void InitTypes(const std::vector<std::pair<UINT, int>>& columns);
    LONG ChosenType() const;
    // Selects the type's row; its notification is the page's own and is not acted on.
    void SelectRowOf(LONG type);

private:
    LRESULT OnTypeChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefaults(WORD, WORD, HWND, BOOL&);
    LRESULT OnRowChanged(int, LPNMHDR header, BOOL&);

    bool suppressSelection_ = false;
};

// Dialog 613: threat type, first and second action, the current actions, "По умолчанию".
class CMailAdvancedBehaviourPage : public CBehaviourPageBase {
public:
    static constexpr WORD kDialogId = 613;
    static constexpr int kFirstId = 553;
    static constexpr int kSecondId = 554;

    explicit CMailAdvancedBehaviourPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CMailAdvancedBehaviourPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kFirstId, CBN_SELCHANGE, OnFirstChanged)
    COMMAND_HANDLER(kSecondId, CBN_SELCHANGE, OnSecondChanged)
    CHAIN_MSG_MAP(CBehaviourPageBase)
    END_MSG_MAP()

    void SetList(const TrafficActions::MailList& list);
    void GetList(TrafficActions::MailList& out) const { out = list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnFirstChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnSecondChanged(WORD, WORD, HWND, BOOL&);
    void ShowType(LONG type) override;
    void WriteRow(LONG type) override;
    void WriteDefaults() override;
    void FillSecond();

    TrafficActions::MailList list_;
};

class CMailAdvancedBehaviourSheet : private SheetPageOwner<CMailAdvancedBehaviourPage>,
                                    public CPropertySheetImpl<CMailAdvancedBehaviourSheet> {
public:
    CMailAdvancedBehaviourSheet(const ConnectionHolder& connection,
                                const TrafficActions::MailList& list);
    ~CMailAdvancedBehaviourSheet() override;

    BEGIN_MSG_MAP(CMailAdvancedBehaviourSheet)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    // The list as the page left it (the caller takes it only after OK).
    const TrafficActions::MailList& GetList() const noexcept { return result_; }

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    std::wstring title_;
    CMailAdvancedBehaviourPage* page_;
    TrafficActions::MailList result_;
};

// Dialog 614: threat type, action, the current actions, "По умолчанию".
class CWebAdvancedBehaviourPage : public CBehaviourPageBase {
public:
    static constexpr WORD kDialogId = 614;
    static constexpr int kActionId = 553;

    explicit CWebAdvancedBehaviourPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CWebAdvancedBehaviourPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kActionId, CBN_SELCHANGE, OnActionChanged)
    CHAIN_MSG_MAP(CBehaviourPageBase)
    END_MSG_MAP()

    void SetList(const TrafficActions::WebList& list);
    void GetList(TrafficActions::WebList& out) const { out = list_; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnActionChanged(WORD, WORD, HWND, BOOL&);
    void ShowType(LONG type) override;
    void WriteRow(LONG type) override;
    void WriteDefaults() override;

    TrafficActions::WebList list_;
};

class CAdvancedBehaviourSheet : private SheetPageOwner<CWebAdvancedBehaviourPage>,
                                public CPropertySheetImpl<CAdvancedBehaviourSheet> {
public:
    CAdvancedBehaviourSheet(const ConnectionHolder& connection,
                            const TrafficActions::WebList& list);
    ~CAdvancedBehaviourSheet() override;

    BEGIN_MSG_MAP(CAdvancedBehaviourSheet)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    END_MSG_MAP()

    const TrafficActions::WebList& GetList() const noexcept { return result_; }

private:
    LRESULT OnDestroy(UINT, WPARAM, LPARAM, BOOL& handled);

    std::wstring title_;
    CWebAdvancedBehaviourPage* page_;
    TrafficActions::WebList result_;
};

// The names of the threat types shown, in table order (from the text library; the numbers when
// it cannot be loaded).
std::vector<std::wstring> ThreatTypeNames();

}  // namespace Orvex
