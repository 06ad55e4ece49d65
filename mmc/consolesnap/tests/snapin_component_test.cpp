// The view's component in the console host: what it routes to the node of a data object, what
// it answers itself, and the control pane's menus that go to the root node.
#include "snapin_component.h"

#include "base_node_item.h"

#include "consolesnap/class_ids.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "mmc/console_host.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::ConsoleView;
using platform::mmc::HostOptions;

// {6B0F3A21-5C4D-4E7F-9A1B-2C3D4E5F6A72}: the class the host creates in these tests.
constexpr CLSID kComponentSnapIn = {
    0x6B0F3A21, 0x5C4D, 0x4E7F, {0x9A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x72}};
// Binary form of the node type that RecordingNode also gives as text in m_SZNODETYPE. The two must
// stay equal digit for digit. Root and child nodes share it, so only the recorded name tells them
// apart.
constexpr GUID kNodeType = {
    0xD4A54F80, 0x276E, 0x4D54, {0xA2, 0x2D, 0x0A, 0xC5, 0x40, 0x2E, 0x96, 0x9D}};

// One log for all nodes, global because the host has the snap-in and its root node created out of
// the tests' reach. It outlives each test, so SetUp and the routing loop clear it before they
// compare.
std::vector<std::wstring> calls;

// Declared ahead because the component and node templates take the snap-in as an argument, while
// the snap-in in turn holds a RootNode by value and so must be defined after it.
class RoutingSnapIn;
using RoutingComponent = Orvex::CSnapInComponentT<RoutingSnapIn>;

// A node that records what reaches it, under a name.
template <class Self>
class RecordingNode : public Orvex::CBaseNodeItem<Self, RoutingSnapIn, RoutingComponent> {
public:
    // ATL's snap-in item templates look these four statics up in the node class by these exact
    // names. Being members of a template, each node class gets its own set, though the definitions
    // below give them all the same values.
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    explicit RecordingNode(std::wstring name) : name_(std::move(name)) {}

    HRESULT AddMenuItems(LPCONTEXTMENUCALLBACK, long*, DATA_OBJECT_TYPES type) override {
        Note(L"menu " + std::to_wstring(type));
        return S_OK;
    }
    // Records the root object's type number, or 0 for a null root. The snap-in is declared with
    // type 1 and the routing table expects 2, so a command handed the snap-in's object instead of
    // the component's would show in the log.
    HRESULT Command(long id, CSnapInObjectRootBase* root, DATA_OBJECT_TYPES) override {
        Note(L"command " + std::to_wstring(id) + L" root " +
             std::to_wstring(root != nullptr ? root->m_nType : 0));
        return S_OK;
    }
    HRESULT QueryPagesFor(DATA_OBJECT_TYPES type) override {
        Note(L"pages " + std::to_wstring(type));
        return S_OK;
    }
    bool OnResultMenu(LPCONTEXTMENUCALLBACK, long*, MMC_COOKIE) override {
        Note(L"result menu");
        return true;
    }
    bool OnResultMenuCommand(long id, MMC_COOKIE) override {
        Note(L"result command " + std::to_wstring(id));
        return true;
    }
    // S_FALSE sets the node's own answer apart from a plain S_OK of the component, so the test
    // sees that Notify passes the result through. The question mark would show up in the log if
    // the console were null.
    HRESULT OnRefresh(IConsole* console) override {
        Note(console != nullptr ? L"refresh" : L"refresh?");
        return S_FALSE;
    }
    // Only records the call, then leaves the answer to the ATL base, whose S_FALSE is what the
    // "root view" case expects.
    HRESULT GetResultViewType(LPOLESTR* view, long* options) override {
        Note(L"view type");
        return CSnapInItemImpl<Self>::GetResultViewType(view, options);
    }

private:
    // Entries read "name: what", for example "child: refresh"; the expected lists spell out the
    // same form.
    void Note(const std::wstring& what) { calls.push_back(name_ + L": " + what); }
    std::wstring name_;
};
template <class Self>
const GUID* RecordingNode<Self>::m_NODETYPE = &kNodeType;
template <class Self>
const OLECHAR* RecordingNode<Self>::m_SZNODETYPE = L"{D4A54F80-276E-4D54-A22D-0AC5402E969D}";
template <class Self>
const OLECHAR* RecordingNode<Self>::m_SZDISPLAY_NAME = L"Корень";
template <class Self>
const CLSID* RecordingNode<Self>::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

