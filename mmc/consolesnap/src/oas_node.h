// The on-access file protection node: the scan-scope editor in the result pane, the saving of
// what was edited there, the task's commands, toolbar and sheets, and its four status columns in
// the group's list.
#pragma once

#include "base_node_item.h"
#include "node_kind.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "localizer/general_localizer.h"
#include "settings/predefined_tasks_settings.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex {

namespace Settings {
struct OasSettings;
}

namespace detail {

// The texts of task states and schedules: the list control's text library when it is loaded,
// else the one beside the snap-in; null when neither loads.
std::unique_ptr<CGeneralLocalizer> TaskTexts();

}  // namespace detail

class COASNode : public CBaseNodeItem<COASNode>,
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
    BEGIN_COM_MAP(COASNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, ITemplatesProvider)
    COM_INTERFACE_ENTRY(ITemplatesProvider)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(206)
    BEGIN_SNAPINTOOLBARID_MAP(COASNode)
    SNAPINTOOLBARID_ENTRY(290)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 4097;

    COASNode();
    ~COASNode() override;
    COASNode(const COASNode&) = delete;
    COASNode& operator=(const COASNode&) = delete;

    void SetConnection(ConnectionHolder connection) { m_connection = std::move(connection); }
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    // Reads the control's settings and, when they differ from the cached ones, stores and sends
    // them; ask shows the question first. E_INVALIDARG without a control, E_FAIL when the edited
    // settings do not read or pack, E_ABORT when the user says No or the scope is empty, S_OK
    // otherwise (also after a save the service refused, which is shown).
    HRESULT SaveControlSettings(IZELKTree* control, bool ask);

    // The name and the four status texts from the task's entry.
    void UpdateFromEntry(const TaskListEntry& entry);
    // Rewrites the scope item when the name or a status text changed.
    void UpdateScopeItem(IConsole* console, bool flag);
    // The description bar while the editor is shown.
    void ShowDescriptionText(IConsole* console);
    // The four columns from the task's descriptor; starts or stops the refresh timer.
    void UpdateStatusTexts(const TaskInfo& info);
    std::wstring GetDescriptionText() const;
    const std::wstring& GetStatusText() const noexcept { return m_stateText; }

    // The task commands: queued, no reply awaited; S_OK.
    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT SuspendTask();
    HRESULT ResumeTask();
    HRESULT OpenTaskLog();
    // The sheets of one page kind and the node's own sheet over the console's main window.
    HRESULT ShowScheduleSheet(IConsole* console);
    HRESULT ShowStatusSheet(IConsole* console);
    HRESULT ShowTemplatesSheet(IConsole* console);
    HRESULT ShowPropertiesSheet(IConsole* console);
    // Layout 1 to 4 of the shown editor, kept by the connection for the next one.
    void SetEditorLayout(int layout);
    HRESULT ImportSettings();
    HRESULT ExportSettings();

    // The menu item's flags and the toolbar button's states by the task's state and the policy.
    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    bool IsInEditMode();

    // The node base's slots.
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

    // The editor shown now (null when none).
    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    // The console the node shows in (the last one that selected or showed it).
    void SetConsole(IConsole* console) noexcept { m_console = console; }

private:
    CTaskListCache* TaskList() const;
    TaskListEntry FindTask() const;
    // Section 8 of the service-state cache, when it reads.
    std::optional<Settings::PredefinedTasksSettings> PredefinedSettings() const;
    bool StartLockedByPolicy() const;
    void CollectTaskData(bool fetch, VARIANT* taskInfo, VARIANT* settings, VARIANT* statistics,
                         VARIANT* predefined);
    std::wstring ErrorText(HRESULT hr) const;
    void ShowError(HWND owner, const std::wstring& text) const;
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback, int pageKind, DATA_OBJECT_TYPES type);
    HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                             int sheetKind);
    // Every button of the toolbars takes the five states the node reports for it.
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    HWND NotifyWindow() const;
    bool Post(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();

    ConnectionHolder m_connection;
    platform::com_ptr<IUnknown> m_control;
    bool m_savingSuppressed = false;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_nodeName;
    std::wstring m_taskName;
    std::wstring m_stateText;
    std::wstring m_timeText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    bool m_helpFromTaskpad = false;
    long m_fullStatFlag = 0;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_settingsChanged = false;
    int m_cleanPages = 0;
    int m_pages = 0;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
