// The NetApp protection task (type 513) below the network storage group: the scan-scope editor
// in the result pane, the saving of what was edited there, the task's commands, toolbar and
// sheets, and its six texts in the group's list.
#pragma once

#include "base_node_item.h"
#include "refresh_stat_window.h"
#include "task_node_support.h"
#include "taskpad_listener.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "datastruct/task_statistics_ser.h"
#include "settings/network_storage_settings.h"
#include "treepane/scope_editor.h"

#include "com/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <string>

namespace Orvex {

// The task's settings as the service carries them (a byte array of the keyed tree); false when
// the VARIANT is no byte array or the record cannot be read or written.
bool ReadNetAppMonitorSettingsFromVariant(const VARIANT& blob,
                                          Settings::NetAppMonitorSettings& record);
bool WriteNetAppMonitorSettingsToVariant(const Settings::NetAppMonitorSettings& record,
                                         VARIANT* out);
// The task's statistics from a byte array; false for any other VARIANT or unreadable bytes.
bool ParseNetAppStatistics(const VARIANT& blob, NetAppTaskStatistics& record);

class CNetAppTaskNode : public CBaseNodeItem<CNetAppTaskNode>,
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
    BEGIN_COM_MAP(CNetAppTaskNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, ITemplatesProvider)
    COM_INTERFACE_ENTRY(ITemplatesProvider)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(627)
    BEGIN_SNAPINTOOLBARID_MAP(CNetAppTaskNode)
    SNAPINTOOLBARID_ENTRY(624)
    END_SNAPINTOOLBARID_MAP()

    static constexpr int kTaskType = 513;

    CNetAppTaskNode();
    ~CNetAppTaskNode() override;
    CNetAppTaskNode(const CNetAppTaskNode&) = delete;
    CNetAppTaskNode& operator=(const CNetAppTaskNode&) = delete;

    // A new connection: nothing the editor shows now is saved to it.
    void SetConnection(ConnectionHolder connection);
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    // Reads the editor's settings and, when its scan scope differs from the stored one, stores
    // and sends them with the stored values of every other field; ask shows the question first.
    // S_OK when saved or nothing to save, E_INVALIDARG without an editor, E_FAIL when the edited
    // settings do not read or pack, E_ABORT on No, the service's code when it refused the save
    // (which is shown).
    HRESULT SaveControlSettings(IZELKTree* control, bool ask);

    // The texts from the entry's task; the name with the policy's suffix.
    void ApplyEntry(const TaskListEntry& entry);
    void ApplyTaskInfo(const TaskInfo& info);
    // The texts anew from the task list; the scope item rewritten when one changed.
    void UpdateFromTaskList(IConsole* console, bool settingsChanged);
    // The toolbar's states, then the status text in the description bar while shown.
    void UpdateDescriptionBar(IConsole* console);

    // The sheets: settings (with the schedule pages), statistics, schedule and templates.
    HRESULT ShowSettingsSheet(IConsole* console);
    HRESULT ShowStatisticsSheet(IConsole* console);
    HRESULT ShowScheduleSheet(IConsole* console);
    HRESULT ShowTemplatesSheet(IConsole* console);

    // The task commands: queued, no reply awaited.
    HRESULT StartTask();
    HRESULT StopTask();
    HRESULT SuspendTask();
    HRESULT ResumeTask();
    HRESULT OpenTaskLog();
    HRESULT ExportSettings();
    HRESULT ImportSettings();

    void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    void UpdateToolbarButtons();
    bool IsInEditMode();
    bool StartOptionsLocked() const;

    const std::wstring& GetStatusText() const noexcept { return m_statusText; }
    IUnknown* Control() const noexcept { return m_control.get(); }
    CTaskPadListener* TaskPadListener() const noexcept { return m_listener; }
    bool ConnectionChanged() const noexcept { return m_connectionChanged; }
    void SetConsole(IConsole* console) noexcept { m_console = console; }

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

private:
    TaskListEntry FindTask() const;
    // The task's data for the editor's state page; wait: the settings loaded anew first.
    detail::TaskPageData PageData(bool wait);
    std::wstring ErrorText(HRESULT hr) const;
    void ShowError(const std::wstring& text) const;
    HRESULT ShowSheet(IConsole* console, int sheetKind);
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback, int sheetKind, DATA_OBJECT_TYPES type);
    HRESULT AddSchedulePages(LPPROPERTYSHEETCALLBACK callback, const TaskListEntry& entry,
                             int sheetKind);
    bool Post(UINT message, WPARAM wparam, LPARAM lparam = 0) const;
    void EnsureRefreshWindow();

    ConnectionHolder m_connection;
    platform::com_ptr<IUnknown> m_control;
    bool m_connectionChanged = false;
    CTaskPadListener* m_listener = nullptr;
    std::wstring m_nameText;
    std::wstring m_statusText;
    std::wstring m_startText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::wstring m_categoryText;
    bool m_helpFromNode = true;
    long m_fullStatFlag = 0;
    int m_cleanPages = 0;
    int m_pages = 0;
    std::unique_ptr<CRefreshStatWindow> m_refreshWindow;
    bool m_settingsChanged = false;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
