// The application-control task node: the task's state page with its rules in the result pane,
// the edited settings saved when the view is left or the task started, the task's commands and
// toolbar, its six columns in the group's list, and its sheet ("Общие" with the schedule pages).
#pragma once

#include "base_node_item.h"
#include "node_kind.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "treepane/new_state_page.h"
#include "treepane/scope_editor.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

class CZedIzadoruTaskNode : public CBaseNodeItem<CZedIzadoruTaskNode>,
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
    BEGIN_COM_MAP(CZedIzadoruTaskNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, INodeSelector)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(206)
    BEGIN_SNAPINTOOLBARID_MAP(CZedIzadoruTaskNode)
    SNAPINTOOLBARID_ENTRY(290)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 4103;

    CZedIzadoruTaskNode();
    ~CZedIzadoruTaskNode() override;
    CZedIzadoruTaskNode(const CZedIzadoruTaskNode&) = delete;
    CZedIzadoruTaskNode& operator=(const CZedIzadoruTaskNode&) = delete;

    // A new connection: nothing edited for the previous computer is saved until the next view.
    void SetConnection(ConnectionHolder connection);
    // The five texts, then the name with text 820 appended while the policy locks the start.
    void SetTask(const TaskListEntry& entry);
    // Rewrites the scope item when the name or a text changed.
    void RefreshState(IConsole* console, bool flag);
    // The toolbar, and the status bar while the state page is shown.
    void UpdateDescriptionBar(IConsole* console);
    void UpdateTaskTexts(const TaskInfo& info);
    const std::wstring& GetStatusText() const noexcept { return m_statusText; }
    const std::wstring& GetNextStartText() const noexcept { return m_nextStartText; }

    // The page's edited settings sent after the question (when asked) when they differ from the
    // cached ones: E_ABORT when declined, E_FAIL when they do not read, the service's failure when
    // the save failed, else S_OK.
    HRESULT SaveControlSettings(INewStatePage* page, bool ask);
    HRESULT ShowProperties(IConsole* console);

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
    bool StartLockedByPolicy() const;
    HRESULT SendTaskData(IUnknown* control, bool fetch, bool init);
    std::wstring ErrorText(HRESULT hr) const;
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    HWND NotifyWindow() const;
    bool Post(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();
    HRESULT RunCommand(UINT id);

    ConnectionHolder m_connection;
    bool m_connectionChanged = false;
    platform::com_ptr<IUnknown> m_control;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_nodeName;
    std::wstring m_categoryText;
    std::wstring m_statusText;
    std::wstring m_timeText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    int m_cleanPages = 0;
    int m_pages = 0;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    CSnapInToolbarMap* m_toolbars = nullptr;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
