// The scope node base in the console host: the notification table, verbs on selection, context
// help with the help file as fallback, the root's menu and toolbar resources and the clipboard
// formats of a node's data object.
#include "base_node_item.h"

#include "stream_test_support.h"

#include "consolesnap/class_ids.h"
#include "ole/stream.h"

#include "com/activation.h"
#include "com/ref_counted.h"
#include "mmc/console_host.h"
#include "testing/ui/ui_script.h"
#include "user/clipboard_format.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::ConsoleView;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::testing::ui::UiScript;
using platform::ui_host::QuestionKind;
using snapcore_test::Hex;
using snapcore_test::Written;

// {6B0F3A21-5C4D-4E7F-9A1B-2C3D4E5F6A71}: the class the host creates in these tests.
constexpr CLSID kTestSnapIn = {
    0x6B0F3A21, 0x5C4D, 0x4E7F, {0x9A, 0x1B, 0x2C, 0x3D, 0x4E, 0x5F, 0x6A, 0x71}};
// The same GUID appears in two more forms that must change with it: the text in m_SZNODETYPE and
// the bytes expected by FillDataFormats, where the first three fields are stored low byte first,
// so 0xD4A54F80 becomes 80 4F A5 D4.
constexpr GUID kRootNodeType = {
    0xD4A54F80, 0x276E, 0x4D54, {0xA2, 0x2D, 0x0A, 0xC5, 0x40, 0x2E, 0x96, 0x9D}};

// The node base takes both classes as template arguments before either can be defined, since
// TestSnapIn holds a TestNode by value.
class TestSnapIn;
class TestComponent;

// The log of handler calls in the order they ran. It is global because the nodes are created by
// the host, out of the tests' reach, and a test that compares it must clear it after whatever
// SetUp caused.
std::vector<std::wstring> handled;

// A node that logs each overridden handler. Most overrides then call Base, so the HRESULT a test
// sees is the base class's own; OnInitOcx, OnExpand and OnShow answer S_OK themselves, and for
// these a test checks just the routing and the arguments.
class TestNode : public Orvex::CBaseNodeItem<TestNode, TestSnapIn, TestComponent> {
public:
    using Base = Orvex::CBaseNodeItem<TestNode, TestSnapIn, TestComponent>;
    static const GUID* m_NODETYPE;
    static const OLECHAR* m_SZNODETYPE;
    static const OLECHAR* m_SZDISPLAY_NAME;
    static const CLSID* m_SNAPIN_CLASSID;

    SNAPINMENUID(103)
    BEGIN_SNAPINTOOLBARID_MAP(TestNode)
    SNAPINTOOLBARID_ENTRY(600)
    END_SNAPINTOOLBARID_MAP()

    BOOL UpdateToolbarButton(UINT id, BYTE) { return id == 32819 ? TRUE : FALSE; }

    // The control is compared with null and never called, which lets NotifyTable pass the address
    // of a plain int in its place.
    HRESULT OnInitOcx(IUnknown* control) override {
        Note(L"initocx", control != nullptr);
        return S_OK;
    }
    // Logged as complete only when all three hold: the node is expanding, there is a console, and
    // the scope item is not 0. A collapse would therefore be logged as "expand?".
    HRESULT OnExpand(bool expanding, IConsole* console, HSCOPEITEM item) override {
        Note(L"expand", expanding && console != nullptr && item != 0);
        return S_OK;
    }
    HRESULT OnContextHelp() override {
        Note(L"help", true);
        return Base::OnContextHelp();
    }
    HRESULT OnShow(IConsole* console, LPARAM arg) override {
        Note(L"show", console != nullptr && arg != 0);
        return S_OK;
    }
    HRESULT OnRefresh(IConsole* console) override {
        Note(L"refresh", console != nullptr);
        return Base::OnRefresh(console);
    }
    HRESULT OnSelect(IConsole* console, IComponent* component) override {
        Note(L"select", console != nullptr && component != nullptr);
        return Base::OnSelect(console, component);
    }
    // The name goes into the log entry itself, so a test compares the text that arrived and not
    // just that one did. A null name is spelled out because a wstring cannot be built from a null
    // pointer.
    HRESULT OnRename(IConsole* console, LPOLESTR name) override {
        Note(std::wstring(L"rename ") + (name != nullptr ? name : L"(null)"), console != nullptr);
        return Base::OnRename(console, name);
    }
    HRESULT OnDblClick(IConsole* console) override {
        Note(L"dblclick", console != nullptr);
        return Base::OnDblClick(console);
    }
    HRESULT OnAddImages(IImageList* images) override {
        Note(L"images", images != nullptr);
        return Base::OnAddImages(images);
    }
    // Both getters return plain fields, so a test sets the verb or the topic on the live node just
    // before it sends the notification.
    MMC_CONSOLE_VERB GetDefaultVerb() override { return defaultVerb; }
    int GetHelpTopic() override { return topic; }