class RootNode : public RecordingNode<RootNode> {
public:
    // Only the root has a toolbar, so the control bar test selects the root and finds a single
    // entry in the component's toolbar map.
    BEGIN_SNAPINTOOLBARID_MAP(RootNode)
    SNAPINTOOLBARID_ENTRY(600)
    END_SNAPINTOOLBARID_MAP()

    RootNode() : RecordingNode(L"root") {}
};
class ChildNode : public RecordingNode<ChildNode> {
public:
    ChildNode() : RecordingNode(L"child") {}
};

// Lets a test compare the component's last selection with the root node. It points into the most
// recently created snap-in, so it is valid only while that object lives.
RootNode* lastRoot = nullptr;

class RoutingSnapIn : public CComObjectRootEx<CComSingleThreadModel>,
                      public CSnapInObjectRoot<1, RoutingSnapIn>,
                      public IComponentDataImpl<RoutingSnapIn, RoutingComponent> {
public:
    using RootNodeType = RootNode;
    BEGIN_COM_MAP(RoutingSnapIn)
    COM_INTERFACE_ENTRY(IComponentData)
    END_COM_MAP()

    RoutingSnapIn() {
        // The base reaches the root node through m_pNode. The node is a member, already built when
        // this body runs, and goes with the snap-in, so nothing may delete it through the pointer.
        m_pNode = &root_;
        lastRoot = &root_;
    }

private:
    RootNode root_;
};

class RoutingFactory final : public platform::RefCounted<IClassFactory> {
public:
    // A new CComObject starts with a reference count of zero. The AddRef keeps it alive during
    // QueryInterface, and the Release then either leaves the caller's reference as the only one
    // or, if the interface was refused, destroys the object.
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) noexcept override {
        CComObject<RoutingSnapIn>* object = nullptr;
        RETURN_IF_FAILED(CComObject<RoutingSnapIn>::CreateInstance(&object));
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

class SnapInComponentTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The static runs the registration once per process, whichever test comes first, and later
        // tests reuse the result. The class table keeps its own reference, so the local factory
        // pointer may go.
        static const bool registered = [] {
            DWORD cookie = 0;
            auto factory = platform::MakeRefCounted<RoutingFactory>();
            return SUCCEEDED(CoRegisterClassObject(kComponentSnapIn, factory.get(),
                                                   CLSCTX_INPROC_SERVER, REGCLS_MULTIPLEUSE,
                                                   &cookie));
        }();
        ASSERT_TRUE(registered);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        // The order matters: the view is opened on a console that already has the snap-in, and the
        // component is then taken from that view. view_ and component_ are plain pointers that are
        // not released here; menu_ and sheet_ hold references.
        ASSERT_EQ(host_->AddSnapIn(kComponentSnapIn, nullptr), S_OK);
        view_ = &host_->OpenView();
        component_ = view_->Component();
        ASSERT_NE(component_, nullptr);
        menu_ = com_ptr<IComponent>(component_).try_query<IExtendContextMenu>();
        sheet_ = com_ptr<IComponent>(component_).try_query<IExtendPropertySheet>();
        ASSERT_TRUE(menu_ && sheet_);
        ASSERT_EQ(child_.GetDataObject(childObject_.put(), CCT_RESULT), S_OK);
        // Drops whatever the nodes recorded while the host was being set up, so each test starts
        // from an empty log.
        calls.clear();
    }
    void TearDown() override { host_->Close(); }

    MMC_COOKIE ChildCookie() {
        // A cookie is the address of the CSnapInItem part, since ATL casts it straight back to
        // that type. Converting to the base first keeps the address right even if that base does
        // not lie at the start of ChildNode.
        return reinterpret_cast<MMC_COOKIE>(static_cast<CSnapInItem*>(&child_));
    }

    std::unique_ptr<ConsoleHost> host_;
    ConsoleView* view_ = nullptr;
    IComponent* component_ = nullptr;
    com_ptr<IExtendContextMenu> menu_;
    com_ptr<IExtendPropertySheet> sheet_;
    ChildNode child_;
    // Declared after child_, so it is released before the node it was obtained from is destroyed.
    com_ptr<IDataObject> childObject_;
};

