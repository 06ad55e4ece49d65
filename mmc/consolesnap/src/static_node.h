// The root scope node: it owns the group nodes and the storage nodes, hands each of them the
// connection, and shows the connection's state in the result pane (the message view while
// connecting, else the product dashboard with the data or the failure).
#pragma once

#include "base_node_item.h"
#include "group_nodes.h"
#include "log_node.h"
#include "nas_top_node.h"
#include "ods_node.h"
#include "quarantine_node.h"
#include "rtp_node.h"
#include "set_connection.h"
#include "taskpad_listener.h"
#include "updates_node.h"

#include "atl/com_object.h"
#include "basalt/crypt/secure_buffer.h"
#include "connector/connector_registry.h"
#include "connector/credentials.h"

#include "com/owners.h"
#include "mmc/mmc.h"
#include "user/window.h"

#include <array>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace Orvex {

namespace detail {

// The first four numbers of a dotted version: dots in runs count as one cut, leading dots are
// skipped, each of the four parts must read whole as a signed 16-bit number and later parts are
// ignored; none for fewer parts or a bad one.
std::optional<std::array<std::int16_t, 4>> ParseProductVersion(const std::wstring& text);

// An account name split for a logon: "domain\\user" at the first backslash (an empty part is
// none), "user@domain" whole without a domain, a plain name with the domain ".".
struct LogonName {
    std::optional<std::wstring> domain;
    std::optional<std::wstring> user;
};
LogonName SplitLogonName(const std::wstring& user);

// Logs the account on; the password buffer gets the wide string's end appended. On success the
// token replaces token (the old one closed); false with the system's error code set.
bool LogonWithCredentials(const std::wstring& user, basalt::SecureBuffer& password, DWORD logonType,
                          DWORD provider, bool privilege, HANDLE& token);

}  // namespace detail

enum class RootState {
    NotConnected = 0,
    Connecting = 1,
    Connected = 2,
    ConnectFailed = 3,
    ServiceStopped = 4,
};

// What the root owns: the storage nodes and its listener (each made as a CComObject, held by one
// COM reference), the groups by shared pointer, and the connection's state.
struct RootChildren {
    RootChildren();
    ~RootChildren();
    RootChildren(const RootChildren&) = delete;
    RootChildren& operator=(const RootChildren&) = delete;

    CQuarantineNode* quarantine = nullptr;
    CQuarantineNode* backup = nullptr;
    CTaskPadListener* listener = nullptr;
    std::shared_ptr<CRTPNode> rtp;
    std::shared_ptr<CNASTopNode> nas;
    std::shared_ptr<CODSNode> ods;
    std::shared_ptr<CUpdatesNode> updates;
    std::shared_ptr<CLogNode> logs;
    std::shared_ptr<CHostControlNode> hostControl;
    RootState state = RootState::NotConnected;
};

