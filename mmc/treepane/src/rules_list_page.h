// The rule list page of the application-control task (dialog 268): an owner-data list of the
// task's rules with links to add, edit and delete them; the settings edited stay in the page
// until the frame reads them back.
#pragma once

#include "action_links.h"
#include "smart_dialog.h"
#include "state_page_support.h"

#include "atl/window.h"
#include "settings/application_control_settings.h"
#include "treepane/taskpad.h"
#include "wtl/list_view.h"

#include "com/owners.h"
#include "com/variant.h"
#include "user/input.h"
#include "user/message.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex::TreePane {

// Posted to the list's parent after a double click in the list.
inline constexpr UINT WM_RULE_LIST_DBLCLK = WM_APP + 14;

// The rule and exclusion lists: a double click posts WM_RULE_LIST_DBLCLK to the parent, and
// there is no context menu.
class CRulesListView : public CWindowImpl<CRulesListView, CListViewCtrl> {
public:
    CRulesListView() = default;
    ~CRulesListView() override;
    CRulesListView(const CRulesListView&) = delete;
    CRulesListView& operator=(const CRulesListView&) = delete;

    BEGIN_MSG_MAP(CRulesListView)
    MESSAGE_HANDLER(WM_LBUTTONDBLCLK, OnDoubleClick)
    MESSAGE_HANDLER(WM_CONTEXTMENU, OnContextMenu)
    END_MSG_MAP()

    // The list of the control, for calls on the list view itself.
    CListViewCtrl List() const { return CListViewCtrl(m_hWnd); }

private:
    LRESULT OnDoubleClick(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnContextMenu(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
};

// The texts of a rule's cells: column 0 action, 1 user, 2 kind, 3 exclusions, 4 scope, 5 name,
// 6 origin; empty for a value without a text or another column.
std::wstring RuleCellText(const Settings::ApplicationControlRule& rule, int column);
// The kind's text ("По цифровому сертификату", "По хэшу SHA256", "По пути"); empty otherwise.
std::wstring RuleKindText(LONG kind);
// Copies text into a buffer of size characters, terminated; a cut text ends in "..." when the
// buffer holds at least four characters. Nothing for a null buffer or a size below 1.
void CopyCellText(const std::wstring& text, wchar_t* buffer, int size);

class CRulesListPage : public CSmartDialog, public CLinksCollection<CRulesListPage> {
public:
    CRulesListPage();
    ~CRulesListPage() override;

    BEGIN_MSG_MAP(CRulesListPage)
    MESSAGE_HANDLER(WM_INITDIALOG, OnInitDialog)
    MESSAGE_HANDLER(WM_ERASEBKGND, OnEraseBackground)
    MESSAGE_HANDLER(WM_CTLCOLORSTATIC, OnCtlColorStatic)
    MESSAGE_HANDLER(WM_SIZE, OnSize)
    MESSAGE_HANDLER(WM_DESTROY, OnDestroy)
    MESSAGE_HANDLER(WM_RULE_LIST_DBLCLK, OnListDoubleClick)
    NOTIFY_HANDLER(kListId, LVN_GETDISPINFOW, OnGetDispInfo)
    NOTIFY_HANDLER(kListId, LVN_KEYDOWN, OnKeyDown)
    CHAIN_MSG_MAP(CSmartDialog)
    CHAIN_MSG_MAP(CLinksCollection<CRulesListPage>)
    END_MSG_MAP()

    static constexpr int kListId = 407;

    // Keeps the task type and the callback's IVLTaskPad; without one the links do nothing.
    virtual HRESULT Init(int taskType, IUnknown* callback);
    // Takes the application-control settings of a 4103 task (E_INVALIDARG, nothing changed,
    // when they cannot be read) unless they equal those it was given last, so that edits made
    // since stay; a text or another task type only resets the list.
    virtual HRESULT SetData(const VARIANT& state, const VARIANT& settings,
                            const VARIANT& statistics, const VARIANT& predefined,
                            const wchar_t* scheduling, const wchar_t* nextStart);
    // Copies the page's current settings into the record.
    virtual void GetSettings(Settings::ApplicationControlSettings& settings) const;

    HWND CreatePage(HWND parent);
    void OnLinkClicked(int id);

    // The commands of the links, also for Enter, Delete and a double click.
    void AddRule();
    void EditSelectedRule();
    void DeleteSelectedRules();

    const Settings::ApplicationControlSettings& settings() const noexcept { return settings_; }

private:
    Settings::SharedList<Settings::ApplicationControlRule>& Rules();
    // Item count 0, then the rules' count, row 0 visible.
    void ResetList();

    LRESULT OnInitDialog(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnEraseBackground(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnCtlColorStatic(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnSize(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnDestroy(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnListDoubleClick(UINT message, WPARAM wparam, LPARAM lparam, BOOL& handled);
    LRESULT OnGetDispInfo(int id, NMHDR* header, BOOL& handled);
    LRESULT OnKeyDown(int id, NMHDR* header, BOOL& handled);

    HBRUSH whiteBrush_ = nullptr;
    PageBackground background_;
    RECT listRect_{10, 10, 80, 120};
    // The links and their box below the list, at their places in the template.
    std::vector<std::pair<HWND, POINT>> below_;
    int taskType_ = 0;
    platform::com_ptr<IVLTaskPad> taskPad_;
    CRulesListView rulesList_;
    bool hasData_ = false;
    Settings::ApplicationControlSettings settings_;
    // What SetData was given last, to tell a change of the service's settings from a refresh.
    Settings::ApplicationControlSettings received_;
};

}  // namespace Orvex::TreePane