    MMC_CONSOLE_VERB defaultVerb = MMC_VERB_NONE;
    int topic = 0;

private:
    // "name" when the handler got what it needs, "name?" when it did not.
    static void Note(const std::wstring& name, bool complete) {
        // For example, MMCN_ADD_IMAGES sent with argument 0 brings a null image list and leaves
        // "images?" in the log.
        handled.push_back(complete ? name : name + L"?");
    }
};
const GUID* TestNode::m_NODETYPE = &kRootNodeType;
const OLECHAR* TestNode::m_SZNODETYPE = L"{D4A54F80-276E-4D54-A22D-0AC5402E969D}";
const OLECHAR* TestNode::m_SZDISPLAY_NAME = L"Corvane Service Pack 1";
// This differs on purpose from kTestSnapIn, under which the host creates the object: the snap-in
// class clipboard format has to give this value, not the class that was activated.
const CLSID* TestNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

// The per-view object. The 2 in its object root marks a component, as the 1 in TestSnapIn marks
// the component data.
class TestComponent : public CComObjectRootEx<CComSingleThreadModel>,
                      public CSnapInObjectRoot<2, TestSnapIn>,
                      public IComponentImpl<TestComponent>,
                      public IExtendContextMenuImpl<TestComponent>,
                      public IExtendControlbarImpl<TestComponent> {
public:
    BEGIN_COM_MAP(TestComponent)
    COM_INTERFACE_ENTRY(IComponent)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    COM_INTERFACE_ENTRY(IExtendControlbar)
    END_COM_MAP()
};

// Set by the constructor of the newest TestSnapIn. It points inside that object without holding a
// reference, so it is valid only while the snap-in lives.
TestNode* lastRoot = nullptr;

// The component data object the host creates through TestFactory. It hands its root node to the
// ATL base and publishes the same node to the fixture through lastRoot.
class TestSnapIn : public CComObjectRootEx<CComSingleThreadModel>,
                   public CSnapInObjectRoot<1, TestSnapIn>,
                   public IComponentDataImpl<TestSnapIn, TestComponent>,
                   public IExtendContextMenuImpl<TestSnapIn> {
public:
    BEGIN_COM_MAP(TestSnapIn)
    COM_INTERFACE_ENTRY(IComponentData)
    COM_INTERFACE_ENTRY(IExtendContextMenu)
    END_COM_MAP()

    TestSnapIn() {
        // The base gets a pointer to a member, so the node lives exactly as long as the snap-in
        // and must not be deleted through m_pNode.
        m_pNode = &root_;
        lastRoot = &root_;
    }

private:
    TestNode root_;
};

class TestFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown*, REFIID riid, void** out) noexcept override {
        CComObject<TestSnapIn>* object = nullptr;
        RETURN_IF_FAILED(CComObject<TestSnapIn>::CreateInstance(&object));
        // A CComObject starts with a count of 0. This reference keeps it alive during
        // QueryInterface: on success the count goes 1, 2 and back to 1, owned by the caller; on
        // failure Release takes it from 1 to 0 and destroys the object.
        object->AddRef();
        const HRESULT hr = object->QueryInterface(riid, out);
        object->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Each test gets its own host, snap-in, root node and view. Tests either drive the view, which
// goes through the host, or call the node directly through Notify.
class BaseNodeItemTest : public ::testing::Test {
protected:
    void SetUp() override {
        handled.clear();
        // A function static runs the registration once per process, while SetUp runs for each
        // test. The cookie is dropped because the class stays registered for the later tests; COM
        // keeps its own reference to the factory after the local pointer goes.
        static const bool registered = [] {
            DWORD cookie = 0;
            auto factory = platform::MakeRefCounted<TestFactory>();
            return SUCCEEDED(CoRegisterClassObject(kTestSnapIn, factory.get(), CLSCTX_INPROC_SERVER,
                                                   REGCLS_MULTIPLEUSE, &cookie));
        }();
        ASSERT_TRUE(registered);
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        ASSERT_EQ(host_->AddSnapIn(kTestSnapIn, nullptr), S_OK);
        // This has to follow AddSnapIn, which makes the snap-in whose constructor sets lastRoot.
        // Read earlier, it would be null or the node of the previous test.
        root_ = lastRoot;
        view_ = &host_->OpenView();
    }
    void TearDown() override { host_->Close(); }

    // Notifies as the view's component does: the component data is null, so the node has to find
    // the console through the component.
    HRESULT Notify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) {
        return root_->Notify(event, arg, param, nullptr, view_->Component(), CCT_SCOPE);
    }

    // The host owns what the two raw pointers below refer to, so neither may be used after
    // TearDown.
    std::unique_ptr<ConsoleHost> host_;
    ConsoleView* view_ = nullptr;
    TestNode* root_ = nullptr;
};

// Each notification reaches its own handler with the console of the component; the selection
// flag follows the high word of MMCN_SELECT's argument; the rest are not handled.
TEST_F(BaseNodeItemTest, NotifyTable) {
    // A writable array, since the handler takes a non-const LPOLESTR; the node receives its
    // address in the LPARAM.
    wchar_t newName[] = L"Другое имя";
    int control = 0;
    struct Case {
        const char* label;
        MMC_NOTIFY_TYPE event;
        LPARAM arg;
        LPARAM param;
        HRESULT result;
        const wchar_t* handler;  // null: no handler runs
        bool selected;
    };
    // S_FALSE marks the notifications whose handler ran but left the work to the console, and
    // E_NOTIMPL those with no handler. The two select rows differ in the high word alone:
    // 0x00010001 has 1 there and selects, 0x00000001 has 0 and deselects.
    const Case cases[] = {
        {"images", MMCN_ADD_IMAGES, 0, 0, E_FAIL, L"images?", false},
        {"dblclick", MMCN_DBLCLICK, 0, 0, S_FALSE, L"dblclick", false},
        {"expand", MMCN_EXPAND, TRUE, static_cast<LPARAM>(host_->RootItem()), S_OK, L"expand",
         false},
        {"refresh", MMCN_REFRESH, 0, 0, S_FALSE, L"refresh", false},
        {"rename", MMCN_RENAME, 0, reinterpret_cast<LPARAM>(newName), S_FALSE, L"rename Другое имя",
         false},
        {"select", MMCN_SELECT, 0x00010001, 0, S_OK, L"select", true},
        {"deselect", MMCN_SELECT, 0x00000001, 0, S_OK, L"select", false},
        {"show", MMCN_SHOW, TRUE, static_cast<LPARAM>(host_->RootItem()), S_OK, L"show", false},
        {"initocx", MMCN_INITOCX, 0, reinterpret_cast<LPARAM>(&control), S_OK, L"initocx", false},
        {"view change", MMCN_VIEW_CHANGE, 1, 0, E_NOTIMPL, nullptr, false},
        {"other", MMCN_COLUMN_CLICK, 0, 0, E_NOTIMPL, nullptr, false},
        {"delete", MMCN_DELETE, 0, 0, E_NOTIMPL, nullptr, false},
    };
    for (const Case& c : cases) {
        handled.clear();
        // The flag starts at the opposite of what is expected, so a select row passes only if the
        // notification changed it: "select" goes from false to true, "deselect" from true to
        // false.
        root_->m_bSelected = !c.selected;
        // The other rows must leave the flag alone. They expect false, and without this line they
        // would start at true and fail.
        if (c.event != MMCN_SELECT) root_->m_bSelected = false;
        EXPECT_EQ(Notify(c.event, c.arg, c.param), c.result) << c.label;
        const std::vector<std::wstring> expected = c.handler != nullptr
                                                       ? std::vector<std::wstring>{c.handler}
                                                       : std::vector<std::wstring>{};
        EXPECT_EQ(handled, expected) << c.label;
        EXPECT_EQ(root_->m_bSelected, c.selected) << c.label;
        if (c.event == MMCN_SELECT) {
            // The component is remembered on deselection as well as on selection, since both rows
            // reach this check.
            EXPECT_EQ(root_->m_pComponent, view_->Component());
        }
    }
    // The flag was set by the "show" row and has to survive the rows after it.
    EXPECT_TRUE(root_->m_bShown);
    EXPECT_EQ(Notify(MMCN_SHOW, FALSE, static_cast<LPARAM>(host_->RootItem())), S_OK);
    EXPECT_FALSE(root_->m_bShown);
    // Through the component data the console is the snap-in's.
    handled.clear();
    // With no component, the node must take the console from the component data. The entry
    // "refresh" without a question mark proves that the handler got one.
    EXPECT_EQ(root_->Notify(MMCN_REFRESH, 0, 0, host_->ComponentData(), nullptr, CCT_SCOPE),
              S_FALSE);
    EXPECT_EQ(handled, std::vector<std::wstring>{L"refresh"});
}

