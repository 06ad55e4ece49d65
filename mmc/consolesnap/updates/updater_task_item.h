// One update task of the updates group: its state page control, its five texts in the group's
// list, its commands, menus, toolbar and refresh timer, and its property sheets.
#pragma once

#include "base_node_item.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "datastruct/task_schedule_calculator.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

class CUpdaterTaskItem : public CBaseNodeItem<CUpdaterTaskItem>,
                         public CComObjectRootEx<CComSingleThreadModel>,
                         public IUnknown,
                         public TaskpadOpenLogVisitor,
                         public TaskpadShowPropertiesVisitor,
                         public TaskpadRefreshVisitor,
                         public TaskpadShowHelpVisitor,
                         public TaskpadStartTaskVisitor,
                         public TaskpadStopTaskVisitor,
                         public Util::IRefreshSink {
public:
    BEGIN_COM_MAP(CUpdaterTaskItem)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    BEGIN_SNAPINTOOLBARID_MAP(CUpdaterTaskItem)
    SNAPINTOOLBARID_ENTRY(292)
    END_SNAPINTOOLBARID_MAP()

    static constexpr LONG kBasesTask = 16385;
    static constexpr LONG kModulesTask = 16386;
    static constexpr LONG kCopyTask = 16387;
    static constexpr LONG kRollbackTask = 16388;

    // Sheet kinds, also the open-sheet registry's kinds.
    static constexpr int kFullSheet = 1;
    static constexpr int kStatisticsSheet = 2;
    static constexpr int kScheduleSheet = 3;
    static constexpr int kRunAsSheet = 4;

    CUpdaterTaskItem();
    ~CUpdaterTaskItem() override;
    CUpdaterTaskItem(const CUpdaterTaskItem&) = delete;
    CUpdaterTaskItem& operator=(const CUpdaterTaskItem&) = delete;

    // Name, images, category text and the task's texts.
    void Init(ConnectionHolder connection, const TaskInfo& task);
    void SetConnection(ConnectionHolder connection);
    // The entry's descriptor and name, then the texts.
    void UpdateFromEntry(const TaskListEntry& entry);
    // Copies the descriptor, follows the run, makes the texts anew and refreshes the control.
    void UpdateFromTaskInfo(const TaskInfo& task);
    // The task's entry by its id and run (the last run when none runs); false when absent.
    bool FindCachedEntry(TaskListEntry& entry) const;
    // Both toolbar buttons of the component that shows the item evaluated again.
    void UpdateToolbarStates();
    // Stops the timer and destroys the refresh window before the item leaves the tree.
    void DestroyRefreshWindow();

    const TaskInfo& Task() const noexcept { return m_task; }
    const GUID& TaskId() const noexcept { return m_task.PersistentInfo.PersistentTaskId; }
    LONG TaskType() const noexcept { return static_cast<LONG>(m_task.PersistentInfo.Type); }
    LONG Category() const noexcept { return static_cast<LONG>(m_task.PersistentInfo.Category); }
    // Columns 1 to 5: category, status, start time, schedule, next start.
    const std::wstring& ColumnText(int column) const { return m_columns[column - 1]; }
    int Progress() const noexcept { return m_progress; }
    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    CRefreshStatWindow* RefreshWindow() const noexcept { return m_refreshWindow.get(); }
    // The image of a task type: 16 database update, 17 module update, 18 copy, 19 rollback.
    static int ImageOfType(LONG type) noexcept;

    // The commands; queued, no reply awaited.
    HRESULT StartTask();
    HRESULT StopTask();
    // The journal of the current run, or with lastRunWhenIdle of the last one when none runs.
    HRESULT OpenTaskLog(bool lastRunWhenIdle);
    // Kind 1 the full sheet; 2 statistics, 3 schedule, 4 run-as.
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT OpenPropertySheet(IConsole* console) { return ShowSheet(console, kFullSheet); }

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    bool IsToolbarButtonEnabled(UINT id) const;
    BOOL UpdateToolbarButton(UINT id, BYTE state) {
        return state == ENABLED && IsToolbarButtonEnabled(id) ? TRUE : FALSE;
    }

    // The node base's slots.
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* insertionAllowed,
                         DATA_OBJECT_TYPES type) override;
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
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) override { return S_FALSE; }
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnRename(IConsole*, LPOLESTR) override { return S_FALSE; }
    HRESULT OnDblClick(IConsole* console) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetPropertiesVerbState() override {
        return TaskType() == kRollbackTask || TaskId() == GUID_NULL ? HIDDEN : ENABLED;
    }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return HIDDEN; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override;

    // Taskpad visitors.
    int OpenLog(int nodeKind) override;
    int ShowProperties(int nodeKind) override;
    int Refresh() override;
    int ShowHelp(int nodeKind) override;
    int StartTask(int nodeKind) override;
    int StopTask(int nodeKind) override;
    // Util::IRefreshSink: statistics arrived.
    void OnRefresh() override;

private:
    CTaskListCache* TaskList() const;
    HWND NotifyWindow() const;
    std::wstring ErrorText(HRESULT hr) const;
    void StoreRequest() const;
    void CollectTaskData(bool load, VARIANT* state, VARIANT* settings, VARIANT* statistics,
                         VARIANT* runAs);
    void PushData();
    void ShowStatusProgress(LONG state);
    void EnsureRefreshWindow();
    HRESULT AddFullSheet(LPPROPERTYSHEETCALLBACK callback, bool readOnly);
    HRESULT AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry);
    HRESULT AddRunAsPage(LPPROPERTYSHEETCALLBACK callback, bool readOnly);

    ConnectionHolder m_connection;
    TaskInfo m_task;
    int m_progress = 0;
    LONG m_stateKind = 0;
    std::wstring m_columns[5];
    TaskScheduleCalculator m_calculator;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    platform::com_ptr<IConsole2> m_console;
    platform::com_ptr<IUnknown> m_control;
    CTaskPadListener* m_listener = nullptr;
    CSnapInToolbarMap* m_toolbars = nullptr;
    // The schedule pages' two shared links.
    int m_cleanPages = 0;
    int m_pages = 0;
    // The general and connection pages' counters: the last of them applied sends the record.
    int m_settingsCleanPages = 0;
    int m_settingsPages = 0;
};

}  // namespace Orvex