class CStaticNode : public CBaseNodeItem<CStaticNode>,
                    public TaskpadSelectNodeVisitor,
                    public TaskpadShowPropertiesVisitor,
                    public TaskpadConnectToCompVisitor,
                    public TaskpadOpenLogVisitor,
                    public TaskpadRefreshVisitor,
                    public TaskpadStartTaskVisitor,
                    public TaskpadStopProductVisitor,
                    public TaskpadStartProductVisitor,
                    public TaskpadShowHelpVisitor {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(103)
    BEGIN_SNAPINTOOLBARID_MAP(CStaticNode)
    SNAPINTOOLBARID_ENTRY(600)
    END_SNAPINTOOLBARID_MAP()

    // setter: the snap-in object's interface, not owned.
    explicit CStaticNode(Util::ISetConnection* setter);
    ~CStaticNode() override;
    CStaticNode(const CStaticNode&) = delete;
    CStaticNode& operator=(const CStaticNode&) = delete;

    // Gives the root and every child a copy of the connection; keeps local, computer and the
    // hidden window; composes the display name (the scope item is not rewritten).
    void BindConnection(const ConnectionHolder& connection, bool local,
                        const std::wstring& computer, bool useCredentials, const std::wstring& user,
                        HWND hiddenWindow);
    // Adds the images, hands the console to the storage and journals nodes, rewrites the item.
    void AttachConsole(IConsole* console);
    // The snap-in's hidden window: the reply window of the root's commands.
    void SetHiddenWindow(HWND window) noexcept { m_hiddenWindow = window; }
    HWND GetHiddenWindow() const noexcept { return m_hiddenWindow; }

    // Selects the root's scope item and rewrites it; nothing without console or item id.
    void UpdateRootItem(IConsole* console);
    // Enters Connecting and queues the connect command (reply to the hidden window).
    void BeginConnect(IConsole* console, bool useCredentials, const std::wstring& user,
                      const ProtectedPassword& password);
    // The connect command's outcome.
    void OnConnected(IConsole* console);
    void OnConnectFailed(IConsole* console, int stage, HRESULT code);
    void ShowServiceStopped(IConsole* console);
    // Refreshes the task nodes of the groups the mask names (0: all).
    void RefreshTaskGroups(IConsole* console, bool flag, int groupMask);
    // Sends fresh data to the dashboard shown.
    void RefreshDashboard(IConsole* console);
    // The group nodes below the root; false only without a name space.
    bool InsertChildren(IConsoleNameSpace2* nameSpace);
    bool DeleteChildren(IConsoleNameSpace2* nameSpace);

    // The node requests of the hidden window.
    void RefreshView(IConsole* console, int viewKind);
    void SelectNode(IConsole* console, int nodeKind, bool run);
    void ActivateNode(CSnapInObjectRootBase* snapIn, int nodeKind);
    void ShowNodeProperties(CSnapInObjectRootBase* snapIn, int nodeKind, LPARAM param);
    // The root's own commands; virtual so that a recording root can stand in for them.
    virtual HRESULT ShowAbout(IConsole* console);
    virtual HRESULT EditAccessRights(IConsole* console);
    virtual HRESULT ShowExportWizard(IConsole* console);
    virtual HRESULT ShowImportWizard(IConsole* console);
    // The sheets by kind; page: the root sheet's start page.
    virtual HRESULT ShowRootSheet(CSnapInObjectRootBase* snapIn, int page);
    virtual HRESULT ShowNotificationsSheet(CSnapInObjectRootBase* snapIn);
    virtual HRESULT ShowTrustedZoneSheet(CSnapInObjectRootBase* snapIn);
    virtual HRESULT ShowTieredStorageSheet(CSnapInObjectRootBase* snapIn);
    // The root's commands of the hidden window's requests.
    void ConnectToComputer(CSnapInObjectRootBase* snapIn);
    void StartProduct(CSnapInObjectRootBase* snapIn);
    void StopProduct(CSnapInObjectRootBase* snapIn);
    // The journals node's opening of the task report the taskpad asked for.
    void OpenTaskReport(IConsole* console);

    // The storage nodes, whose list views the console file saves.
    CQuarantineNode* GetQuarantineNode() const noexcept;
    CQuarantineNode* GetBackupNode() const noexcept;
    CLogNode* GetLogNode() const noexcept;
    CTaskPadListener* GetTaskPadListener() const noexcept;
    RootState GetState() const noexcept;
    RootChildren& GetChildren() noexcept { return *m_children; }
    bool IsConnected() const noexcept { return m_connected; }
    const ConnectionHolder& GetConnection() const noexcept { return m_connection; }

    // The pages of the root's sheets: the application pages for CCT_SCOPE and CCT_RESULT (none
    // while not connected), the computer page for CCT_SNAPIN_MANAGER; E_UNEXPECTED otherwise.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle,
                                IUnknown* unknown, DATA_OBJECT_TYPES type) override;
    // As CreatePropertyPages; type 0xFFFF with selector 5, 7 or 10 gives the notifications,
    // trusted-zone or tiered-storage pages. A section that does not load or unpack gives the
    // error page alone.
    HRESULT CreatePages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR handle, int selector,
                        DATA_OBJECT_TYPES type);

    // The menu items' states (the root's commands): grayed outside their states.
    virtual void UpdateMenuState(UINT id, LPWSTR text, UINT* flags);
    // Start only with the service stopped, stop only when connected; every other state off.
    BOOL UpdateToolbarButton(UINT id, BYTE state);
    bool IsCommandEnabled(UINT id) const noexcept;
    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK callback, long* allowed,
                         DATA_OBJECT_TYPES type) override;
    // The menu's and the toolbar's commands; S_OK for any id.
    HRESULT Command(long id, CSnapInObjectRootBase* snapIn, DATA_OBJECT_TYPES type) override;
    // The hosted control's menu and commands go to the storage node that shows it.
    bool OnResultMenu(LPCONTEXTMENUCALLBACK callback, long* allowed, MMC_COOKIE cookie) override;
    bool OnResultMenuCommand(long id, MMC_COOKIE cookie) override;
    MMC_BUTTON_STATE GetRefreshVerbState() override;
    MMC_CONSOLE_VERB GetDefaultVerb() override { return MMC_VERB_PROPERTIES; }
    int GetHelpTopic() override { return 11059; }

    // The node base's slots.
    HRESULT GetResultViewType(LPOLESTR* viewType, long* options) override;
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override;
    HRESULT OnInitOcx(IUnknown* control) override;
    HRESULT OnShow(IConsole* console, LPARAM arg) override;
    HRESULT OnAddImages(IImageList* images) override;

    // Taskpad commands: requests posted to the hidden window.
    int SelectNode(int nodeKind) override;
    int ShowProperties(int nodeKind) override;
    int ConnectToComputer() override;
    int OpenLog(int nodeKind) override;
    int Refresh() override;
    int StartTask(int nodeKind) override;
    int StopProduct() override;
    int StartProduct() override;
    int ShowHelp(int nodeKind) override;

