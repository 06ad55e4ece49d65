// The ATL-shaped snap-in item in the console host: display names, menus and toolbars from
// resources, routing through data objects, and the clipboard formats of its data objects.
#include "atl/snapin.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "kernel/utf16.h"
#include "mmc/console_host.h"
#include "user/clipboard_format.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::ConsoleView;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;

// Loads a small sample snap-in into a test console host and checks what the host shows and which
// calls reach the snap-in's node. SetUp registers the class factory, adds the snap-in and opens a
// view; the factory builds the component data, which owns the one node. Host events and commands
// reach that node's Notify and Command, and these append text lines to the global calls log that
// the tests compare. Opening the view already causes notifications, so tests that look at commands
// clear the log first.
constexpr UINT kNodeResource = 300;
// These IDs have to agree with the menu and toolbar resources numbered kNodeResource. The expected
// strings below spell 32801, 32818 and 32819 out in digits, so a change here must be made there
// too.
constexpr long kTop = 32801;
constexpr long kNew = 32802;
constexpr long kTask = 32803;
constexpr long kView = 32804;
constexpr long kStart = 32818;
constexpr long kStop = 32819;

// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A11}
constexpr CLSID kItemSnapIn = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x11}};
// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A12}
constexpr GUID kNodeType = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x12}};

// The factory creates the node inside the host and the tests hold no pointer to it, so what it
// sees is passed back through this global.
struct Calls {
    std::vector<std::wstring> lines;
    // Read by UpdateMenuState while a menu is being built, so a test must set it before it asks
    // for the menu.
    bool gray_task = false;
};
Calls calls;

// Passes itself as the template argument, the ATL way to let a base class reach members such as
// the static pointers without virtual calls.
class CSampleNode : public CSnapInItemImpl<CSampleNode> {
public:
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    // Menus and toolbars are separate resource types, so the same number can name one of each.
    SNAPINMENUID(kNodeResource)
    BEGIN_SNAPINTOOLBARID_MAP(CSampleNode)
    SNAPINTOOLBARID_ENTRY(kNodeResource)
    END_SNAPINTOOLBARID_MAP()

    CSampleNode() {
        // Differs from the static m_SZDISPLAY_NAME on purpose of the checks: a test that finds
        // this text knows it came from the instance and not from the default.
        m_bstrDisplayName = L"Узел";
        // The mask tells the host which fields of the scope item count; without SDI_STR or
        // SDI_PARAM the two assignments below would be ignored.
        m_scopeDataItem.mask = SDI_STR | SDI_IMAGE | SDI_OPENIMAGE | SDI_CHILDREN | SDI_PARAM;
        // Gives no string but asks the host to call back for the text when it needs it.
        m_scopeDataItem.displayname = MMC_CALLBACK;
        // The scope item carries the node's own address, so the node must stay where it was built;
        // a copy would still point at the original.
        m_scopeDataItem.lParam = reinterpret_cast<LPARAM>(this);
    }

    // Logs the event number, which of the two interfaces came with it, and the data object type.
    // An expand sent through the component data gives "node", the number of MMCN_EXPAND, "data"
    // and the number of CCT_SCOPE. Every event is answered with S_OK, and the two parameters are
    // not logged.
    HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM, LPARAM, IComponentData* data,
                   IComponent* component, DATA_OBJECT_TYPES type) override {
        calls.lines.push_back(L"node " + std::to_wstring(event) + (data ? L" data" : L"") +
                              (component ? L" component" : L"") + L" " + std::to_wstring(type));
        return S_OK;
    }
    // Logs the root's m_nType, which tells the callers apart: 1 is the component data and 2 the
    // component, as in their CSnapInObjectRoot arguments. A null root is logged as 0.
    HRESULT Command(long id, CSnapInObjectRootBase* root, DATA_OBJECT_TYPES type) override {
        calls.lines.push_back(L"command " + std::to_wstring(id) + L" root " +
                              std::to_wstring(root != nullptr ? root->m_nType : 0) + L" " +
                              std::to_wstring(type));
        return S_OK;
    }
    // Adds the gray flag with OR, so flags that are already set survive. Items other than kTask
    // pass through unchanged.
    void UpdateMenuState(UINT id, LPWSTR, UINT* flags) {
        if (id == kTask && calls.gray_task) *flags |= MF_GRAYED;
    }
    // Answers by ID alone, whatever state is asked about: yes for kStart and no for the rest.
    BOOL UpdateToolbarButton(UINT id, BYTE) { return id == kStart ? TRUE : FALSE; }
};
const GUID* CSampleNode::m_NODETYPE = &kNodeType;
// Must spell the same GUID as kNodeType, since data objects offer the type in both binary and text
// form.
const OLECHAR* CSampleNode::m_SZNODETYPE = L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A12}";
const OLECHAR* CSampleNode::m_SZDISPLAY_NAME = L"Узел по умолчанию";
const CLSID* CSampleNode::m_SNAPIN_CLASSID = &kItemSnapIn;

