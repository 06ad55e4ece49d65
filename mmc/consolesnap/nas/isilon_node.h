// One Isilon protection task (type 514) below the network storage group: the task's state page
// in the result pane, its start, stop, journal, export and import commands and toolbar, its
// sheet ("Общие" with the schedule pages) and the six texts of its row in the group's list.
#pragma once

#include "base_node_item.h"
#include "refresh_stat_window.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "settings/network_storage_settings.h"
#include "treepane/scope_editor.h"
#include "treepane/taskpad.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

// The task's settings as the service carries them (a byte array of the keyed tree); false when
// the VARIANT is no byte array or the record cannot be read or written.
bool ReadICAPScannerSettingsFromVariant(const VARIANT& blob, Settings::ICAPScannerSettings& record);
bool WriteICAPScannerSettingsToVariant(const Settings::ICAPScannerSettings& record, VARIANT* out);

class CIsilonTaskNode : public CBaseNodeItem<CIsilonTaskNode>,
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
    BEGIN_COM_MAP(CIsilonTaskNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, INodeSelector)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(638)
    BEGIN_SNAPINTOOLBARID_MAP(CIsilonTaskNode)
    SNAPINTOOLBARID_ENTRY(292)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 514;

    CIsilonTaskNode();
    ~CIsilonTaskNode() override;
    CIsilonTaskNode(const CIsilonTaskNode&) = delete;
    CIsilonTaskNode& operator=(const CIsilonTaskNode&) = delete;

    // Binds the node to its task: the connection, the name (with the policy's suffix), the
    // category and the status texts.
    void Init(ConnectionHolder connection, const TaskInfo& task, HWND notifyWindow);
    void SetConnection(ConnectionHolder connection);
    // The name and description of the entry; the texts anew when its task changed, else the
    // state page refreshed when asked.
    void UpdateFromEntry(const TaskListEntry& entry, bool refresh);
    // The toolbar's states, then the status text in the description bar while shown.
    void UpdateDescriptionBar(IConsole* console);
    // The texts of the task's descriptor; the statistics of a run seen finishing asked once.
    void ApplyTaskInfo(const TaskInfo& task);
    // The task's sheet, or the open one brought forward.
    virtual HRESULT ShowProperties(IConsole* console);

    const TaskInfo& GetTaskInfo() const noexcept { return m_task; }
    const GUID& TaskId() const noexcept { return m_task.PersistentInfo.PersistentTaskId; }
    const std::wstring& GetDisplayName() const noexcept { return m_bstrDisplayName; }
    const std::wstring& GetStatusText() const noexcept { return m_statusText; }
    bool ConnectionChanged() const noexcept { return m_connectionChanged; }
    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    void SetConsole(IConsole* console) noexcept { m_console = console; }

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    bool IsToolbarButtonEnabled(UINT id) const;
    void UpdateToolbarButtons();

    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT OpenTaskLog();
    HRESULT ExportSettings();
    HRESULT ImportSettings();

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
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) override { return S_FALSE; }
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList*) override { return S_OK; }
    MMC_BUTTON_STATE GetPropertiesVerbState() override;
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return m_helpFromNode ? 92042 : 92043; }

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
    // Util::IRefreshSink: statistics arrived.
    void OnRefresh() override;

private:
    TaskListEntry FindTask() const;
    bool IsGroupTask() const { return static_cast<int>(m_task.PersistentInfo.Category) == 3; }
    bool StartLocked() const;
    std::wstring NameOf(const std::wstring& name) const;
    HRESULT SendTaskData(IUnknown* control, bool fetch, bool init);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback);
    void UpdateToolbar(CSnapInToolbarMap* toolbars);
    bool Post(UINT message, WPARAM wparam) const;
    // The task id as text in the transfer slot, then the request posted.
    void PostWithTaskId(UINT message, WPARAM wparam) const;
    void EnsureRefreshWindow();

    ConnectionHolder m_connection;
    TaskInfo m_task;
    HWND m_notifyWindow = nullptr;
    bool m_connectionChanged = false;
    CTaskPadListener* m_listener = nullptr;
    platform::com_ptr<IUnknown> m_control;
    IConsole* m_console = nullptr;
    std::wstring m_description;
    std::wstring m_categoryText;
    std::wstring m_statusText;
    std::wstring m_startText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::wstring m_emptyText;
    int m_cleanPages = 0;
    int m_pages = 0;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_wasActive = false;
    bool m_helpFromNode = true;
    CSnapInToolbarMap* m_toolbars = nullptr;
};

}  // namespace Orvex
