// The scope nodes the root inserts below itself for the product's components, and the two
// storage nodes. Each holds its copy of the connection; the task nodes below them come later.
#pragma once

#include "base_node_item.h"
#include "console_stream.h"
#include "node_kind.h"

#include "atl/com_object.h"
#include "connector/connector_registry.h"

#include "mmc/mmc.h"

#include <string>

namespace Orvex {

// What the group nodes share: the connection, the scope item the root gave them, and a name
// from the resource library with a built-in default.
template <class T>
class CGroupNodeBase : public CBaseNodeItem<T> {
public:
    // The group's own copy of the connection.
    virtual void SetConnection(ConnectionHolder connection) { m_connection = connection; }
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    HRESULT OnExpand(bool expanding, IConsole*, HSCOPEITEM item) override {
        if (expanding) this->m_scopeDataItem.ID = item;
        return S_OK;
    }

protected:
    // Display name: text id of the resource library, else the default.
    void SetNameText(UINT textId);

    ConnectionHolder m_connection;
};

// "Контроль сервера": application control and rule generation.
class CHostControlNode : public CGroupNodeBase<CHostControlNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    CHostControlNode();
    virtual void PrepareTaskNodes() {}
    virtual void RefreshTaskNodes(IConsole*, bool) {}
    // Kind 35: the application-control node.
    virtual bool SelectNode(IConsole*, NodeKind) { return false; }
    // Kinds 35 and 36.
    virtual void ActivateNode(IConsole*, NodeKind) {}
    virtual void ShowNodeProperties(IConsole*, NodeKind) {}
    // View kinds 15 and 16.
    virtual void RefreshView(IConsole*, int) {}
};

// "Журналы": the task reports and the audit journal.
class CLogNode : public CGroupNodeBase<CLogNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    CLogNode();
    // The console the report nodes use; not owned.
    void SetConsole(IConsole* console) noexcept { m_console = console; }
    IConsole* GetConsole() const noexcept { return m_console; }
    // Opens the report of the task the transfer data names.
    virtual void OpenTaskReport(IConsole*) {}
    // View kinds 2 (task reports) and 4 (audit journal).
    virtual void RefreshView(IConsole*, int) {}

private:
    IConsole* m_console = nullptr;
};

// One object storage: the quarantine (storage type 1) or the backup (2). A COM object.
class CQuarantineNode : public CGroupNodeBase<CQuarantineNode>,
                        public CComObjectRootEx<CComSingleThreadModel>,
                        public IUnknown,
                        public IListSortingSource {
public:
    BEGIN_COM_MAP(CQuarantineNode)
    COM_INTERFACE_ENTRY_IID(IID_IUnknown, IUnknown)
    END_COM_MAP()

    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    CQuarantineNode();
    // 1 quarantine, 2 backup: the name and node type of the storage.
    void SetStorageType(int type);
    int GetStorageType() const noexcept { return m_storageType; }
    // The console given at initialisation; not owned.
    void SetConsole(IConsole* console) noexcept { m_console = console; }
    IConsole* GetConsole() const noexcept { return m_console; }
    // Whether the node holds its list control now.
    bool HasListControl() const noexcept { return m_listControl; }
    // The list control's sorting as the node made it (with the sorting it takes) or let it go.
    void AttachListControl(const std::wstring& sorting);
    void DetachListControl() noexcept { m_listControl = false; }
    // IListSortingSource: the control's current sorting; false without a control.
    bool GetCurrentSorting(platform::unique_bstr* sorting) override;
    HRESULT OnRefresh(IConsole*) override { return S_OK; }
    virtual void ActivateNode(IConsole*) {}
    virtual void ShowProperties(IConsole*) {}
    HRESULT FillData(CLIPFORMAT cf, LPSTREAM stream) override;

private:
    int m_storageType = 1;
    IConsole* m_console = nullptr;
    bool m_listControl = false;
    std::wstring m_sorting;
};

}  // namespace Orvex