// Declared early because the component names this class as a template argument before its
// definition.
class CSampleItemData;

// The per-view half of the snap-in, root type 2. It offers IExtendControlbar, which the component
// data does not, so toolbar clicks arrive here.
class CSampleItemComponent : public CComObjectRootEx<CComSingleThreadModel>,
                             public CSnapInObjectRoot<2, CSampleItemData>,
                             public IComponentImpl<CSampleItemComponent>,
                             public IExtendContextMenuImpl<CSampleItemComponent>,
                             public IExtendControlbarImpl<CSampleItemComponent> {
public:
    // QueryInterface answers from this map, so an interface that is inherited but not listed here
    // would not be found by the host.
    BEGIN_COM_MAP(CSampleItemComponent)
    COM_INTERFACE_ENTRY(IComponent)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    COM_INTERFACE_ENTRY(IExtendControlbar)
    END_COM_MAP()
};

// The half shared by the views, root type 1. It owns the node and names CSampleItemComponent as
// the component class that goes with it.
class CSampleItemData : public CComObjectRootEx<CComSingleThreadModel>,
                        public CSnapInObjectRoot<1, CSampleItemData>,
                        public IComponentDataImpl<CSampleItemData, CSampleItemComponent>,
                        public IExtendContextMenuImpl<CSampleItemData> {
public:
    BEGIN_COM_MAP(CSampleItemData)
    COM_INTERFACE_ENTRY(IComponentData)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    END_COM_MAP()

    CSampleItemData() { m_pNode = &node_; }

private:
    // Held by value, so the node lives exactly as long as the component data; m_pNode and the
    // node's lParam both point into this object.
    CSampleNode node_;
};

class ItemFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) noexcept override {
        CComObject<CSampleItemData>* object = nullptr;
        RETURN_IF_FAILED(CComObject<CSampleItemData>::CreateInstance(&object));
        // CComObject::CreateInstance returns an object with a count of zero. This reference keeps
        // it alive during QueryInterface; the Release below then leaves the caller's reference, or
        // destroys the object if the interface was refused.
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// A data object of someone else that offers item-pointer bytes for any format.
class ForeignData final : public platform::RefCounted<IDataObject> {
public:
    HRESULT GetData(FORMATETC*, STGMEDIUM*) noexcept override { return E_NOTIMPL; }
    // Writes a made-up pointer value for whatever format is asked, so code that took these bytes
    // for an item would end up with the address 0x1234.
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM* medium) noexcept override {
        ++asked;
        const std::uintptr_t bogus = 0x1234;
        return medium->pstm->Write(&bogus, sizeof bogus, nullptr);
    }
    // Claims every format, so asking about formats cannot tell this object from one of the
    // framework's.
    HRESULT QueryGetData(FORMATETC*) noexcept override { return S_OK; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override { return E_NOTIMPL; }
    HRESULT DUnadvise(DWORD) noexcept override { return E_NOTIMPL; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return E_NOTIMPL; }
    int asked = 0;
};

class SnapInItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Has to come before the host is created, because opening the view already adds lines to
        // the log.
        calls = Calls{};
        // A function-local static runs its initializer once per process, so later tests reuse the
        // registered factory. COM keeps its own reference after the local pointer is gone.
        static const bool registered = [] {
            DWORD cookie = 0;
            auto factory = platform::MakeRefCounted<ItemFactory>();
            return SUCCEEDED(CoRegisterClassObject(kItemSnapIn, factory.get(), CLSCTX_INPROC_SERVER,
                                                   REGCLS_MULTIPLEUSE, &cookie));
        }();
        ASSERT_TRUE(registered);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(kItemSnapIn, nullptr), S_OK);
        // Points at a view that the host hands out by reference; the fixture does not own it.
        view_ = &host_->OpenView();
    }
    void TearDown() override { host_->Close(); }

    std::unique_ptr<ConsoleHost> host_;
    ConsoleView* view_ = nullptr;
};

