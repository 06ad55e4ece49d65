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
#include <vector>

namespace Orvex {

// The pages a modal sheet owns. A sheet lists it before its sheet base, so that the pages
// outlive the base, which releases page descriptions the sheet never took.
template <class... Pages>
struct SheetPageOwner {
    std::tuple<std::unique_ptr<Pages>...> owned;
};

// Dialog 613: threat type, first and second action, the current actions, "По умолчанию".
class CMailAdvancedBehaviourPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 613;
    static constexpr int kTypeId = 555;
    static constexpr int kFirstId = 553;
    static constexpr int kSecondId = 554;
    static constexpr int kListId = 556;
    static constexpr int kDefaultsId = 557;

    explicit CMailAdvancedBehaviourPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CMailAdvancedBehaviourPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kTypeId, CBN_SELCHANGE, OnTypeChanged)
    COMMAND_HANDLER(kFirstId, CBN_SELCHANGE, OnFirstChanged)
    COMMAND_HANDLER(kSecondId, CBN_SELCHANGE, OnSecondChanged)
    COMMAND_HANDLER(kDefaultsId, BN_CLICKED, OnDefaults)
    NOTIFY_HANDLER(kListId, LVN_ITEMCHANGED, OnRowChanged)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetList(const TrafficActions::MailList& list);
    void GetList(TrafficActions::MailList& out) const { out = list_; }

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTypeChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnFirstChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnSecondChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefaults(WORD, WORD, HWND, BOOL&);
    LRESULT OnRowChanged(int, LPNMHDR header, BOOL&);
    LONG ChosenType() const;
    void ShowType(LONG type);
    void FillSecond();
    void WriteRow(LONG type);
    void SelectRowOf(LONG type);

    TrafficActions::MailList list_;
    bool suppressSelection_ = false;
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
class CWebAdvancedBehaviourPage : public CSmartPropertyPage {
public:
    static constexpr WORD kDialogId = 614;
    static constexpr int kTypeId = 555;
    static constexpr int kActionId = 553;
    static constexpr int kListId = 556;
    static constexpr int kDefaultsId = 557;

    explicit CWebAdvancedBehaviourPage(const ConnectionHolder& connection);

    BEGIN_MSG_MAP(CWebAdvancedBehaviourPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    COMMAND_HANDLER(kTypeId, CBN_SELCHANGE, OnTypeChanged)
    COMMAND_HANDLER(kActionId, CBN_SELCHANGE, OnActionChanged)
    COMMAND_HANDLER(kDefaultsId, BN_CLICKED, OnDefaults)
    NOTIFY_HANDLER(kListId, LVN_ITEMCHANGED, OnRowChanged)
    CHAIN_MSG_MAP(CSmartPropertyPage)
    END_MSG_MAP()

    void SetList(const TrafficActions::WebList& list);
    void GetList(TrafficActions::WebList& out) const { out = list_; }

    bool OnKillActive() override { return true; }
    bool StorePageData() override { return true; }
    bool ApplySettings() override { return true; }

private:
    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnTypeChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnActionChanged(WORD, WORD, HWND, BOOL&);
    LRESULT OnDefaults(WORD, WORD, HWND, BOOL&);
    LRESULT OnRowChanged(int, LPNMHDR header, BOOL&);
    LONG ChosenType() const;
    void ShowType(LONG type);
    void WriteRow(LONG type);
    void SelectRowOf(LONG type);

    TrafficActions::WebList list_;
    bool suppressSelection_ = false;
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
