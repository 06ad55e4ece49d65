// "Проверка по требованию": the group node of the on-demand scan tasks, one child per task of the
// group (the rule generator's task excepted), predefined tasks first, kept in step with the
// connection's task list.
#pragma once

#include "group_nodes.h"
#include "node_kind.h"
#include "ods_node_item.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"

#include "mmc/mmc.h"

#include <vector>

namespace Orvex {

// Where a task goes among the predefined ones: 1 to 4 for the four predefined system tasks the
// group puts first, 10 for every other task.
int PredefinedTaskOrder(const TaskInfo& task);
// a before b: the lower order key, then the lower name (code unit by code unit).
bool CompareTaskNodes(const TaskInfo& a, const TaskInfo& b);

class CODSNode : public CGroupNodeBase<CODSNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(207)

    // Children are COM objects held by one reference each.
    using Child = CODSNodeItem;
    // The task list's entries by the key a child finds its own under.
    struct EntryIndex;

    CODSNode();
    ~CODSNode() override;
    CODSNode(const CODSNode&) = delete;
    CODSNode& operator=(const CODSNode&) = delete;

    // Rebuilds the children from the task list; false without a connection.
    bool Init();
    // Keeps the connection and hands a copy to every child.
    void SetConnection(ConnectionHolder connection) override;
    // Each child from its entry; changed ones rewritten in the tree; then SyncChildren.
    void RefreshTasks(IConsole* console, bool settingsChanged);
    // Children of vanished tasks removed, new tasks appended.
    void SyncChildren(IConsole* console);
    // Kind 9: the child the transfer data names rebuilds its view. E_INVALIDARG when the
    // transfer data is not a text.
    HRESULT RefreshChildById(IConsole* console);
    // Kind 24: the sheet of the child the transfer data names; E_UNEXPECTED when none matches.
    HRESULT ShowChildPropertiesById(IConsole* console);
    // Kind 26: the critical-areas scan selected (and started or resumed); false without it.
    bool SelectPredefinedTask(IConsole* console, int nodeKind, bool start);
    // Asks the service for the first task's settings, which brings the templates, drive list
    // and policy data along.
    void PrefetchSettings();

    const std::vector<Child*>& Children() const noexcept { return m_children; }

    // What the root calls.
    virtual void PrepareTaskNodes() { static_cast<void>(Init()); }
    virtual void RefreshTaskNodes(IConsole* console, bool flag) { RefreshTasks(console, flag); }
    virtual bool SelectNode(IConsole* console, NodeKind kind, bool run) {
        return SelectPredefinedTask(console, static_cast<int>(kind), run);
    }
    virtual void ShowNodeProperties(IConsole* console) {
        static_cast<void>(ShowChildPropertiesById(console));
    }
    virtual void RefreshView(IConsole* console) { static_cast<void>(RefreshChildById(console)); }

    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                IUnknown* unknown, DATA_OBJECT_TYPES type) override;
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnRename(IConsole*, LPOLESTR) override { return S_FALSE; }
    HRESULT OnDblClick(IConsole*) override { return S_FALSE; }
    HRESULT OnAddImages(IImageList* images) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 11114; }

    bool ScheduleColumnsShown() const noexcept { return m_scheduleColumns; }

private:
    CTaskListCache* TaskList() const;
    HWND NotifyWindow() const;
    void ReleaseChildren();
    void SyncChildren(IConsoleNameSpace* space, const std::vector<TaskListEntry>& entries,
                      const EntryIndex& index);
    Child* ChildOfTask(const GUID& taskId) const;
    Child* MakeChild(const TaskInfo& task, int percent);
    void InsertChild(IConsoleNameSpace* space, Child& child);
    // The task id in the transfer slot; false (E_INVALIDARG) when it holds no text, *named
    // false for a text that is no GUID.
    bool TransferredTaskId(GUID& id, bool* named, HRESULT* error) const;
    HRESULT ShowTemplatesSheet(IConsole* console);
    HRESULT AddTask();
    HRESULT ExportSettings();
    HRESULT ImportSettings();

    bool m_scheduleColumns = false;
    bool m_shown = false;
    std::vector<Child*> m_children;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
