// The root node in the console host against the embedded service through a real connector:
// expanding the root connects through the message view to the dashboard stand-in with the
// product's data and the group nodes of the product's components; a stopped service and a lost
// connection take the groups away; hiding the root's view stops the status timer.
#include "snapcore_test_support.h"
#include "static_node.h"

#include "connector/connector.h"
#include "connector/messages.h"
#include "datastruct/product_info.h"
#include "treepane/dashboard.h"

#include "com/activation.h"
#include "com/objbase.h"
#include "com/ref_counted.h"
#include "mmc/console_host.h"
#include "testing/child_process.h"
#include "testing/environment.h"
#include "testing/temporary_registry.h"
#include "user/dialog.h"
#include "user/message.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::ConsoleView;
using platform::mmc::HostOptions;
using snapcore_test::Utf8;

// {6B0F3A21-5C4D-4E7F-9A1B-2C3D4E5F6A81}: the class the host creates in these tests.
constexpr CLSID kRootTestSnapIn = {
    0x6B0F3A21, 0x5C4D, 0x4E7F, {0x9A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x81}};

class RootSnapIn;
RootSnapIn* current = nullptr;
// What the hidden window was sent or posted besides the connect replies.
std::vector<UINT> hiddenMessages;

// The console of a notification for the root: the snap-in's or the view's. The other nodes get
// none (their stand-ins need none).
void RouteToRoot(Orvex::CStaticNode* root, CSnapInItem* item, IConsole* console,
                 MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param, DATA_OBJECT_TYPES type,
                 HRESULT* result) {
    if (item != root) {
        *result = item->Notify(event, arg, param, nullptr, nullptr, type);
        return;
    }
    switch (event) {
        case MMCN_EXPAND:
            *result = root->OnExpand(arg != 0, console, static_cast<HSCOPEITEM>(param));
            return;
        case MMCN_SHOW:
            root->m_bShown = arg != 0;
            *result = root->OnShow(console, arg);
            return;
        case MMCN_INITOCX:
            *result = root->OnInitOcx(reinterpret_cast<IUnknown*>(param));
            return;
        case MMCN_ADD_IMAGES:
            *result = root->OnAddImages(reinterpret_cast<IImageList*>(arg));
            return;
        default:
            *result = item->Notify(event, arg, param, nullptr, nullptr, type);
            return;
    }
}

class RootComponent : public CComObjectRootEx<CComSingleThreadModel>,
                      public CSnapInObjectRoot<2, RootSnapIn>,
                      public IComponentImpl<RootComponent> {
public:
    BEGIN_COM_MAP(RootComponent)
    COM_INTERFACE_ENTRY(IComponent)
    END_COM_MAP()

    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override;
};

class RootSnapIn : public CComObjectRootEx<CComSingleThreadModel>,
                   public CSnapInObjectRoot<1, RootSnapIn>,
                   public IComponentDataImpl<RootSnapIn, RootComponent> {
public:
    BEGIN_COM_MAP(RootSnapIn)
    COM_INTERFACE_ENTRY(IComponentData)
    END_COM_MAP()

    RootSnapIn() : root(nullptr) {
        m_pNode = &root;
        current = this;
    }
    ~RootSnapIn() override {
        if (current == this) current = nullptr;
        if (hidden != nullptr) DestroyWindow(hidden);
    }

    // Binds the root to the local computer's connector without connecting, as the snap-in does.
    HRESULT Initialize(LPUNKNOWN unknown) noexcept override {
        RETURN_IF_FAILED((IComponentDataImpl<RootSnapIn, RootComponent>::Initialize(unknown)));
        hidden = CreateWindowExW(0, HiddenClass(), nullptr, 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                 nullptr, nullptr);
        connection = Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, L"");
        connection->GetImpl()->SetNotifyWindow(hidden);
        root.SetHiddenWindow(hidden);
        root.BindConnection(connection, true, L"", false, L"", hidden);
        root.AttachConsole(m_spConsole.get());
        return S_OK;
    }
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        CSnapInItem* item = nullptr;
        DATA_OBJECT_TYPES type = CCT_UNINITIALIZED;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
        HRESULT hr = S_OK;
        RouteToRoot(&root, item, m_spConsole.get(), event, arg, param, type, &hr);
        return hr;
    }
    HRESULT Destroy() noexcept override {
        root.BindConnection(Orvex::ConnectionHolder(), true, L"", false, L"", nullptr);
        connection = Orvex::ConnectionHolder();
        return IComponentDataImpl<RootSnapIn, RootComponent>::Destroy();
    }

    Orvex::CStaticNode root;
    Orvex::ConnectionHolder connection;
    HWND hidden = nullptr;

