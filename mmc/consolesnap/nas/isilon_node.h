// One Isilon protection task (type 514) below the network storage group: what the group reads
// and writes of it - its task, its name and the six texts of its row in the group's list.
#pragma once

#include "base_node_item.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"
#include "connector/task_list_cache.h"
#include "datastruct/task_info.h"
#include "treepane/scope_editor.h"

#include "mmc/mmc.h"

#include <string>

namespace Orvex {

class CIsilonTaskNode : public CBaseNodeItem<CIsilonTaskNode>,
                        public CComObjectRootEx<CComSingleThreadModel>,
                        public INodeSelector {
public:
    BEGIN_COM_MAP(CIsilonTaskNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, INodeSelector)
    COM_INTERFACE_ENTRY(INodeSelector)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    static constexpr int kTaskType = 514;

    CIsilonTaskNode();

    // Binds the node to its task: the connection, the name (with the policy's suffix), the
    // category and the status texts.
    void Init(ConnectionHolder connection, const TaskInfo& task, HWND notifyWindow);
    void SetConnection(ConnectionHolder connection);
    // The name and description of the entry; the texts anew when its task changed.
    void UpdateFromEntry(const TaskListEntry& entry, bool refresh);
    void UpdateDescriptionBar(IConsole* console);
    // The texts of the task's descriptor.
    void ApplyTaskInfo(const TaskInfo& task);

    const TaskInfo& GetTaskInfo() const noexcept { return m_task; }
    const std::wstring& GetDisplayName() const noexcept { return m_bstrDisplayName; }
    bool ConnectionChanged() const noexcept { return m_connectionChanged; }
    // The sheet of the task's page; it comes with that page.
    virtual HRESULT ShowProperties(IConsole*) { return S_OK; }

    LPOLESTR GetColumnText(int column) override;
    HRESULT OnExpand(bool, IConsole*, HSCOPEITEM) override { return S_FALSE; }
    // The state page that a refresh fills comes with the task's page.
    HRESULT OnRefresh(IConsole*) override { return S_OK; }
    HRESULT OnAddImages(IImageList*) override { return S_OK; }

    // INodeSelector: requests posted to the connection's notification window.
    HRESULT SelectNode(long nodeKind) noexcept override;
    HRESULT ActivateNode(long nodeKind) noexcept override;
    HRESULT ShowNodeProperties(long nodeKind) noexcept override;

private:
    bool StartLocked() const;

    ConnectionHolder m_connection;
    TaskInfo m_task;
    HWND m_notifyWindow = nullptr;
    bool m_connectionChanged = false;
    std::wstring m_description;
    std::wstring m_categoryText;
    std::wstring m_statusText;
    std::wstring m_startText;
    std::wstring m_scheduleText;
    std::wstring m_nextStartText;
    std::wstring m_emptyText;
};

}  // namespace Orvex