// View changes select a scope item (data 0) or change one (data 2); data 2 without an item
// changes nothing.
TEST_F(BaseNodeItemTest, ViewChangeSelectsAndChangesScopeItems) {
    const HSCOPEITEM root = host_->RootItem();
    SCOPEDATAITEM item{};
    item.mask = SDI_STR;
    item.ID = root;
    wchar_t name[] = L"Переименован";
    item.displayname = name;
    // The result is E_NOTIMPL whether or not anything was changed, so it says nothing about
    // success; the test reads the scope tree and the selection instead.
    EXPECT_EQ(Notify(MMCN_VIEW_CHANGE, 2, 0), E_NOTIMPL);
    EXPECT_EQ(view_->DumpScopeTree(), L"- Corvane Service Pack 1 *\n");
    EXPECT_EQ(Notify(MMCN_VIEW_CHANGE, 2, reinterpret_cast<LPARAM>(&item)), E_NOTIMPL);
    EXPECT_EQ(view_->DumpScopeTree(), L"- Переименован *\n");
    EXPECT_EQ(Notify(MMCN_VIEW_CHANGE, 0, static_cast<LPARAM>(root)), E_NOTIMPL);
    EXPECT_EQ(view_->Selection(), root);
}

// Selection sets rename hidden, properties enabled, refresh hidden, and the node's default verb
// when it names one.
TEST_F(BaseNodeItemTest, VerbsOnSelect) {
    // No notification has been sent yet in this test, so these states come from the selection made
    // while SetUp opened the view.
    EXPECT_TRUE(view_->VerbState(MMC_VERB_RENAME, HIDDEN));
    EXPECT_FALSE(view_->VerbState(MMC_VERB_RENAME, ENABLED));
    EXPECT_TRUE(view_->VerbState(MMC_VERB_PROPERTIES, ENABLED));
    EXPECT_TRUE(view_->VerbState(MMC_VERB_REFRESH, HIDDEN));
    // Kept so that the last comparison can show that the verb really changed; otherwise the check
    // for MMC_VERB_PROPERTIES could pass on a value that was there from the start.
    const MMC_CONSOLE_VERB before = view_->DefaultVerb();
    root_->defaultVerb = MMC_VERB_PROPERTIES;
    EXPECT_EQ(Notify(MMCN_SELECT, 0x00010001, 0), S_OK);
    EXPECT_EQ(view_->DefaultVerb(), MMC_VERB_PROPERTIES);
    EXPECT_NE(before, MMC_VERB_PROPERTIES);
    // With neither component data nor component there is no console to take the verbs from, and
    // the node reports that instead of going on.
    EXPECT_EQ(root_->Notify(MMCN_SELECT, 0x00010001, 0, nullptr, nullptr, CCT_SCOPE), E_UNEXPECTED);
}