// Which node each call reaches, and what the component answers on its own.
TEST_F(SnapInComponentTest, RoutingTable) {
    // The menu calls get this address but a null callback, which works because the recording nodes
    // ignore both.
    long allowed = CCM_INSERTIONALLOWED_TOP;
    MMC_VISIBLE_COLUMNS columns{};
    IDataObject* const child = childObject_.get();
    const std::wstring result = std::to_wstring(CCT_RESULT);
    struct Case {
        const char* label;
        std::function<HRESULT()> call;
        HRESULT hr;
        std::vector<std::wstring> reached;
    };
    // The lambdas run only in the loop below, after the log is cleared. A null data object has no
    // single answer: menus return S_OK, Notify returns E_NOTIMPL and the property sheet calls
    // return E_POINTER, and none of them reaches a node.
    const Case cases[] = {
        {"control menu",
         [&] { return menu_->AddMenuItems(DOBJ_CUSTOMOCX, nullptr, &allowed); },
         S_OK,
         {L"root: result menu"}},
        {"null menu", [&] { return menu_->AddMenuItems(nullptr, nullptr, &allowed); }, S_OK, {}},
        {"node menu",
         [&] { return menu_->AddMenuItems(child, nullptr, &allowed); },
         S_OK,
         {L"child: menu " + result}},
        {"control command",
         [&] { return menu_->Command(32779, DOBJ_CUSTOMOCX); },
         S_OK,
         {L"root: result command 32779"}},
        {"null command", [&] { return menu_->Command(32779, nullptr); }, S_OK, {}},
        {"node command",
         [&] { return menu_->Command(32818, child); },
         S_OK,
         {L"child: command 32818 root 2"}},
        {"columns changed",
         [&] {
             // The child's data object is valid here, yet its log must stay empty: the component
             // answers a column change itself with S_OK.
             return component_->Notify(child, MMCN_COLUMNS_CHANGED, 0,
                                       reinterpret_cast<LPARAM>(&columns));
         },
         S_OK,
         {}},
        {"null notify",
         [&] { return component_->Notify(nullptr, MMCN_REFRESH, 0, 0); },
         E_NOTIMPL,
         {}},
        {"node notify",
         [&] { return component_->Notify(child, MMCN_REFRESH, 0, 0); },
         S_FALSE,
         {L"child: refresh"}},
        {"null pages", [&] { return sheet_->QueryPagesFor(nullptr); }, E_POINTER, {}},
        {"node pages",
         [&] { return sheet_->QueryPagesFor(child); },
         S_OK,
         {L"child: pages " + result}},
        {"null sheet",
         [&] { return sheet_->CreatePropertyPages(nullptr, 0, nullptr); },
         E_POINTER,
         {}},
        {"root view",
         [&] {
             LPOLESTR view = nullptr;
             long options = 0;
             // Cookie 0 stands for the static node, so the call must reach the root although no
             // data object names it.
             return component_->GetResultViewType(0, &view, &options);
         },
         S_FALSE,
         {L"root: view type"}},
    };
    for (const Case& c : cases) {
        calls.clear();
        EXPECT_EQ(c.call(), c.hr) << c.label;
        EXPECT_EQ(calls, c.reached) << c.label;
    }
}

// Data objects come from the node of a cookie; the static node's cookie and a multiple
// selection give none.
TEST_F(SnapInComponentTest, QueryDataObjectByCookie) {
    const struct {
        const char* label;
        MMC_COOKIE cookie;
        HRESULT hr;
    } cases[] = {{"static node", 0, E_UNEXPECTED},
                 {"multiple selection", MMC_MULTI_SELECT_COOKIE, E_UNEXPECTED},
                 {"node", ChildCookie(), S_OK}};
    for (const auto& c : cases) {
        // Starts as a non-null dummy so that the failing cases prove the component writes null.
        // For cookie 0 the result is E_UNEXPECTED and the pointer must have changed from 1 to
        // null.
        IDataObject* object = reinterpret_cast<IDataObject*>(1);
        EXPECT_EQ(component_->QueryDataObject(c.cookie, CCT_RESULT, &object), c.hr) << c.label;
        EXPECT_EQ(object != nullptr, c.hr == S_OK) << c.label;
        if (object != nullptr) {
            // The two data objects come from separate requests for the same node and must compare
            // as equal.
            EXPECT_EQ(component_->CompareObjects(object, childObject_.get()), S_OK);
            object->Release();
        }
    }
    EXPECT_EQ(component_->QueryDataObject(ChildCookie(), CCT_RESULT, nullptr), E_POINTER);
    EXPECT_EQ(component_->CompareObjects(childObject_.get(), nullptr), S_FALSE);
    // Two nulls do not count as equal either.
    EXPECT_EQ(component_->CompareObjects(nullptr, nullptr), S_FALSE);
}