private:
    // Connect replies go to the root as the snap-in's hidden window passes them.
    static LRESULT HiddenProcedure(HWND window, UINT message, WPARAM wparam,
                                   LPARAM lparam) noexcept {
        if (message == Orvex::WM_BL_CONNECT_DONE && current != nullptr) {
            int stage = 0;
            const HRESULT hr = current->connection->GetImpl()->GetConnectResult(&stage);
            IConsole* console = current->m_spConsole.get();
            if (FAILED(hr)) {
                current->root.OnConnectFailed(console, stage, hr);
            } else {
                current->root.OnConnected(console);
            }
            return 0;
        }
        if (message >= WM_APP) hiddenMessages.push_back(message);
        return DefWindowProcW(window, message, wparam, lparam);
    }
    static const wchar_t* HiddenClass() {
        static const ATOM atom = [] {
            WNDCLASSEXW wc{};
            wc.cbSize = sizeof wc;
            wc.lpfnWndProc = &HiddenProcedure;
            wc.lpszClassName = L"RootTestHidden";
            return RegisterClassExW(&wc);
        }();
        return MAKEINTATOM(atom);
    }
};

HRESULT RootComponent::Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                              LPARAM param) noexcept {
    if (m_pComponentData == nullptr) return E_UNEXPECTED;
    CSnapInItem* item = &m_pComponentData->root;
    DATA_OBJECT_TYPES type = CCT_SCOPE;
    if (object != nullptr) {
        if (IS_SPECIAL_DATAOBJECT(object)) return S_FALSE;
        RETURN_IF_FAILED(CSnapInItem::GetDataClass(object, &item, &type));
    }
    HRESULT hr = S_OK;
    RouteToRoot(&m_pComponentData->root, item, m_spConsole.get(), event, arg, param, type, &hr);
    return hr;
}

class RootFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) noexcept override {
        CComObject<RootSnapIn>* object = nullptr;
        RETURN_IF_FAILED(CComObject<RootSnapIn>::CreateInstance(&object));
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

class RootHostTest : public platform::testing::TemporaryRegistryTest {
protected:
    void SetUp() override {
        TemporaryRegistryTest::SetUp();
        hiddenMessages.clear();
        platform::testing::SetUserFolders(environment_, root());
        ASSERT_TRUE(SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED)));
        daemon_ = std::make_unique<snapcore_test::ServiceDaemon>((root() / "data").string());
        ASSERT_TRUE(daemon_->Ready());
        Orvex::TreePane::RegisterClasses();
        static const bool registered = [] {
            DWORD cookie = 0;
            auto factory = platform::MakeRefCounted<RootFactory>();
            return SUCCEEDED(CoRegisterClassObject(
                kRootTestSnapIn, factory.get(), CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE, &cookie));
        }();
        ASSERT_TRUE(registered);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(kRootTestSnapIn, nullptr), S_OK);
        ASSERT_NE(current, nullptr);
        view_ = &host_->OpenView();
    }
    void TearDown() override {
        if (host_) host_->Close();
        host_.reset();
        daemon_.reset();
        CoUninitialize();
        environment_.Restore();
        TemporaryRegistryTest::TearDown();
    }

    Orvex::CStaticNode& Root() { return current->root; }
    // Pumps until the root leaves Connecting (a bounded wait for the connector's worker).
    bool WaitConnected() {
        const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (Root().GetState() == Orvex::RootState::Connecting &&
               std::chrono::steady_clock::now() < end) {
            snapcore_test::Pump();
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        snapcore_test::Pump();
        return Root().GetState() != Orvex::RootState::Connecting;
    }
    // What the dashboard shows: its version, or the failure's text, and its product link.
    std::wstring DashboardText() const {
        const HWND page = view_->ControlWindow();
        const auto text = [page](int id) {
            wchar_t buffer[2048] = {};
            GetWindowTextW(GetDlgItem(page, id), buffer, 2048);
            return std::wstring(buffer);
        };
        const bool data = IsWindowVisible(GetDlgItem(page, Orvex::TreePane::kDashboardVersionId));
        return (data ? L"Версия: " + text(Orvex::TreePane::kDashboardVersionId)
                     : L"Ошибка: " + text(Orvex::TreePane::kDashboardErrorId)) +
               L"\n" + text(Orvex::TreePane::kDashboardProductLinkId);
    }
    std::unique_ptr<snapcore_test::ServiceDaemon> daemon_;
    std::unique_ptr<ConsoleHost> host_;
    ConsoleView* view_ = nullptr;

private:
    platform::testing::ScopedEnvironment environment_;
};

// Expanding the root connects: the message view while the connect runs, then the dashboard
// with the product's data and the groups of its components below the root.
TEST_F(RootHostTest, ExpandingConnectsThroughTheMessageViewToTheDashboard) {
    std::string dump = "before:\n" + Utf8(view_->DumpScopeTree());
    ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
    ASSERT_EQ(view_->Expand(host_->RootItem(), true), S_OK);
    EXPECT_EQ(Root().GetState(), Orvex::RootState::Connecting);
    dump += "connecting:\n" + Utf8(view_->DumpScopeTree()) + Utf8(view_->DumpResultPane());
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Root().GetState(), Orvex::RootState::Connected);
    dump += "connected:\n" + Utf8(view_->DumpScopeTree()) + Utf8(view_->DumpResultPane()) +
            "dashboard:\n" + Utf8(DashboardText()) + "\n";
    EXPECT_EQ(dump, snapcore_test::Golden("root_connect.txt", dump));
    // The dashboard asked for the status timer.
    EXPECT_NE(std::find(hiddenMessages.begin(), hiddenMessages.end(), WM_APP + 19U),
              hiddenMessages.end());

    // Hiding the root's view stops the timer; showing it again makes a new dashboard.
    hiddenMessages.clear();
    HSCOPEITEM child = 0;
    MMC_COOKIE cookie = 0;
    com_ptr<IConsoleNameSpace2> space;
    ASSERT_EQ(current->m_spConsole->QueryInterface(IID_IConsoleNameSpace2, space.put_void()), S_OK);
    ASSERT_EQ(space->GetChildItem(host_->RootItem(), &child, &cookie), S_OK);
    ASSERT_NE(child, 0);
    ASSERT_EQ(view_->Select(child), S_OK);
    EXPECT_EQ(hiddenMessages, std::vector<UINT>{WM_APP + 20U});
    hiddenMessages.clear();
    ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
    snapcore_test::Pump();
    EXPECT_NE(DashboardText().find(L"Версия: 11."), std::wstring::npos);
    EXPECT_EQ(hiddenMessages.front(), WM_APP + 19U);
}

