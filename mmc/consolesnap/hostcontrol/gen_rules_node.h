// A rule-generator task node: the task's state page in the result pane, its start and stop
// commands and toolbar, its six columns in the group's list, and its sheet ("Общие" with the
// schedule pages).
#pragma once

#include "base_node_item.h"
#include "node_kind.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "treepane/scope_editor.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

// INodeSelector is the base that stands for the node's COM identity, so a holder drops its
// reference through a cast to INodeSelector, as CHostControlNode does. Two method names serve two
// callers each: ShowProperties and OnRefresh have one form that takes an IConsole for the group
// and console, and one for the taskpad or the statistics window.
class CGenRulesTaskNode : public CBaseNodeItem<CGenRulesTaskNode>,
                          public CComObjectRootEx<CComSingleThreadModel>,
                          public INodeSelector,
                          public TaskpadOpenLogVisitor,
                          public TaskpadShowPropertiesVisitor,
                          public TaskpadRefreshVisitor,
                          public TaskpadShowHelpVisitor,
                          public TaskpadStartTaskVisitor,
                          public TaskpadStopTaskVisitor,
                          public Util::IRefreshSink {
public:
    // With this many bases the map has to say which one answers IUnknown. It names INodeSelector,
    // and every query for IUnknown must give the same pointer, so both entries lead to that base.
    BEGIN_COM_MAP(CGenRulesTaskNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, INodeSelector)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    // Resource ids of the node's menu and toolbar. UpdateMenuState and UpdateToolbarButton receive
    // the ids of the items inside them.
    SNAPINMENUID(627)
    BEGIN_SNAPINTOOLBARID_MAP(CGenRulesTaskNode)
    SNAPINTOOLBARID_ENTRY(624)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 8196;

    // Takes no arguments because CreateInstance builds the object by default construction. The
    // task arrives afterwards through Init, which the group calls once it holds a reference.
    CGenRulesTaskNode();
    ~CGenRulesTaskNode() override;
    // A copy would duplicate the reference count and the borrowed raw pointers.
    CGenRulesTaskNode(const CGenRulesTaskNode&) = delete;
    CGenRulesTaskNode& operator=(const CGenRulesTaskNode&) = delete;

    // Binds the node to its task: name, description, category text and the other texts.
    void Init(ConnectionHolder connection, const TaskInfo& info, HWND notifyWindow);
    void SetConnection(ConnectionHolder connection) { m_connection = std::move(connection); }
    // Name and description from the entry; the texts again when its descriptor changed, else
    // the state page refreshed when asked.
    void UpdateFromEntry(const TaskListEntry& entry, bool refresh);
    void UpdateDescriptionBar(IConsole* console);
    void ApplyTaskInfo(const TaskInfo& info);
    HRESULT ShowProperties(IConsole* console);

    // A reference into m_info, so it shows later updates as well. To compare old with new, copy
    // the value first, as the group does with CurrentState.
    const TaskInfo& Info() const noexcept { return m_info; }
    // May be GUID_NULL; the group then matches the node to its task by the runtime id.
    const GUID& TaskId() const noexcept { return m_info.PersistentInfo.PersistentTaskId; }
    const std::wstring& GetDescription() const noexcept { return m_description; }
    const std::wstring& GetNextStartText() const noexcept { return m_nextStartText; }
    // The five texts the group compares before and after an update.
    std::wstring ChangeKey() const;

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);

    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                IUnknown* unknown, DATA_OBJECT_TYPES type) override;
    // S_FALSE tells MMC that there are no pages for this kind of data object. The sheet is offered
    // from the tree and from the result list alike.
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param, CSnapInObjectRootBase* object,
                             DATA_OBJECT_TYPES type) override;
    // Hands out a bare pointer, so the text behind it has to outlive the call; a local string
    // would dangle.
    LPOLESTR GetColumnText(int column) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    // The node is a leaf: it inserts no children below itself.
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) override { return S_FALSE; }
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    // The group's RefreshView passes a null console here, so the body must not count on one.
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetPropertiesVerbState() override;
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    // Makes Open the action of a double click, so the node is entered and its sheet is not shown.
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 11116; }

    // INodeSelector: requests posted to the connection's notification window.
    HRESULT SelectNode(long nodeKind) noexcept override;
    HRESULT ActivateNode(long nodeKind) noexcept override;
    HRESULT ShowNodeProperties(long nodeKind) noexcept override;

    // Taskpad visitors.
    int OpenLog(int nodeKind) override;
    // Overload resolution goes by the argument: ShowProperties(0) lands here,
    // ShowProperties(nullptr) in the IConsole form.
    int ShowProperties(int nodeKind) override;
    int Refresh() override;
    int ShowHelp(int nodeKind) override;
    int StartTask(int nodeKind) override;
    int StopTask(int nodeKind) override;
    // Util::IRefreshSink: statistics arrived.
    void OnRefresh() override;

    IUnknown* Control() const noexcept { return m_control.get(); }
    // Stores the pointer without taking a reference. The group calls it in OnExpand before the
    // node is inserted, so the node has its console by the time MMC can show it.
    void SetConsole(IConsole* console) noexcept { m_console = console; }

private:
    TaskListEntry FindTask() const;
    // Category 3 is also the value that CategoryRank in the group sorts second.
    bool IsGroupTask() const { return static_cast<int>(m_info.PersistentInfo.Category) == 3; }
    bool SchedulingForbidden() const;
    HRESULT SendTaskData(IUnknown* control, bool fetch, bool init);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    bool Post(UINT message, WPARAM wparam) const;
    // The task id as text in the transfer slot, then the request posted.
    void PostWithTaskId(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();
    void RunCommand(UINT id);

    ConnectionHolder m_connection;
    // Info() and TaskId() point into this member, so replacing it changes what their callers see.
    TaskInfo m_info;
    platform::com_ptr<IUnknown> m_control;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_description;
    std::wstring m_categoryText;
    std::wstring m_statusText;
    std::wstring m_timeText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::wstring m_emptyText;
    int m_cleanPages = 0;
    int m_pages = 0;
    // Owned here and destroyed with the node; empty until a window has been made.
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_wasActive = false;
    CSnapInToolbarMap* m_toolbars = nullptr;
    // Borrowed from SetConsole, null before that call.
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