// Context help shows the topic in the console's viewer; when the viewer refuses, the help file
// opens at the topic's context, or at its contents for topic 0.
TEST_F(BaseNodeItemTest, ContextHelpFallsBackToTheHelpFile) {
    struct Case {
        const char* label;
        int topic;
        INT_PTR viewer;
        HRESULT result;
        std::vector<std::wstring> asked;  // the ends of the texts asked
    };
    // Only IDOK counts as shown; 0 and IDCANCEL both lead to the help file. The result stays
    // E_FAIL even when the help file then opens, because it reports on the console's viewer.
    const Case cases[] = {
        {"shown", 11059, IDOK, S_OK, {L"help.chm::/11059.html"}},
        {"topic from the file", 11059, 0, E_FAIL, {L"help.chm::/11059.html", L"help.chm#11059"}},
        {"contents", 0, IDCANCEL, E_FAIL, {L"help.chm::/0.html", L"help.chm"}},
    };
    for (const Case& c : cases) {
        root_->topic = c.topic;
        UiScript script;
        script.Answer(QuestionKind::kHelp, {c.viewer, L""});
        // The second answer is queued only where a second question is expected, and it is IDOK, so
        // the E_FAIL of those rows cannot come from the help file.
        if (c.asked.size() > 1) script.Answer(QuestionKind::kHelp, {IDOK, L""});
        EXPECT_EQ(Notify(MMCN_CONTEXTHELP, 0, 0), c.result) << c.label;
        // This must stop the test on a mismatch, since the loop below indexes the questions by the
        // expected count.
        ASSERT_EQ(script.asked().size(), c.asked.size()) << c.label;
        for (std::size_t i = 0; i < c.asked.size(); ++i) {
            const std::wstring& asked = script.asked()[i];
            const std::wstring& end = c.asked[i];
            // The sizes are unsigned, so a text shorter than the expected end would make the
            // subtraction below wrap and substr throw.
            ASSERT_GE(asked.size(), end.size()) << c.label;
            // Only the end is compared, as the folder before the file name is not fixed here. For
            // topic 0 the last 8 characters must be "help.chm", which also proves that no "#0" was
            // added.
            EXPECT_EQ(asked.substr(asked.size() - end.size()), end) << c.label << " " << i;
        }
    }
}

// Menu 103 offers the root's commands at the top with the string table's status texts; the
// other insertion points get nothing.
TEST_F(BaseNodeItemTest, MenuFromTheResource) {
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view_->ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
    std::wstring dump;
    for (const MenuEntry& e : entries) {
        // The cast keeps the number unsigned: 2684354560 is 0xA0000000, which a signed 32-bit
        // value would print as -1610612736.
        dump += std::to_wstring(static_cast<ULONG>(e.insertion_point)) + L" " +
                std::to_wstring(e.command_id) + L" " + e.name + L" | " + e.status_text + L"\n";
    }
    // Note: 32820 shares its number with a path error text, which shows as its status text.
    EXPECT_EQ(dump,
              L"2684354560 32779 По&дключиться к другому компьютеру... | \n"
              L"2684354560 32818 &Запустить Антивирус | Запустить Антивирус\n"
              L"2684354560 32819 Ос&тановить Антивирус | Остановить Антивирус\n"
              L"2684354560 32847 Настроить доверенную &зону... | \n"
              L"2684354560 32820 Изменить &права пользователей... | Путь задан некорректно. "
              L"Длина пути превышает максимально допустимое значение.\n"
              L"2684354560 32830 Настроить &уведомления... | \n"
              L"2684354560 32850 &Иерархическое хранилище... | \n"
              L"2684354560 32837 &Экспортировать параметры... | \n"
              L"2684354560 32839 И&мпортировать параметры... | \n"
              L"2684354560 32814 &О программе... | \n");
}