// The stopped service and the lost connection: the groups go, the dashboard reads the failure.
TEST_F(RootHostTest, StoppedServiceAndLostConnection) {
    ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
    ASSERT_EQ(view_->Expand(host_->RootItem(), true), S_OK);
    ASSERT_TRUE(WaitConnected());
    IConsole* console = current->m_spConsole.get();
    std::string dump;
    Root().ShowServiceStopped(console);
    snapcore_test::Pump();
    dump += "stopped:\n" + Utf8(view_->DumpScopeTree()) + Utf8(DashboardText()) + "\n";
    Root().OnConnectFailed(console, 6, static_cast<HRESULT>(0x800706BA));
    snapcore_test::Pump();
    dump += "lost:\n" + Utf8(view_->DumpScopeTree()) + Utf8(DashboardText()) + "\n";
    EXPECT_EQ(dump, snapcore_test::Golden("root_failures.txt", dump));
    EXPECT_EQ(Root().GetState(), Orvex::RootState::ConnectFailed);
    // A new connection attempt brings the groups back.
    Root().BeginConnect(console, false, L"", Orvex::ProtectedPassword());
    EXPECT_EQ(Root().GetState(), Orvex::RootState::Connecting);
    EXPECT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::MessageView);
    ASSERT_TRUE(WaitConnected());
    EXPECT_EQ(Root().GetState(), Orvex::RootState::Connected);
    EXPECT_NE(view_->DumpScopeTree().find(L"Журналы"), std::wstring::npos);
}

// The groups inserted for each component list; the journals are always there.
TEST_F(RootHostTest, ChildrenByComponentList) {
    ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
    ASSERT_EQ(view_->Expand(host_->RootItem(), true), S_OK);
    ASSERT_TRUE(WaitConnected());
    Orvex::CServiceStateCache& cache = current->connection->GetImpl()->GetServiceStateCache();
    const std::vector<std::vector<LONG>> lists = {
        {},
        {1},
        {3, 13},
        {8},
        {9, 12},
        {11, 10},
        {2},
        {5},
        {4},
        {6, 7, 14},
        {1, 2, 3, 4, 5, 8, 9, 10, 11, 12, 13},
    };
    std::string dump;
    for (const auto& list : lists) {
        Orvex::product_info product;
        cache.GetProductInfo(product);
        product.Components = list;
        cache.SetProductInfo(product);
        com_ptr<IConsoleNameSpace2> space;
        ASSERT_EQ(current->m_spConsole->QueryInterface(IID_IConsoleNameSpace2, space.put_void()),
                  S_OK);
        ASSERT_TRUE(Root().DeleteChildren(space.get()));
        Root().OnConnected(current->m_spConsole.get());
        snapcore_test::Pump();
        dump += "components";
        for (LONG id : list) dump += " " + std::to_string(id);
        dump += ":\n" + Utf8(view_->DumpScopeTree());
    }
    EXPECT_EQ(dump, snapcore_test::Golden("root_children.txt", dump));
}

}  // namespace

namespace {

// The dashboard's databases request selects the updates group of the product with an updater,
// whose task nodes this console (which gives the other nodes none) cannot insert, with the
// root's branch still closed as the console opens; the dashboard goes with the root's view.
TEST_F(RootHostTest, DatabasesRequestSelectsTheUpdatesGroup) {
    ASSERT_EQ(view_->Select(host_->RootItem()), S_OK);
    ASSERT_TRUE(WaitConnected());
    snapcore_test::Pump();
    ASSERT_EQ(view_->PaneKind(), platform::mmc::ResultPaneKind::Control);
    Root().SelectNode(current->m_spConsole.get(),
                      static_cast<int>(Orvex::NodeKind::DatabaseUpdateTask), false);
    snapcore_test::Pump();
    const std::wstring tree = view_->DumpScopeTree();
    EXPECT_NE(tree.find(L" Обновление *"), std::wstring::npos) << Utf8(tree);
    EXPECT_NE(view_->Selection(), host_->RootItem());
    EXPECT_NE(view_->PaneKind(), platform::mmc::ResultPaneKind::Control);
}

}  // namespace