// Display information comes from the node in the item's parameter.
TEST_F(SnapInComponentTest, DisplayInfo) {
    EXPECT_EQ(component_->GetDisplayInfo(nullptr), E_POINTER);
    RESULTDATAITEM item{};
    item.mask = RDI_STR;
    // The item's lParam is still 0 here, so there is no node to ask; once it holds the child's
    // cookie, the same call succeeds. The text is then the display name that both node classes
    // share.
    EXPECT_EQ(component_->GetDisplayInfo(&item), E_UNEXPECTED);
    item.lParam = ChildCookie();
    ASSERT_EQ(component_->GetDisplayInfo(&item), S_OK);
    EXPECT_EQ(std::wstring(item.str), L"Корень");
}

// The control bar follows the node of the selection: a selection detaches the toolbars first,
// and a data object that is not the snap-in's (the control pane) stands for the last selection.
TEST_F(SnapInComponentTest, ControlbarFollowsTheSelection) {
    EXPECT_EQ(view_->DumpScopeTree(), L"- Корень *\n");
    auto extend = com_ptr<IComponent>(component_).try_query<IExtendControlbar>();
    ASSERT_TRUE(extend);
    com_ptr<IDataObject> root;
    // The component data object accepts cookie 0 and gives the root's data object, whereas the
    // component refuses that cookie in QueryDataObjectByCookie.
    ASSERT_EQ(host_->ComponentData()->QueryDataObject(0, CCT_SCOPE, root.put()), S_OK);
    auto* component = static_cast<RoutingComponent*>(component_);
    const std::wstring attached =
        L"toolbar images 2\n"
        L"  32818  enabled\n"
        L"  32819  enabled\n";
    struct Step {
        const char* label;
        LPARAM arg;
        IDataObject* object;
        HRESULT hr;
        std::wstring dump;
    };
    // The low word of the argument says whether the scope pane is meant, the high word whether the
    // item is selected. The second step passes 0 and 1 with the control pane's special value, yet
    // the root stays the last selection and its type stays CCT_SCOPE.
    const Step steps[] = {
        {"root selected", MAKELONG(1, 1), root.get(), S_OK, attached},
        {"control pane selected", MAKELONG(0, 1), DOBJ_CUSTOMOCX, S_OK, attached},
        {"selected again", MAKELONG(1, 1), root.get(), S_OK, attached},
    };
    for (const Step& s : steps) {
        EXPECT_EQ(extend->ControlbarNotify(MMCN_SELECT, s.arg, reinterpret_cast<LPARAM>(s.object)),
                  s.hr)
            << s.label;
        EXPECT_EQ(view_->DumpControlbar(), s.dump) << s.label;
        EXPECT_EQ(component->m_pLastSelected, static_cast<CSnapInItem*>(lastRoot)) << s.label;
        EXPECT_EQ(component->m_lastSelectedType, CCT_SCOPE) << s.label;
    }
    // Three selections leave one entry: the toolbar is kept in the map and attached again, not
    // added anew each time.
    EXPECT_EQ(component->m_toolbarMap.size(), 1u);
    EXPECT_EQ(extend->ControlbarNotify(MMCN_DESELECT_ALL, 0, 0), E_UNEXPECTED);
    // A new control bar takes the toolbars off the old one and lets them go.
    EXPECT_EQ(extend->SetControlbar(nullptr), S_OK);
    EXPECT_TRUE(component->m_toolbarMap.empty());
    EXPECT_EQ(view_->DumpControlbar(), L"");
    // Compares just the last 8 characters, the length of "help.chm", so the folder in front of it
    // does not matter. A shorter path would make substr throw, because the subtraction wraps
    // around.
    EXPECT_EQ(component->m_helpFile.substr(component->m_helpFile.size() - 8), L"help.chm");
}

}  // namespace
