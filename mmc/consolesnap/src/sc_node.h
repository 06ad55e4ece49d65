// The script-checking node: MMC's message view until the console asks for the result view, then
// the task's state page; the task's commands, menu and toolbar by state and policy lock, its
// four status columns in the group's list, its settings sheet and its one-page statistics and
// schedule sheets.
#pragma once

#include "base_node_item.h"
#include "node_kind.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "settings/predefined_tasks_settings.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class CSCNode : public CBaseNodeItem<CSCNode>,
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
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(214)
    BEGIN_SNAPINTOOLBARID_MAP(CSCNode)
    SNAPINTOOLBARID_ENTRY(291)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 4098;

    CSCNode();
    ~CSCNode() override;
    CSCNode(const CSCNode&) = delete;
    CSCNode& operator=(const CSCNode&) = delete;

    void SetConnection(ConnectionHolder connection) { m_connection = std::move(connection); }

    // The task's name, with text 820 while the policy locks its start, and the four columns.
    void UpdateFromEntry(const TaskListEntry& entry);
    void UpdateTexts(const TaskInfo& info);
    // Rewrites the scope item when the name or a column changed.
    void UpdateScopeItem(IConsole* console);
    // The toolbar, and the description bar while the state page is shown.
    void ShowDescriptionText(IConsole* console);

    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT SuspendTask();
    HRESULT ResumeTask();
    HRESULT OpenLog();
    HRESULT ExportSettings();
    HRESULT ImportSettings();
    // The one-page sheets over the console's main window, one per task; the node's own sheet.
    HRESULT ShowStatisticsSheet(IConsole* console);
    HRESULT ShowScheduleSheet(IConsole* console);
    HRESULT ShowPropertiesSheet(IConsole* console);

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    // The state of a toolbar button by the task's state and the policy lock.
    bool GetButtonState(UINT id, MMC_BUTTON_STATE state);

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
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) override { return S_OK; }
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return m_consoleHelp ? 11111 : 82183; }

    int OpenLog(int nodeKind) override;
    int ShowProperties(int nodeKind) override;
    int Refresh() override;
    int ShowHelp(int nodeKind) override;
    int StartTask(int nodeKind) override;
    int StopTask(int nodeKind) override;
    int SuspendTask(int nodeKind) override;
    int ResumeTask(int nodeKind) override;
    void OnRefresh() override;

    IUnknown* Control() const noexcept { return m_control.get(); }
    bool PendingView() const noexcept { return m_pendingView; }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    void SetConsole(IConsole* console) noexcept { m_console = console; }

private:
    CTaskListCache* TaskList() const;
    TaskListEntry FindTask() const;
    std::optional<Settings::PredefinedTasksSettings> PredefinedSettings() const;
    bool StartLockedByPolicy() const;
    std::wstring ErrorText(HRESULT hr) const;
    // The task's data from the caches (its settings loaded anew when fetching) given to the
    // control when it is the state page, Init first when asked; E_FAIL for another control.
    HRESULT SendTaskData(IUnknown* control, bool fetch, bool init);
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind, DATA_OBJECT_TYPES type);
    HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                             int sheetKind);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    bool Post(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();

    ConnectionHolder m_connection;
    platform::com_ptr<IUnknown> m_control;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_stateText;
    std::wstring m_timeText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_pendingView = true;
    bool m_consoleHelp = true;
    int m_cleanPages = 0;
    int m_pages = 0;
    CSnapInToolbarMap* m_toolbars = nullptr;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
