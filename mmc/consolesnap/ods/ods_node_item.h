// One task of the on-demand scan group: the control that shows it (the state page of the
// integrity check, the scan-scope editor for the others), the saving of the edited scope, the
// task's commands, menus, toolbar and sheets, and its six columns in the group's list.
#pragma once

#include "base_node_item.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "datastruct/task_schedule_calculator.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

struct INewStatePage;

class CODSNodeItem : public CBaseNodeItem<CODSNodeItem>,
                     public CComObjectRootEx<CComSingleThreadModel>,
                     public ITemplatesProvider,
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
    BEGIN_COM_MAP(CODSNodeItem)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, ITemplatesProvider)
    COM_INTERFACE_ENTRY(ITemplatesProvider)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    BEGIN_SNAPINTOOLBARID_MAP(CODSNodeItem)
    SNAPINTOOLBARID_ENTRY(288)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kScanTask = 8193;
    static constexpr int kQuarantineScanTask = 8194;
    static constexpr int kIntegrityCheckTask = 8195;

    CODSNodeItem();
    ~CODSNodeItem() override;
    CODSNodeItem(const CODSNodeItem&) = delete;
    CODSNodeItem& operator=(const CODSNodeItem&) = delete;

    // Name, category column and the task's texts from the descriptor.
    void Init(ConnectionHolder connection, const TaskInfo& task, int percent, HWND notifyWindow);
    // A new computer: nothing is saved until the next control is made.
    void SetConnection(ConnectionHolder connection);
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }
    // The group's refresh: the entry's name, and the task's texts when its descriptor changed
    // (or the state page's data when only its settings did).
    void UpdateFromEntry(const TaskListEntry& entry, bool settingsChanged);
    // Copies the descriptor, follows the run, and makes the six column texts anew.
    void UpdateTaskInfo(const TaskInfo& task);
    // The toolbar's buttons, then the description bar of the console's result pane.
    void ShowDescriptionBar(IConsole* console);

    // Reads the edited scan scope and sends it after asking. 1 nothing to save; 0 saved, no
    // settings to read, or a task without id; E_ABORT declined or an empty scope; E_FAIL
    // unreadable settings; E_INVALIDARG no editor or a group task; E_UNEXPECTED the task is
    // gone; a save the service refused is shown and its HRESULT returned.
    HRESULT SaveControlSettings(IZELKTree* editor, bool ask);

    const TaskInfo& Task() const noexcept { return m_task; }
    const GUID& TaskId() const noexcept { return m_task.PersistentInfo.PersistentTaskId; }
    LONG TaskType() const noexcept { return static_cast<LONG>(m_task.PersistentInfo.Type); }
    LONG Category() const noexcept { return static_cast<LONG>(m_task.PersistentInfo.Category); }
    const std::wstring& ColumnText(int column) const { return m_columns[column - 1]; }
    int Progress() const noexcept { return m_progress; }
    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    CRefreshStatWindow* RefreshWindow() const noexcept { return m_refreshWindow.get(); }
    // Destroys the refresh window before the node leaves the tree.
    void DestroyRefreshWindow();

    // The commands; queued, no reply awaited.
    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT SuspendTask();
    HRESULT ResumeTask();
    HRESULT DeleteTask(IConsole* console);
    HRESULT OpenTaskLog(bool lastRunWhenIdle);
    void SetEditorLayout(int layout);
    // The full sheet (kind 1) and the partial ones: 2 statistics, 3 schedule, 4 run-as.
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT ShowProperties(IConsole* console) { return ShowSheet(console, 1); }

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    bool IsToolbarButtonState(UINT id, BYTE query);
    BOOL UpdateToolbarButton(UINT id, BYTE state) {
        return IsToolbarButtonState(id, state) ? TRUE : FALSE;
    }
    bool IsControlInEditMode();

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
    HRESULT OnDblClick(IConsole*) override { return S_FALSE; }
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetPropertiesVerbState() override {
        return TaskId() == GUID_NULL ? HIDDEN : ENABLED;
    }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override;

    // ITemplatesProvider
    HRESULT AddTemplate(VARIANT varTemplate) noexcept override;
    HRESULT SaveSettings() noexcept override;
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

private:
    CTaskListCache* TaskList() const;
    bool FindTask(TaskListEntry& entry) const;
    GUID RunId() const;
    HWND NotifyWindow() const;
    bool Post(UINT message, WPARAM wparam) const;
    bool StoreTaskIdForTransfer() const;
    std::wstring ErrorText(HRESULT hr, bool withComputer) const;
    // The integrity check's state page: its task data with the schedule and next-start texts.
    void SendNewStateData(INewStatePage& page, const VARIANT& taskInfo, const VARIANT& settings,
                          const VARIANT& statistics);
    void CollectTaskData(bool wait, VARIANT* taskInfo, VARIANT* settings, VARIANT* statistics,
                         VARIANT* runAs, VARIANT* tieredStorage);
    void PushData(bool settingsChanged);
    void ShowStatusProgress(LONG kind);
    void EnsureRefreshWindow();
    HRESULT AddRunAsPage(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                         bool readOnly);
    HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                             bool readOnly);
    HRESULT AddStatisticsPage(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);

    ConnectionHolder m_connection;
    int m_progress = 0;
    TaskInfo m_task;
    HWND m_notifyWindow = nullptr;
    bool m_connectionChanged = false;
    CTaskPadListener* m_listener = nullptr;
    platform::com_ptr<IConsole2> m_console;
    platform::com_ptr<IUnknown> m_control;
    bool m_noView = true;
    TaskScheduleCalculator m_calculator;
    std::wstring m_columns[6];
    int m_cleanPages = 0;
    int m_pages = 0;
    long m_fullStatistics = 0;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_helpFromConsole = true;
    bool m_settingsChanged = false;
    bool m_runObserved = false;
};

}  // namespace Orvex