// The static node's name comes from the item, its notifications through the data objects.
TEST_F(SnapInItemTest, HostReachesTheItemThroughItsDataObjects) {
    EXPECT_EQ(view_->DumpScopeTree(), L"- Узел *\n");
    EXPECT_EQ(view_->DumpResultPane(), L"list\ncolumns\n");
    // Order matters here: the expand comes through the component data and the other three through
    // the component. The whole log is compared, so one extra notification also fails the test.
    const std::vector<std::wstring> expected = {
        L"node " + std::to_wstring(MMCN_EXPAND) + L" data " + std::to_wstring(CCT_SCOPE),
        L"node " + std::to_wstring(MMCN_ADD_IMAGES) + L" component " + std::to_wstring(CCT_SCOPE),
        L"node " + std::to_wstring(MMCN_SHOW) + L" component " + std::to_wstring(CCT_SCOPE),
        L"node " + std::to_wstring(MMCN_SELECT) + L" component " + std::to_wstring(CCT_SCOPE),
    };
    EXPECT_EQ(calls.lines, expected);
}

// The menu resource's four pop-ups feed the four insertion points, with status texts from the
// string table and the node's own flags.
TEST_F(SnapInItemTest, MenuComesFromTheResource) {
    struct Case {
        const char* label;
        bool gray_task;
        LONG task_flags;
    };
    const Case cases[] = {{"as in the resource", false, 0},
                          {"grayed by the node", true, MF_GRAYED}};
    for (const Case& c : cases) {
        calls.gray_task = c.gray_task;
        std::vector<MenuEntry> entries;
        ASSERT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK) << c.label;
        // Stops the test on a wrong count, because the loop below indexes four entries.
        ASSERT_EQ(entries.size(), 4u) << c.label;
        // kNew is gray in both cases although the node never touches it, so that flag comes from
        // the resource; the kTask flag changes with the case.
        const struct {
            LONG point;
            LONG id;
            const wchar_t* name;
            const wchar_t* status;
            LONG flags;
        } expected[] = {
            {CCM_INSERTIONPOINTID_PRIMARY_TOP, kTop, L"&Верх", L"Текст верхней команды", 0},
            {CCM_INSERTIONPOINTID_PRIMARY_NEW, kNew, L"&Новый", L"", MF_GRAYED},
            {CCM_INSERTIONPOINTID_PRIMARY_TASK, kTask, L"&Задача", L"Текст задачи", c.task_flags},
            {CCM_INSERTIONPOINTID_PRIMARY_VIEW, kView, L"&Вид", L"", 0},
        };
        for (std::size_t i = 0; i < 4; ++i) {
            EXPECT_EQ(entries[i].insertion_point, expected[i].point) << c.label << " " << i;
            EXPECT_EQ(entries[i].command_id, expected[i].id) << c.label << " " << i;
            EXPECT_EQ(entries[i].name, expected[i].name) << c.label << " " << i;
            EXPECT_EQ(entries[i].status_text, expected[i].status) << c.label << " " << i;
            EXPECT_EQ(entries[i].flags, expected[i].flags) << c.label << " " << i;
        }
    }
    // The last case left gray_task set, which is why kTask is refused below.
    calls.lines.clear();
    // A grayed command is not run; another reaches the node with the component data's root.
    EXPECT_EQ(view_->RunMenuCommand(kTask), E_INVALIDARG);
    EXPECT_EQ(view_->RunMenuCommand(kTop), S_OK);
    // Root 1 is the component data and 32768 is CCT_SCOPE. A single line also proves that the
    // refused kTask did not reach Command.
    EXPECT_EQ(calls.lines, (std::vector<std::wstring>{L"command 32801 root 1 32768"}));
}

// The toolbar resource makes the node's toolbar; its buttons follow the node's states and a
// click runs the node's command through the component.
TEST_F(SnapInItemTest, ToolbarComesFromTheResource) {
    EXPECT_EQ(view_->DumpControlbar(),
              L"toolbar images 2\n"
              L"  32818  enabled\n"
              L"  separator\n"
              L"  32819 \n");
    calls.lines.clear();
    // A button that is not enabled gives S_FALSE and logs nothing.
    EXPECT_EQ(view_->ClickToolbarButton(kStop), S_FALSE);
    EXPECT_EQ(view_->ClickToolbarButton(kStart), S_OK);
    // The same Command method as for menus, but root 2 shows that the click came through the
    // component.
    EXPECT_EQ(calls.lines, (std::vector<std::wstring>{L"command 32818 root 2 32768"}));
}

