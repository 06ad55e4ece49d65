// The cloud reputation service node: the task's state page in the result pane, the task's
// commands and toolbar, its four status columns in the group's list, and its sheets (the general
// and connection pages with the schedule pages, or the schedule pages alone).
#pragma once

#include "base_node_item.h"
#include "node_kind.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "settings/predefined_tasks_settings.h"
#include "treepane/scope_editor.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class CNubisNode : public CBaseNodeItem<CNubisNode>,
                   public CComObjectRootEx<CComSingleThreadModel>,
                   public INodeSelector,
                   public TaskpadOpenLogVisitor,
                   public TaskpadShowPropertiesVisitor,
                   public TaskpadRefreshVisitor,
                   public TaskpadShowHelpVisitor,
                   public TaskpadStartTaskVisitor,
                   public TaskpadStopTaskVisitor,
                   public TaskpadSuspendTaskVisitor,
                   public TaskpadResumeTaskVisitor,
                   public Util::IRefreshSink {
public:
    BEGIN_COM_MAP(CNubisNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, INodeSelector)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(206)
    BEGIN_SNAPINTOOLBARID_MAP(CNubisNode)
    SNAPINTOOLBARID_ENTRY(290)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 4102;

    CNubisNode();
    ~CNubisNode() override;
    CNubisNode(const CNubisNode&) = delete;
    CNubisNode& operator=(const CNubisNode&) = delete;

    void SetConnection(ConnectionHolder connection) { m_connection = std::move(connection); }

    // The four status texts, then the name with text 820 appended while the policy locks the
    // task's start.
    void UpdateFromEntry(const TaskListEntry& entry);
    void UpdateFromTaskInfo(const TaskListEntry& entry) { UpdateFromEntry(entry); }
    // Rewrites the scope item when the name or a column changed.
    void UpdateScopeItem(IConsole* console) { RefreshScopeItem(console, false); }
    void RefreshScopeItem(IConsole* console, bool flag);
    // The toolbar, and the status bar while the state page is shown.
    void ShowDescriptionText(IConsole* console) { RefreshToolbarAndStatus(console); }
    void RefreshToolbarAndStatus(IConsole* console);
    void UpdateStatusTexts(const TaskInfo& info);
    const std::wstring& GetStatusText() const noexcept { return m_stateText; }

    // The task commands: queued, no reply awaited; S_OK.
    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT SuspendTask();
    HRESULT ResumeTask();
    HRESULT OpenTaskLog();
    HRESULT ShowScheduleSheet(IConsole* console);
    HRESULT ShowPropertiesSheet(IConsole* console);
    // The group's request for kind 33's status sheet: there is none.
    HRESULT ShowStatusSheet(IConsole*) { return E_NOTIMPL; }

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);

    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                IUnknown* unknown, DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT ControlbarNotify(IControlbar* controlbar, IExtendControlbar* extend,
                             CSnapInToolbarMap* toolbars, MMC_NOTIFY_TYPE event, LPARAM arg,
                             LPARAM param, CSnapInObjectRootBase* object,
                             DATA_OBJECT_TYPES type) override;
    LPOLESTR GetColumnText(int column) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 12070; }

    // INodeSelector: requests posted to the connection's notification window.
    HRESULT SelectNode(long nodeKind) noexcept override;
    HRESULT ActivateNode(long nodeKind) noexcept override;
    HRESULT ShowNodeProperties(long nodeKind) noexcept override;

    // Taskpad visitors.
    int OpenLog(int nodeKind) override;
    int ShowProperties(int nodeKind) override;
    int Refresh() override;
    int ShowHelp(int nodeKind) override;
    int StartTask(int nodeKind) override;
    int StopTask(int nodeKind) override;
    int SuspendTask(int nodeKind) override;
    int ResumeTask(int nodeKind) override;
    // Util::IRefreshSink: statistics arrived.
    void OnRefresh() override;

    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    void SetConsole(IConsole* console) noexcept { m_console = console; }

private:
    CTaskListCache* TaskList() const;
    TaskListEntry FindTask() const;
    std::optional<Settings::PredefinedTasksSettings> PredefinedSettings() const;
    bool StartLockedByPolicy() const;
    // The task's data collected and given to the control when it is the state page (Init first
    // when asked); E_FAIL for another control.
    HRESULT SendTaskData(IUnknown* control, bool fetch, bool init);
    void CollectTaskData(bool fetch, VARIANT* taskInfo, VARIANT* settings, VARIANT* statistics,
                         VARIANT* predefined);
    std::wstring ErrorText(HRESULT hr) const;
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind, DATA_OBJECT_TYPES type);
    HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                             int sheetKind);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    HWND NotifyWindow() const;
    bool Post(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();

    ConnectionHolder m_connection;
    platform::com_ptr<IUnknown> m_control;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_nodeName;
    std::wstring m_stateText;
    std::wstring m_timeText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    CSnapInToolbarMap* m_toolbars = nullptr;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
