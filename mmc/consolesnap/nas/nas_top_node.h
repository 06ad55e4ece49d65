// "Защита сетевых хранилищ": the group of the network storage protection tasks - the NetApp node,
// made with the group, and one Isilon node for each task of type 514 - with the list of its
// children in six columns, their state changes and the root's requests routed to them.
#pragma once

#include "group_nodes.h"
#include "isilon_node.h"
#include "netapp_node.h"
#include "node_kind.h"

#include "connector/connector_registry.h"

#include "mmc/mmc.h"

#include <optional>
#include <string>
#include <vector>

namespace Orvex {

class CNASTopNode : public CGroupNodeBase<CNASTopNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(201)

    CNASTopNode();
    ~CNASTopNode() override;
    CNASTopNode(const CNASTopNode&) = delete;
    CNASTopNode& operator=(const CNASTopNode&) = delete;

    // Keeps the connection and hands a copy to every child.
    void SetConnection(ConnectionHolder connection) override;
    // The NetApp node's texts and a new Isilon node for each task of type 514.
    void LoadChildren();
    // The children's texts from the task list; items rewritten where a text changed.
    void UpdateTaskStates(IConsole* console, bool settingsChanged);
    // The root's requests by node kind or view kind.
    void SelectNodeKind(IConsole* console, NodeKind kind);
    void ActivateNodeKind(IConsole* console, NodeKind kind);
    void ShowNodeKindProperties(IConsole* console, NodeKind kind);
    HRESULT RefreshNodeKind(IConsole* console, int viewKind);
    // The persistent task id that the transfer slot's request names; none for no text or text
    // that is no GUID.
    std::optional<GUID> GetTransferTaskId() const;
    // The Isilon node of the task id, null when none.
    CIsilonTaskNode* FindIsilonNode(const GUID& taskId) const;

    // What the root calls.
    virtual void PrepareTaskNodes() { LoadChildren(); }
    virtual void RefreshTaskNodes(IConsole* console, bool flag) { UpdateTaskStates(console, flag); }
    virtual bool SelectNode(IConsole* console, NodeKind kind) {
        SelectNodeKind(console, kind);
        return true;
    }
    virtual void ActivateNode(IConsole* console, NodeKind kind) { ActivateNodeKind(console, kind); }
    virtual void ShowNodeProperties(IConsole* console, NodeKind kind) {
        ShowNodeKindProperties(console, kind);
    }
    virtual void RefreshView(IConsole* console, int kind) {
        static_cast<void>(RefreshNodeKind(console, kind));
    }

    HRESULT Command(long, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) override { return S_OK; }
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK, LONG_PTR, IUnknown*,
                                DATA_OBJECT_TYPES) override {
        return S_OK;
    }
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        return type == CCT_SCOPE || type == CCT_RESULT ? S_OK : S_FALSE;
    }
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM stream) override;
    LPOLESTR GetColumnText(int column) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnShow(IConsole* console, LPARAM show) override;
    HRESULT OnRefresh(IConsole* console) override;
    HRESULT OnAddImages(IImageList* images) override;
    MMC_BUTTON_STATE GetPropertiesVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRenameVerbState() override { return HIDDEN; }
    MMC_BUTTON_STATE GetRefreshVerbState() override { return ENABLED; }
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_OPEN; }
    int GetHelpTopic() override { return 82091; }

    CNetAppTaskNode* NetAppNode() const noexcept { return m_netApp; }
    const std::vector<CIsilonTaskNode*>& IsilonNodes() const noexcept { return m_isilon; }
    bool IsShown() const noexcept { return m_shown; }

    // The Isilon nodes in the order of their insertion: system, group, other tasks, each class
    // by name (ordinal), equal ones in list order.
    static std::vector<CIsilonTaskNode*> InsertionOrder(std::vector<CIsilonTaskNode*> nodes);

private:
    void ReleaseIsilonNodes();

    bool m_shown = false;
    CNetAppTaskNode* m_netApp = nullptr;
    std::vector<CIsilonTaskNode*> m_isilon;
    std::wstring m_emptyText;
};

}  // namespace Orvex