// What each clipboard format of a node's data object carries, into a caller's global block.
TEST_F(SnapInItemTest, DataObjectFormats) {
    com_ptr<IDataObject> object;
    // Cookie 0 stands for the static node, which the host did not insert itself.
    ASSERT_EQ(host_->ComponentData()->QueryDataObject(0, CCT_SCOPE, object.put()), S_OK);
    // Gives the expected bytes as UTF-16 with the terminator, whatever the size of wchar_t: "Узел"
    // is four units plus one, so 10 bytes.
    auto utf16 = [](const wchar_t* text) {
        const std::u16string units = *platform::WideToUtf16(text);
        return std::string(reinterpret_cast<const char*>(units.c_str()),
                           (units.size() + 1) * sizeof(char16_t));
    };
    struct Case {
        const wchar_t* format;
        std::string bytes;
    };
    const Case cases[] = {
        {CCF_NODETYPE, std::string(reinterpret_cast<const char*>(&kNodeType), sizeof(GUID))},
        {CCF_SZNODETYPE, utf16(L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A12}")},
        {CCF_DISPLAY_NAME, utf16(L"Узел")},
        {CCF_SNAPIN_CLASSID,
         std::string(reinterpret_cast<const char*>(&kItemSnapIn), sizeof(CLSID))},
    };
    for (const Case& c : cases) {
        FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(c.format)), nullptr,
                         DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
        STGMEDIUM medium{};
        // With GetDataHere the caller supplies the storage, so the type and the block must be set
        // before the call.
        medium.tymed = TYMED_HGLOBAL;
        // Room for the longest value, the GUID text: 38 characters and a terminator take 78 bytes.
        medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 256);
        EXPECT_EQ(object->GetDataHere(&format, &medium), S_OK) << c.format;
        const auto* bytes = static_cast<const char*>(GlobalLock(medium.hGlobal));
        // The explicit length keeps zero bytes inside GUIDs and UTF-16 text in the comparison.
        EXPECT_EQ(std::string(bytes, c.bytes.size()), c.bytes) << c.format;
        GlobalUnlock(medium.hGlobal);
        ReleaseStgMedium(&medium);
        EXPECT_EQ(medium.hGlobal, nullptr);
    }
    // A block too small is refused whole; an unknown format is not the item's.
    FORMATETC format{static_cast<CLIPFORMAT>(RegisterClipboardFormatW(CCF_SZNODETYPE)), nullptr,
                     DVASPECT_CONTENT, -1, TYMED_HGLOBAL};
    STGMEDIUM medium{};
    medium.tymed = TYMED_HGLOBAL;
    // 8 bytes against the 78 that the GUID text needs.
    medium.hGlobal = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, 8);
    EXPECT_EQ(object->GetDataHere(&format, &medium), STG_E_MEDIUMFULL);
    format.cfFormat = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"SomethingElse"));
    EXPECT_EQ(object->GetDataHere(&format, &medium), DV_E_CLIPFORMAT);
    ReleaseStgMedium(&medium);
}

// Only data objects made by the item framework give an item; others give nothing to trust.
TEST_F(SnapInItemTest, GetDataClassTakesOnlyItsOwnDataObjects) {
    com_ptr<IDataObject> own;
    ASSERT_EQ(host_->ComponentData()->QueryDataObject(0, CCT_RESULT, own.put()), S_OK);
    auto foreign = platform::MakeRefCounted<ForeignData>();
    struct Case {
        const char* label;
        IDataObject* object;
        HRESULT result;
        DATA_OBJECT_TYPES type;
    };
    // DOBJ_CUSTOMOCX is a special marker value and no real object, so it has to be recognized
    // before anything is called through it.
    const Case cases[] = {
        {"own", own.get(), S_OK, CCT_RESULT},
        {"foreign", foreign.get(), E_INVALIDARG, CCT_UNINITIALIZED},
        {"null", nullptr, E_INVALIDARG, CCT_UNINITIALIZED},
        {"control", DOBJ_CUSTOMOCX, E_INVALIDARG, CCT_UNINITIALIZED},
    };
    for (const Case& c : cases) {
        // Both outputs start with values that no failure case expects, so the checks show that a
        // failed call resets them to null and CCT_UNINITIALIZED.
        CSnapInItem* item = reinterpret_cast<CSnapInItem*>(1);
        DATA_OBJECT_TYPES type = CCT_SCOPE;
        EXPECT_EQ(CSnapInItem::GetDataClass(c.object, &item, &type), c.result) << c.label;
        EXPECT_EQ(type, c.type) << c.label;
        EXPECT_EQ(item != nullptr, c.result == S_OK) << c.label;
    }
    // The foreign object was turned down without its data ever being requested.
    EXPECT_EQ(foreign->asked, 0);
    EXPECT_EQ(host_->ComponentData()->CompareObjects(own.get(), own.get()), S_OK);
    EXPECT_EQ(host_->ComponentData()->CompareObjects(own.get(), DOBJ_CUSTOMOCX), E_INVALIDARG);
}

}  // namespace
