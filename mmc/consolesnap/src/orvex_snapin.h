// The snap-in's component-data object that the console creates once per document, and the
// component of each console view: the object owns the root node, the hidden notification window
// and the handle on the connection, and switches the whole snap-in to another computer.
#pragma once

#include "main_wnd.h"
#include "snapin_component.h"
#include "static_node.h"

#include "atl/com_object.h"
#include "atl/snapin.h"
#include "connector/connector_registry.h"
#include "connector/credentials.h"
#include "connector/scoped_lock.h"
#include "consolesnap/class_ids.h"
#include "ole/persist.h"

#include "com/owners.h"
#include "kernel/module_loader.h"
#include "kernel/owners.h"
#include "mmc/mmc.h"

#include <memory>
#include <optional>
#include <string>

namespace Orvex {

class COrvexSnapIn;

// The component of one console view.
class COrvexSnapInComponent : public CSnapInComponentT<COrvexSnapIn> {};

class COrvexSnapIn : public IComponentDataImpl<COrvexSnapIn, COrvexSnapInComponent>,
                     public IExtendPropertySheet,
                     public IExtendContextMenuImpl<COrvexSnapIn>,
                     public ISnapinHelp2,
                     public IPersistStream,
                     public Util::ISetConnection,
                     public CComObjectRootEx<CComSingleThreadModel>,
                     public CSnapInObjectRoot<1, COrvexSnapIn>,
                     public CComCoClass<COrvexSnapIn, &CLSID_OrvexSnapIn>,
                     private CMainWnd::Target {
public:
    using RootNodeType = CStaticNode;

    DECLARE_REGISTRY_RESOURCEID(IDR_ORVEXSNAPIN)
    DECLARE_NOT_AGGREGATABLE(COrvexSnapIn)
    BEGIN_COM_MAP(COrvexSnapIn)
    COM_INTERFACE_ENTRY(IComponentData)
    COM_INTERFACE_ENTRY(IExtendPropertySheet)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    COM_INTERFACE_ENTRY(ISnapinHelp)
    COM_INTERFACE_ENTRY(ISnapinHelp2)
    COM_INTERFACE_ENTRY(IPersist)
    COM_INTERFACE_ENTRY(IPersistStream)
    END_COM_MAP()

    // As the module starts its classes: the snap-in item's clipboard formats.
    static void ObjectMain(bool starting) noexcept;

    // Local computer, no connection yet, the root node made, the rich-edit library loaded.
    COrvexSnapIn();
    ~COrvexSnapIn() override;
    COrvexSnapIn(const COrvexSnapIn&) = delete;
    COrvexSnapIn& operator=(const COrvexSnapIn&) = delete;

    // IComponentData
    // Keeps the console, makes the hidden window and binds the root to the connection of the
    // computer in use, without connecting; E_POINTER for a null unknown.
    HRESULT Initialize(LPUNKNOWN unknown) noexcept override;
    // E_NOTIMPL for a null data object.
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override;
    // Destroys the hidden window, lets the toolbars go and releases the console.
    HRESULT Destroy() noexcept override;
    // E_POINTER for a null item, E_UNEXPECTED without a root.
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) noexcept override;
    // S_OK for two data objects of one node; S_FALSE otherwise, for a null one or without a root.
    HRESULT CompareObjects(LPDATAOBJECT a, LPDATAOBJECT b) noexcept override;

    // IExtendPropertySheet: the node's own; E_POINTER for a null data object.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK provider, LONG_PTR handle,
                                LPDATAOBJECT object) noexcept override;
    HRESULT QueryPagesFor(LPDATAOBJECT object) noexcept override;

    // IExtendContextMenu: the node's own; E_POINTER for a null data object.
    HRESULT AddMenuItems(LPDATAOBJECT object, LPCONTEXTMENUCALLBACK callback,
                         long* allowed) noexcept override;
    HRESULT Command(long id, LPDATAOBJECT object) noexcept override;

    // ISnapinHelp2: both the help file in the module's folder, in task memory.
    HRESULT GetHelpTopic(LPOLESTR* file) noexcept override;
    HRESULT GetLinkedTopics(LPOLESTR* files) noexcept override;

    // IPersistStream: the console file's stream.
    HRESULT GetClassID(CLSID* id) noexcept override;
    // S_OK when the target in use differs from the one last loaded or saved.
    HRESULT IsDirty() noexcept override;
    // Takes the target (or the one "/avserver:" names), the account without a password and
    // the view state into the connection of that target; the loaded target becomes the saved
    // one. The result of the last-folder field; the target is bound but not switched to when
    // that fails.
    HRESULT Load(IStream* stream) noexcept override;
    // Writes the target, the account's name and the view state (a live list control's sorting
    // before the stored one); stops at the first failed write. With clearDirty the target
    // becomes the saved one and the flag is cleared.
    HRESULT Save(IStream* stream, BOOL clearDirty) noexcept override;
    // The computer's length plus 10; S_OK, also for a null size.
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override;

    // Util::ISetConnection: closes the sheets of the connection held, takes the connection of
    // the computer from the registry (the same one for the computer in use), gives it the
    // account and rebinds the root. S_OK.
    HRESULT SetConnection(bool local, const std::wstring& computer, bool useCredentials,
                          const std::wstring& user, const ProtectedPassword& password) override;

    // The target the console file holds, against which a change of target counts as dirty;
    // set as the file is loaded or saved (a null computer: none stored).
    void SetSavedTarget(bool local, const wchar_t* computer);

    // The notification operations the hidden window calls.
    void OnConnectRequest() override;
    void OnConnectionTargetChanged() override;
    void OnTaskGroupChanged(int taskType) override;

    CStaticNode* Root() const noexcept { return root_.get(); }
    CMainWnd& HiddenWindow() noexcept { return window_; }
    const ConnectionHolder& Connection() const noexcept { return connection_; }
    bool IsLocal() const noexcept { return local_ != 0; }
    // The computer in use; null when none is stored.
    BSTR Computer() const noexcept { return computer_.get(); }

private:
    CBLConnector* NotifyConnector() override { return connection_.operator->(); }
    void OnTasksChanged(bool flag, int groupMask) override;
    void OnCommandFinished() override;
    void RefreshView(int nodeKind) override;
    void RefreshDashboard() override;
    void SelectNode(int nodeKind, bool flag) override;
    void ActivateNode(int nodeKind) override;
    void ShowNodeProperties(int nodeKind, LPARAM page) override;
    void ShowServiceStopped() override;
    void OnConnectionLost(HRESULT code) override;
    void OpenJournal() override;
    void ConnectToComputer() override;
    void StartProduct() override;
    void StopProduct() override;

    // The console the root's operations get; null before Initialize and after Destroy.
    IConsole* Console() const noexcept { return m_spConsole.get(); }
    // The computer in use as text; empty when none is stored.
    std::wstring ComputerText() const;
    // Rewrites the root's display text through the name space, asked back from the snap-in.
    void RewriteRootItem();
    // Queues the runtime-information refresh of a group (0: all) with the hidden window as
    // reply window.
    void RefreshRuntimeInfo(int groupMask);

    CriticalSection lock_;
    bool dirty_ = false;
    LONG local_ = 1;
    platform::unique_bstr computer_;
    ConnectionHolder connection_;
    std::wstring moduleFolder_;
    CMainWnd window_{this};
    platform::unique_any<HMODULE, &FreeLibrary> richEdit_;
    // The target last loaded or saved: the local computer at first.
    bool savedLocal_ = true;
    std::optional<std::wstring> savedComputer_;
    std::unique_ptr<CStaticNode> root_;
};

}  // namespace Orvex