// Toolbar 600 has the start and stop buttons; the node's states apply while it is selected.
TEST_F(BaseNodeItemTest, ToolbarFromTheResource) {
    // UpdateToolbarButton answers TRUE for 32819 alone, which is why 32818 is listed without a
    // state.
    EXPECT_EQ(view_->DumpControlbar(),
              L"toolbar images 2\n"
              L"  32818 \n"
              L"  32819  enabled\n");
}

// A toolbar made by a control bar that records what the node gives it.
class RecordingToolbar final : public platform::RefCounted<IToolbar> {
public:
    // The mask is logged in decimal: the expected 12632256 is 0xC0C0C0, or 192 for each of red,
    // green and blue.
    HRESULT AddBitmap(int images, HBITMAP bitmap, int width, int height,
                      COLORREF mask) noexcept override {
        log += L"bitmap " + std::to_wstring(images) + L" " + std::to_wstring(width) + L"x" +
               std::to_wstring(height) + L" mask " + std::to_wstring(mask) +
               (bitmap != nullptr ? L"\n" : L" none\n");
        return S_OK;
    }
    // Passes each button to InsertButton, so the log reads the same whether the node adds its
    // buttons together or one by one.
    HRESULT AddButtons(int count, LPMMCBUTTON buttons) noexcept override {
        for (int i = 0; i < count; ++i) InsertButton(i, &buttons[i]);
        return S_OK;
    }
    HRESULT InsertButton(int, LPMMCBUTTON b) noexcept override {
        log += L"button " + std::to_wstring(b->nBitmap) + L" " + std::to_wstring(b->idCommand) +
               L" state " + std::to_wstring(b->fsState) + L" style " + std::to_wstring(b->fsType) +
               L" tip " + (b->lpTooltipText != nullptr ? b->lpTooltipText : L"(null)") + L"\n";
        return S_OK;
    }
    HRESULT DeleteButton(int) noexcept override { return E_NOTIMPL; }
    HRESULT GetButtonState(int, MMC_BUTTON_STATE, BOOL*) noexcept override { return E_NOTIMPL; }
    // Succeeds without logging, so state updates from the node do not disturb the text the test
    // compares.
    HRESULT SetButtonState(int, MMC_BUTTON_STATE, BOOL) noexcept override { return S_OK; }
    std::wstring log;
};

class RecordingControlbar final : public platform::RefCounted<IControlbar> {
public:
    // Refuses other control types before counting, so created holds the number of toolbars made.
    HRESULT Create(MMC_CONTROL_TYPE type, LPEXTENDCONTROLBAR, LPUNKNOWN* out) noexcept override {
        if (type != TOOLBAR) return E_NOTIMPL;
        ++created;
        // One reference stays here so that the test can read the log later; the AddRef below gives
        // the caller its own. A second Create would replace this toolbar and its log.
        toolbar = platform::MakeRefCounted<RecordingToolbar>();
        *out = toolbar.get();
        (*out)->AddRef();
        return S_OK;
    }
    HRESULT Attach(MMC_CONTROL_TYPE, LPUNKNOWN) noexcept override { return S_OK; }
    HRESULT Detach(LPUNKNOWN) noexcept override { return S_OK; }
    int created = 0;
    com_ptr<RecordingToolbar> toolbar;
};

// The toolbar's buttons get their bitmap indexes in order, the enabled state, the button style
// and the string table's tooltips; the toolbar is made once per map.
TEST_F(BaseNodeItemTest, ToolbarButtonsAndTooltips) {
    auto controlbar = platform::MakeRefCounted<RecordingControlbar>();
    CSnapInToolbarMap map;
    ASSERT_EQ(root_->SetControlbar(controlbar.get(), nullptr, &map), S_OK);
    // The repeated call with the same map must find the toolbar already there. A second one would
    // raise created to 2.
    ASSERT_EQ(root_->SetControlbar(controlbar.get(), nullptr, &map), S_OK);
    EXPECT_EQ(controlbar->created, 1);
    EXPECT_EQ(map.size(), 1u);
    ASSERT_TRUE(controlbar->toolbar);
    EXPECT_EQ(controlbar->toolbar->log,
              L"bitmap 2 16x16 mask 12632256\n"
              L"button 0 32818 state 4 style 0 tip Запустить Антивирус\n"
              L"button 1 32819 state 4 style 0 tip Остановить Антивирус\n");
}

