// "Обновление": the group node of the update tasks, one child per task of the group (database
// update, module update, update copy, rollback), kept in step with the connection's task list,
// and the group's export and import commands.
#pragma once

#include "group_nodes.h"
#include "node_kind.h"
#include "updater_task_item.h"

#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"

#include "mmc/mmc.h"

#include <utility>
#include <vector>

namespace Orvex {

class CUpdatesNode : public CGroupNodeBase<CUpdatesNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    using Child = CUpdaterTaskItem;

    CUpdatesNode();
    ~CUpdatesNode() override;
    CUpdatesNode(const CUpdatesNode&) = delete;
    CUpdatesNode& operator=(const CUpdatesNode&) = delete;

    // The children anew from the task list, in its order; false without a connection.
    bool RebuildChildren();
    void SetConnection(ConnectionHolder connection) override;
    // Each child from its entry; changed ones rewritten in the tree; then the children in step.
    void RefreshTaskStates(IConsole* console);
    // Kinds 27 and 28: the first system task of type 16385 or 16386 selected (started first with
    // start); found when the selection succeeded, with the type of the task chosen.
    std::pair<bool, LONG> SelectSystemTask(IConsole* console, NodeKind kind, bool start);
    // Kind 3: the sheet of the child the transfer slot names. E_INVALIDARG when the slot holds
    // no text, E_UNEXPECTED when no child matches.
    HRESULT ShowTaskProperties(IConsole* console);
    // Kind 8: the child the transfer slot names refreshed; E_INVALIDARG when it holds no text.
    HRESULT RefreshTask(IConsole* console);

    const std::vector<Child*>& Children() const noexcept { return m_children; }
    bool Shown() const noexcept { return m_shown; }
    bool ScheduleColumnsShown() const noexcept { return m_scheduleColumns; }

    // What the root calls.
    virtual void PrepareTaskNodes() { static_cast<void>(RebuildChildren()); }
    virtual void RefreshTaskNodes(IConsole* console) { RefreshTaskStates(console); }
    virtual bool SelectNode(IConsole* console, NodeKind kind, bool run) {
        return SelectSystemTask(console, kind, run).first;
    }
    virtual void ShowNodeProperties(IConsole* console) {
        static_cast<void>(ShowTaskProperties(console));
    }
    virtual void RefreshView(IConsole* console) { static_cast<void>(RefreshTask(console)); }

    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* insertionAllowed,
                         DATA_OBJECT_TYPES type) override;
    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return S_OK;
    }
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
    int GetHelpTopic() override { return 11150; }

private:
    CTaskListCache* TaskList() const;
    void ReleaseChildren();
    Child* MakeChild(const TaskInfo& task);
    void InsertChild(IConsoleNameSpace* space, Child& child);
    void SyncChildren(IConsoleNameSpace* space, const std::vector<TaskListEntry>& entries);
    // The child the transfer slot names; false with *error when the slot holds no text.
    bool TransferredChild(Child** child, HRESULT* error) const;

    bool m_shown = false;
    bool m_scheduleColumns = false;
    std::vector<Child*> m_children;
    IConsole* m_console = nullptr;
};

}  // namespace Orvex