private:
    void ComposeDisplayName(bool withAccount);
    // Brings the sheet of the registry kind to the front, else opens it at page.
    HRESULT ShowSheet(CSnapInObjectRootBase* snapIn, int kind, int page);
    // The exclusion-rules and trusted-processes pages on the unpacked trusted-zone section.
    HRESULT AddTrustedZonePages(LPPROPERTYSHEETCALLBACK callback, const VARIANT& data, int* clean,
                                int* pages);
    // Loads the application-settings section through the wait dialog; its state.
    CacheDataState LoadSection(int section, HRESULT* result, VARIANT* data);
    // Error box: the text, " (", the error text of the code, ")".
    void ShowCommandError(UINT textId, HRESULT code);
    // Error box of the text alone for S_OK, else with the error text.
    void ShowLoadError(UINT textId, HRESULT code);
    // The console of the snap-in object or component a request came through, else the one
    // given to AttachConsole.
    IConsole* ConsoleOf(CSnapInObjectRootBase* snapIn) const;
    static void SelectScope(IConsole* console, HSCOPEITEM item);
    void ExpandScope(IConsole* console, HSCOPEITEM item);
    void SetImages(int image);
    IConsoleNameSpace2* NameSpace(IConsole* console, platform::com_ptr<IConsoleNameSpace2>& out);
    HRESULT SetUpMessageView(IUnknown* control);
    HRESULT SetUpDashboard(IUnknown* control);
    HRESULT ShowFailure(IUnknown* control, const std::wstring& text, long code);
    // Steps of the dashboard's data; wait: the wait dialog may fetch a missing product status.
    HRESULT SendDashboardData(bool wait);
    void CheckVersion();
    std::wstring FailureText() const;

    std::unique_ptr<RootChildren> m_children;
    // The sheets' counters: the application pages, the notifications page, and the trusted-zone
    // and tiered-storage pages.
    Util::ISetConnection* m_setter = nullptr;
    platform::com_ptr<IUnknown> m_resultControl;
    bool m_messageViewShown = true;
    bool m_childrenInPlace = false;
    bool m_connected = false;
    int m_appSheetClean = 0;
    int m_appSheetPages = 0;
    int m_notifySheetClean = 0;
    int m_notifySheetPages = 0;
    int m_zoneSheetClean = 0;
    int m_zoneSheetPages = 0;
    int m_failureStage = 0;
    HRESULT m_failureCode = S_OK;
    ConnectionHolder m_connection;
    bool m_local = true;
    std::wstring m_computer;
    HWND m_hiddenWindow = nullptr;
    IConsole* m_console = nullptr;
    std::wstring m_baseName;
    int m_dashboardBusy = 0;
    bool m_useCredentials = false;
    std::wstring m_user;
};

}  // namespace Orvex