// The clipboard formats of the node's data object, byte for byte; the default name stands in
// for an empty display name.
TEST_F(BaseNodeItemTest, FillDataFormats) {
    // The text in UTF-16, low byte first, with its terminator: "{" is 7B00 and "D" is 4400. The 38
    // characters and the null make 78 bytes, or 156 hex digits.
    const std::string sznodetype =
        "7B00440034004100350034004600380030002D0032003700360045002D0034004400350034002D00"
        "4100320032004400"
        "2D003000410043003500340030003200450039003600390044007D000000";
    struct Case {
        const char* label;
        const wchar_t* format;
        const wchar_t* name;
        std::string hex;
    };
    // An empty hex stands for the long sznodetype value above. In the display name row the first
    // letter, U+041A, is written as 1A04, and the closing 0000 shows that the terminator belongs
    // to the data.
    const Case cases[] = {
        {"node type", CCF_NODETYPE, L"", "804FA5D46E27544DA22D0AC5402E969D"},
        {"node type text", CCF_SZNODETYPE, L"", ""},
        {"display name", CCF_DISPLAY_NAME, L"Корень", "1A043E04400435043D044C040000"},
        {"default name", CCF_DISPLAY_NAME, L"",
         "43006F007200760061006E0065002000530065007200760069006300650020005000610063006B00"
         "200031000000"},
        {"snap-in class", CCF_SNAPIN_CLASSID, L"", "111D608F49D4EB43B8FFDE1E15933FDF"},
    };
    for (const Case& c : cases) {
        root_->m_bstrDisplayName = c.name;
        com_ptr<IStream> stream;
        // attach takes over the reference that SHCreateMemStream returns; adding another would
        // leak the stream.
        stream.attach(SHCreateMemStream(nullptr, 0));
        ASSERT_TRUE(stream);
        // Registering a name again gives the same number, so this matches the node's own
        // registration of the format. Registered numbers lie between 0xC000 and 0xFFFF and fit in
        // a CLIPFORMAT.
        const auto format = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(c.format));
        ASSERT_EQ(root_->FillData(format, stream.get()), S_OK) << c.label;
        const std::string written = Written(stream.get());
        EXPECT_EQ(Hex(written), c.hex.empty() ? sznodetype : c.hex) << c.label;
    }
    com_ptr<IStream> stream;
    stream.attach(SHCreateMemStream(nullptr, 0));
    const auto other = static_cast<CLIPFORMAT>(RegisterClipboardFormatW(L"CCF_OTHER"));
    EXPECT_EQ(root_->FillData(other, stream.get()), DV_E_CLIPFORMAT);
}

// Property pages are offered in the scope, result and snap-in manager panes only; the result
// row's text is the column text.
TEST_F(BaseNodeItemTest, PagesAndResultText) {
    const struct {
        DATA_OBJECT_TYPES type;
        HRESULT result;
    } cases[] = {{CCT_SCOPE, S_OK},
                 {CCT_RESULT, S_OK},
                 {CCT_SNAPIN_MANAGER, S_OK},
                 {CCT_UNINITIALIZED, S_FALSE}};
    for (const auto& c : cases) EXPECT_EQ(root_->QueryPagesFor(c.type), c.result) << c.type;
    RESULTDATAITEM item{};
    // The mask asks for the text and the parameter, the two fields checked below.
    item.mask = RDI_STR | RDI_PARAM;
    item.bScopeItem = TRUE;
    // Must stop the test on failure, because item.str would still be null and the string below is
    // built from it.
    ASSERT_EQ(root_->GetResultPaneInfo(&item), S_OK);
    EXPECT_EQ(std::wstring(item.str), L"Corvane Service Pack 1");
    // The row carries the same parameter as the scope item, so both panes lead back to the same
    // node.
    EXPECT_EQ(item.lParam, root_->m_scopeDataItem.lParam);
}

}  // namespace
