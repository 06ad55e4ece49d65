// The console host driven by a sample snap-in of its own: notification order of selection,
// expansion, showing, verbs, menus and toolbars; hosted controls created anew or reused; keys
// reaching a hosted control first; golden dumps of the scope tree and the result pane.
#include "mmc/console_host.h"

#include "ui_test_support.h"

#include "atl/ctl.h"
#include "ole/in_place_window.h"
#include "ole/ole_control.h"
#include "ole/persist.h"
#include "ui_host/describe.h"
#include "ui_host/display_list.h"

#include "com/activation.h"
#include "com/guid.h"
#include "com/ref_counted.h"
#include "com/task_memory.h"
#include "controls/image_list.h"
#include "controls/list_view.h"
#include "controls/tree_view.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "mmc/console_file.h"
#include "testing/temp_folder.h"
#include "testing/ui/input_driver.h"
#include "testing/ui/menu_driver.h"
#include "testing/ui/ui_script.h"
#include "user/draw.h"
#include "user/focus.h"
#include "user/geometry.h"
#include "user/input.h"
#include "user/message_box.h"
#include "user/paint.h"
#include "user/resource_loaders.h"
#include "user/window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
using platform::mmc::ConsoleHost;
using platform::mmc::ConsoleView;
using platform::mmc::HostOptions;
using platform::mmc::MenuEntry;
using platform::mmc::MenuTarget;
using platform::mmc::ResultPaneKind;

// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A01}
constexpr CLSID kSampleSnapIn = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x01}};
// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A02}
constexpr CLSID kSampleControl = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x02}};
// Spells the same class id as kSampleControl. GetResultViewType gives the host this text while
// RegisterSamples registers the binary form, so the two must change together; GoldenDumps also
// expects this text in the dump of a control pane.
constexpr const wchar_t* kSampleControlText = L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A02}";
// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A04}
constexpr CLSID kSamplePage = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x04}};
// The text form of kSamplePage, under the same rule as the control's: the registered class and the
// string returned for cookie 6 have to name one class id, or the host would look for a class that
// RegisterSamples did not register.
constexpr const wchar_t* kSamplePageText = L"{5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A04}";
// The sample registers no class for this id. The host supplies the view itself and reports the
// pane as ResultPaneKind::MessageView; the sample just fills in its texts at MMCN_INITOCX.
constexpr const wchar_t* kMessageViewText = L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}";

// Cookies of the sample's scope nodes: 0 is the static node.
enum Cookie : MMC_COOKIE {
    // The values from 1 up double as positions: SampleSnapIn::Notify inserts the nodes in this
    // order, and the fixture's Item() reads entry cookie - 1 of the handles it kept. A node added
    // or renumbered here must keep the insertion list in step. The numbers also stand in the
    // expected journal lines, such as "scope 3" for kControlReused.
    kRoot = 0,
    kList = 1,
    kControlNew = 2,
    kControlReused = 3,
    kMessage = 4,
    kEmptyFolder = 5,
    kPage = 6
};

// Upper case without a prefix, so VK_F5 (0x74) gives the "74" seen in "control key 74". Sixteen
// characters are ample, since a 32-bit value needs at most eight digits and the terminator.
std::wstring Hex(UINT value) {
    wchar_t text[16];
    swprintf(text, 16, L"%X", value);
    return text;
}

// What the sample saw, one line a call.
struct Journal {
    // Holds the calls in the order they came. The tests compare whole vectors, so a missing, extra
    // or swapped call fails them alike.
    std::vector<std::wstring> lines;
    // Counts constructions of SampleControl alone; the composite page is not counted here. A test
    // that compares cases sets it back to 0 before each one.
    int controls_made = 0;
    // Take() clears the lines but not this count, so it runs on over a whole test.
    int accelerators = 0;
    // Set by a test to make SampleControl answer S_OK for F5, so that the key stops at the control
    // instead of going on to its site.
    bool control_eats_f5 = false;
    // The component answers for result cookies only, as a snap-in's component may.
    bool component_refuses_scope = false;
    // What SampleSnapIn::Load read from its stream. It stays empty when the snap-in was added
    // without saved state.
    std::wstring loaded;
    // Items the component adds to menus over result items, and what the callback said.
    std::vector<CONTEXTMENUITEM> extra_items;
    // Runs parallel to extra_items: entry i is the callback's answer for item i.
    // SampleComponent::AddMenuItems appends to it on each call over a scope or result item, so a
    // test that opens several menus would see the answers add up.
    std::vector<HRESULT> extra_results;
    void Add(std::wstring line) { lines.push_back(std::move(line)); }
    // Returns the lines gathered since the last call and leaves the journal empty, so each
    // expectation covers just the steps between two calls. Tests also call it for that effect
    // alone, to drop the lines of their setup.
    std::vector<std::wstring> Take() { return std::exchange(lines, {}); }
};
// The one channel between the sample's objects and the tests. The host creates those objects
// through class factories, which leaves no place to pass a recorder in, so they all write here.
// SetUp replaces it whole, flags included, so nothing carries over from one test to the next. It
// has no lock: the sample writes to it from the thread that runs the host.
Journal journal;

// Data objects of the sample: a cookie and a pane.
// {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A03}
constexpr IID IID_ISampleCookie = {
    0x5E1A7C01, 0x2B3D, 0x4E5F, {0x8A, 0x9B, 0x0C, 0x1D, 0x2E, 0x3F, 0x4A, 0x03}};
// How the sample recognizes its own data objects. SampleData offers no clipboard format, so the
// cookie and the pane kind can be had through this interface alone; an object that does not answer
// for it is logged as "foreign".
struct ISampleCookie : IUnknown {
    virtual MMC_COOKIE Cookie() noexcept = 0;
    virtual DATA_OBJECT_TYPES Type() noexcept = 0;
};
}  // namespace
// The unnamed namespace is closed before this line and opened again after it, so that the macro
// expands at global scope. try_query<ISampleCookie>() needs the type tied to its id, which is
// given here.
PLATFORM_INTERFACE(ISampleCookie, IUnknown, IID_ISampleCookie);
namespace {

// An identity without content: each data transfer call is refused with a fixed code.
// QueryDataObject makes a new one for each request, so two objects for the same node differ in
// address, and comparisons have to go by cookie and type, as Describe does.
class SampleData final : public platform::RefCounted<IDataObject, ISampleCookie> {
public:
    SampleData(MMC_COOKIE cookie, DATA_OBJECT_TYPES type) : cookie_(cookie), type_(type) {}
    MMC_COOKIE Cookie() noexcept override { return cookie_; }
    DATA_OBJECT_TYPES Type() noexcept override { return type_; }
    HRESULT GetData(FORMATETC*, STGMEDIUM*) noexcept override { return DV_E_FORMATETC; }
    HRESULT GetDataHere(FORMATETC*, STGMEDIUM*) noexcept override { return DV_E_FORMATETC; }
    HRESULT QueryGetData(FORMATETC*) noexcept override { return DV_E_FORMATETC; }
    HRESULT GetCanonicalFormatEtc(FORMATETC*, FORMATETC*) noexcept override { return E_NOTIMPL; }
    HRESULT SetData(FORMATETC*, STGMEDIUM*, BOOL) noexcept override { return E_NOTIMPL; }
    HRESULT EnumFormatEtc(DWORD, IEnumFORMATETC**) noexcept override { return E_NOTIMPL; }
    HRESULT DAdvise(FORMATETC*, DWORD, IAdviseSink*, DWORD*) noexcept override {
        return OLE_E_ADVISENOTSUPPORTED;
    }
    HRESULT DUnadvise(DWORD) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }
    HRESULT EnumDAdvise(IEnumSTATDATA**) noexcept override { return OLE_E_ADVISENOTSUPPORTED; }

private:
    MMC_COOKIE cookie_;
    DATA_OBJECT_TYPES type_;
};

// Turns a data object into the words used in the expected lines: SampleData(3, CCT_SCOPE) gives
// "scope 3", an item of the list gives "result 101". DOBJ_CUSTOMOCX is a marker value and not the
// address of an object, so it has to be compared before the pointer is used for a query; the same
// goes for null.
std::wstring Describe(IDataObject* object) {
    if (object == DOBJ_CUSTOMOCX) return L"ocx";
    if (object == nullptr) return L"null";
    com_ptr<IUnknown> unknown(object);
    com_ptr<ISampleCookie> cookie = unknown.try_query<ISampleCookie>();
    if (!cookie) return L"foreign";
    // Whatever is not CCT_SCOPE reads as "result"; the tests meet no other pane kind.
    return (cookie->Type() == CCT_SCOPE ? L"scope " : L"result ") +
           std::to_wstring(cookie->Cookie());
}

// Gives the names that the expected lines are written with. An event without a case comes out as
// its number in hex, so an unexpected notification still shows up in the journal and fails the
// comparison.
std::wstring NotifyName(MMC_NOTIFY_TYPE event) {
    switch (event) {
        case MMCN_EXPAND:
            return L"EXPAND";
        case MMCN_SELECT:
            return L"SELECT";
        case MMCN_SHOW:
            return L"SHOW";
        case MMCN_ADD_IMAGES:
            return L"ADD_IMAGES";
        case MMCN_INITOCX:
            return L"INITOCX";
        case MMCN_REFRESH:
            return L"REFRESH";
        case MMCN_DELETE:
            return L"DELETE";
        case MMCN_RENAME:
            return L"RENAME";
        case MMCN_DBLCLICK:
            return L"DBLCLICK";
        case MMCN_VIEW_CHANGE:
            return L"VIEW_CHANGE";
        case MMCN_BTN_CLICK:
            return L"BTN_CLICK";
        default:
            return L"0x" + Hex(event);
    }
}

// Copies a text into task memory. The view type returned by GetResultViewType passes to the
// caller, which frees it with CoTaskMemFree, so a literal or a string from new will not do. The
// count includes the terminator: a class id in braces has 38 characters, so 39 are allocated and
// copied.
LPOLESTR TaskText(const wchar_t* text) {
    const std::size_t n = std::wcslen(text) + 1;
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(n * sizeof(wchar_t)));
    std::wmemcpy(copy, text, n);
    return copy;
}

// Returns literals, which live as long as the process, so SampleSnapIn::GetDisplayInfo can hand
// out the pointer without allocating. Cookies without a case, among them kEmptyFolder and the 9
// that one test adds, get the empty folder's name.
const wchar_t* NodeName(MMC_COOKIE cookie) {
    switch (cookie) {
        case kRoot:
            return L"Образец";
        case kList:
            return L"Список";
        case kControlNew:
            return L"Элемент (новый)";
        case kControlReused:
            return L"Элемент (общий)";
        case kMessage:
            return L"Сообщение";
        case kPage:
            return L"Страница";
        default:
            return L"Пустая папка";
    }
}

// The sample's control: a window of its own in place, keys first.
class SampleControl final : public platform::InPlaceWindowControl<> {
public:
    // Counting in the constructor shows whether the host made a new object or used the one it had,
    // which the window alone would not tell.
    SampleControl() { ++journal.controls_made; }

    // Sees a key before the console does. The key is journaled before the decision, so the line
    // appears whether or not it is used. S_OK ends the key here. Otherwise the site decides and
    // its answer is returned, which is how F5 turns into the console's refresh; without a site,
    // S_FALSE reports the key as unused.
    HRESULT TranslateAccelerator(LPMSG msg) noexcept override {
        ++journal.accelerators;
        journal.Add(L"control key " + Hex(static_cast<UINT>(msg->wParam)));
        if (journal.control_eats_f5 && msg->wParam == VK_F5) return S_OK;
        // Keys it does not use go on to the container through the site.
        com_ptr<IOleControlSite> site = site_.try_query<IOleControlSite>();
        return site ? site->TranslateAccelerator(msg, 0) : S_FALSE;
    }

private:
    // Builds the window that InPlaceWindowControl puts into the pane. The rectangle holds edges
    // while CreateWindowExW wants a size, hence the differences. STATIC is a predefined class, so
    // the control registers none of its own.
    HWND CreateControlWindow(HWND parent, const RECT& rect) noexcept override {
        return CreateWindowExW(0, L"STATIC", L"control", WS_CHILD | WS_VISIBLE, rect.left, rect.top,
                               rect.right - rect.left, rect.bottom - rect.top, parent, nullptr,
                               nullptr, nullptr);
    }
    // Must be the id the class is registered under: the result pane dump names the hosted control
    // by it.
    const CLSID& ControlClassId() const noexcept override { return kSampleControl; }
};

// A composite control over dialog 350 of the program's resources.
class CSamplePage;
// A plain pointer that owns nothing, set when a page is constructed and cleared when it is
// released. It lets a test look into the live page, and its being null proves that the host let go
// of the last reference.
CSamplePage* last_page = nullptr;

class CSamplePage : public CComObjectRootEx<CComSingleThreadModel>,
                    public IPersistStreamInitImpl<CSamplePage>,
                    public IOleControlImpl<CSamplePage>,
                    public IOleObjectImpl<CSamplePage>,
                    public IOleInPlaceActiveObjectImpl<CSamplePage>,
                    public IViewObjectExImpl<CSamplePage>,
                    public IOleInPlaceObjectWindowlessImpl<CSamplePage>,
                    public CComCoClass<CSamplePage, &kSamplePage>,
                    public CComCompositeControl<CSamplePage> {
public:
    // CComCompositeControl takes its dialog template from this name, so the enumerator has to be
    // called IDD. The dialog must contain a child with id 311, which the hosting test looks up.
    enum { IDD = 350 };
    // OLEMISC_SETCLIENTSITEFIRST asks the container to set the client site before it loads or
    // initializes the object, so that ambient properties can be asked for from the start.
    // OLEMISC_ACTIVATEWHENVISIBLE and OLEMISC_INSIDEOUT ask for activation in place as soon as the
    // control is shown, without a click.
    DECLARE_OLEMISC_STATUS(OLEMISC_RECOMPOSEONRESIZE | OLEMISC_CANTLINKINSIDE | OLEMISC_INSIDEOUT |
                           OLEMISC_ACTIVATEWHENVISIBLE | OLEMISC_SETCLIENTSITEFIRST)
    BEGIN_COM_MAP(CSamplePage)
    COM_INTERFACE_ENTRY(IOleObject)
    COM_INTERFACE_ENTRY(IOleInPlaceObjectWindowless)
    COM_INTERFACE_ENTRY(IOleInPlaceObject)
    COM_INTERFACE_ENTRY(IOleInPlaceActiveObject)
    COM_INTERFACE_ENTRY(IOleControl)
    COM_INTERFACE_ENTRY(IViewObjectEx)
    COM_INTERFACE_ENTRY(IPersistStreamInit)
    END_COM_MAP()
    BEGIN_MSG_MAP(CSamplePage)
    CHAIN_MSG_MAP(CComCompositeControl<CSamplePage>)
    END_MSG_MAP()

    HRESULT FinalConstruct() noexcept {
        // Runs when the object is complete but before anyone holds an interface of it. With the
        // create-new option the newest page takes over the pointer.
        last_page = this;
        return S_OK;
    }
    void FinalRelease() noexcept {
        // The comparison matters when a new page is constructed before an older one is released:
        // the older one must not clear the pointer to its successor.
        if (last_page == this) last_page = nullptr;
    }
    // Notes F5 and then leaves the decision to the base class in each case, so the hook does not
    // change where keys go. A key the dialog does not use travels on to the console, and the
    // journal then reads "page key F5" followed by the refresh.
    BOOL PreTranslateAccelerator(LPMSG msg, HRESULT& hr) override {
        if (msg->message == WM_KEYDOWN && msg->wParam == static_cast<WPARAM>(VK_F5)) {
            journal.Add(L"page key F5");
        }
        return CComCompositeControl<CSamplePage>::PreTranslateAccelerator(msg, hr);
    }
};

// These ids appear in decimal in the expected lines: "Command 101", "Command 102", "BTN_CLICK ...
// 201". Commands and buttons are separate sets, reported through Command and ControlbarNotify, and
// the distinct ranges keep a mix-up visible.
constexpr int kCommandHello = 101;
constexpr int kCommandTask = 102;
constexpr int kButtonRefresh = 201;
constexpr int kButtonHidden = 202;

// The sample's side of one view; the host gets one from SampleSnapIn::CreateComponent for each
// view it opens. Nearly every call is journaled, and a few have an effect as well: SHOW fills the
// list, SELECT sets the verbs, INITOCX fills the message view and VIEW_CHANGE sorts.
class SampleComponent final
    : public platform::RefCounted<IComponent, IExtendContextMenu, IExtendControlbar> {
public:
    HRESULT Initialize(LPCONSOLE console) noexcept override {
        console_ = com_ptr<IConsole>(console);
        // The header and the rows are other interfaces of the same console object, so they are
        // queried once here and held until Destroy.
        header_ = console_.try_query<IHeaderCtrl2>();
        result_ = console_.try_query<IResultData>();
        journal.Add(L"component Initialize");
        return S_OK;
    }
    // Works in two stages: first the line is composed and journaled, then the effects follow. The
    // order matters because an effect can lead to further calls into the sample, which must appear
    // after their cause.
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        std::wstring line = L"component " + NotifyName(event) + L" " + Describe(object);
        if (event == MMCN_SELECT) {
            // MMCN_SELECT packs two flags into arg: the low word says whether the item is in the
            // scope pane, the high word whether it is being selected. 0x00010001 reads as "scope=1
            // select=1"; 0x00010000, a row or a control, as "scope=0 select=1".
            line += L" scope=" + std::to_wstring(LOWORD(arg)) + L" select=" +
                    std::to_wstring(HIWORD(arg));
        } else if (event == MMCN_SHOW || event == MMCN_VIEW_CHANGE) {
            // For MMCN_SHOW arg is 1 on showing and 0 on leaving, and param is the handle of the
            // scope item. For MMCN_VIEW_CHANGE both are the data and the hint given to
            // UpdateAllViews, logged unchanged.
            line += L" " + std::to_wstring(arg) + L" " + std::to_wstring(param);
        } else if (event == MMCN_RENAME) {
            // Here param is the address of the new name. The text is copied into the line at once,
            // so nothing depends on that memory after the call.
            line += L" " + std::wstring(reinterpret_cast<LPCWSTR>(param));
        }
        journal.Add(line);
        com_ptr<ISampleCookie> cookie;
        // A special data object is a marker, and calling QueryInterface through it would be a call
        // through an invalid address. For those the cookie pointer stays empty, which is why the
        // conditions below test it before they use it.
        if (!IS_SPECIAL_DATAOBJECT(object)) {
            object->QueryInterface(IID_ISampleCookie, cookie.put_void());
        }
        // Fills the list when cookie 1 is shown, columns first and then rows. On leaving, arg is
        // FALSE and nothing is done. The other list nodes, the static one and the empty folder,
        // get neither columns nor rows from here.
        if (event == MMCN_SHOW && arg == TRUE && cookie && cookie->Cookie() == kList) {
            header_->InsertColumn(0, L"Имя", LVCFMT_LEFT, 120);
            header_->InsertColumn(1, L"Размер", LVCFMT_RIGHT, 60);
            const wchar_t* names[] = {L"гамма", L"альфа", L"бета"};
            for (int i = 0; i < 3; ++i) {
                RESULTDATAITEM item{};
                item.mask = RDI_STR | RDI_PARAM;
                // The first row asks for its text by callback and the other two carry theirs, so
                // the list holds both kinds at once. Sorting and dumping therefore have to go
                // through GetDisplayInfo for "гамма" and use the stored text for the others.
                item.str = i == 0 ? MMC_CALLBACK : const_cast<LPOLESTR>(names[i]);
                // Gives the rows the cookies 100, 101 and 102, so row 1 is logged as "result 101".
                // GetDisplayInfo derives the second column from the same numbers.
                item.lParam = 100 + i;
                result_->InsertItem(&item);
            }
        }
        // Verb states are set anew on each selection, whatever the kind of item; a deselection
        // changes nothing. For a hosted control the cookie is empty, and the lines below allow for
        // that.
        if (event == MMCN_SELECT && HIWORD(arg) != 0) {
            com_ptr<IConsoleVerb> verbs;
            console_->QueryConsoleVerb(verbs.put());
            verbs->SetVerbState(MMC_VERB_REFRESH, ENABLED, TRUE);
            // Rename is on for rows of the list alone. For a scope item the type differs, and for
            // a hosted control there is no cookie, so the state becomes FALSE in both cases.
            verbs->SetVerbState(MMC_VERB_RENAME, ENABLED, cookie && cookie->Type() == CCT_RESULT);
            // Delete is made hidden and enabled together. The two states are independent, and a
            // verb that is enabled but hidden must neither run nor appear in a menu;
            // VerbsFollowTheirStates and the menu tests rely on this pair.
            verbs->SetVerbState(MMC_VERB_DELETE, HIDDEN, TRUE);
            verbs->SetVerbState(MMC_VERB_DELETE, ENABLED, TRUE);
            // The verb a double click runs once Notify has answered S_FALSE to MMCN_DBLCLICK, so a
            // double click gives a DBLCLICK line and then a REFRESH line.
            verbs->SetDefaultVerb(MMC_VERB_REFRESH);
            com_ptr<IConsole2> console2 = console_.try_query<IConsole2>();
            console2->SetStatusText(const_cast<LPOLESTR>(L"Готово"));
        }
        if (event == MMCN_INITOCX) {
            // For MMCN_INITOCX param is the IUnknown of the control just made. The message view
            // alone answers for IMessageView; for the sample's own control and page the query
            // fails and nothing is set.
            com_ptr<IUnknown> unknown(reinterpret_cast<IUnknown*>(param));
            if (com_ptr<IMessageView> view = unknown.try_query<IMessageView>()) {
                view->SetIcon(Icon_Information);
                view->SetTitleText(L"Соединение с приложением...");
                view->SetBodyText(L"Устанавливается соединение, пожалуйста, подождите...");
            }
        }
        // A view change with data 1 sorts the list by the column in the hint.
        if (event == MMCN_VIEW_CHANGE && arg == 1 && result_) {
            // The hint carries the column in its low byte and the direction in bit 0x100: 1 sorts
            // by size, 0x100 by name descending. Column 7 does not exist in the list, so Sort's
            // failure is returned from here, while UpdateAllViews still reports S_OK to its
            // caller.
            return result_->Sort(static_cast<int>(param & 0xFF),
                                 (param & 0x100) != 0 ? RSI_DESCENDING : 0, 0);
        }
        // S_FALSE leaves the double click to the console, which then runs the default verb. S_OK
        // would end it here.
        if (event == MMCN_DBLCLICK) return S_FALSE;
        return S_OK;
    }
    // Lets go of the console's interfaces. The toolbar and the control bar are not released here:
    // the host calls SetControlbar with null before this, and that call drops them.
    HRESULT Destroy(MMC_COOKIE) noexcept override {
        journal.Add(L"component Destroy");
        header_.reset();
        result_.reset();
        console_.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* out) noexcept override {
        // The line is written on a refusal alone, so the usual expected lists stay free of
        // QueryDataObject. A test that sets the flag can then search for the word to prove that
        // the component was not asked about a scope item.
        if (journal.component_refuses_scope && type == CCT_SCOPE) {
            journal.Add(L"component QueryDataObject scope " + std::to_wstring(cookie));
            *out = nullptr;
            return E_UNEXPECTED;
        }
        *out = new (std::nothrow) SampleData(cookie, type);
        // The new object's first reference passes to the caller. For scope items the host asks the
        // snap-in object instead, so in these tests this answers for rows of the list.
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // Decides what the result pane becomes. S_FALSE with no type asks for the standard list, which
    // is what the static node, the list and the empty folder get; a class id in text form asks for
    // that control. The outputs are set before the switch, so the default case returns them
    // defined.
    HRESULT GetResultViewType(MMC_COOKIE cookie, LPOLESTR* type, long* options) noexcept override {
        journal.Add(L"component GetResultViewType " + std::to_wstring(cookie));
        *type = nullptr;
        *options = MMC_VIEW_OPTIONS_NONE;
        switch (cookie) {
            // Differs from the next case by CREATENEW alone: with it the control is made anew at
            // each showing, without it the view keeps one. CreateNewOptionMakesAControlEachTime
            // compares these two nodes.
            case kControlNew:
                *type = TaskText(kSampleControlText);
                *options = MMC_VIEW_OPTIONS_NOLISTVIEWS | MMC_VIEW_OPTIONS_CREATENEW;
                return S_OK;
            case kControlReused:
                *type = TaskText(kSampleControlText);
                *options = MMC_VIEW_OPTIONS_NOLISTVIEWS;
                return S_OK;
            case kPage:
                *type = TaskText(kSamplePageText);
                *options = MMC_VIEW_OPTIONS_NOLISTVIEWS | MMC_VIEW_OPTIONS_CREATENEW;
                return S_OK;
            case kMessage:
                *type = TaskText(kMessageViewText);
                *options = MMC_VIEW_OPTIONS_NOLISTVIEWS;
                return S_OK;
            default:
                return S_FALSE;
        }
    }
    // Supplies text on demand, both for rows added with MMC_CALLBACK and for the scope items that
    // head the list. The string is static because the caller reads the pointer after the return;
    // the next call overwrites it, so the caller has to use or copy the text before asking again.
    HRESULT GetDisplayInfo(RESULTDATAITEM* item) noexcept override {
        static std::wstring text;
        if (item->bScopeItem) {
            text = L"узел " + std::to_wstring(item->lParam);
            // An image number worked out from the cookie: the row for node 3 asks for number 23.
            // The name "узел 3" differs on purpose from the tree's name for that node, so a dump
            // shows which object supplied the text.
            item->nImage = static_cast<int>(item->lParam) + 20;
        } else {
            // Column 0 can be a constant, since the first row alone was added with a callback
            // name. Any other column shows ten times the cookie: 100 gives "1000", 101 gives
            // "1010".
            text = item->nCol == 0 ? L"гамма" : std::to_wstring(item->lParam * 10);
        }
        item->str = text.data();
        return S_OK;
    }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

    // The allowed mask is journaled as a number. The tests see 15 for scope items and controls and
    // 7 over rows of the list, where the view insertion point is not allowed.
    HRESULT AddMenuItems(LPDATAOBJECT object, LPCONTEXTMENUCALLBACK callback,
                         long* allowed) noexcept override {
        journal.Add(L"component AddMenuItems " + Describe(object) + L" allowed " +
                    std::to_wstring(*allowed));
        // Over the control the menu is the static node's.
        if (object == DOBJ_CUSTOMOCX) return AddRootItems(callback);
        CONTEXTMENUITEM item{const_cast<LPWSTR>(L"Действие"),
                             const_cast<LPWSTR>(L""),
                             kCommandTask,
                             CCM_INSERTIONPOINTID_PRIMARY_TASK,
                             0,
                             0};
        const HRESULT hr = callback->AddItem(&item);
        // The extra items go in after the sample's own, and their answers are kept apart. The
        // value returned is that of the sample's own item, so a refused extra does not make the
        // whole menu fail.
        for (CONTEXTMENUITEM extra : journal.extra_items) {
            journal.extra_results.push_back(callback->AddItem(&extra));
        }
        return hr;
    }
    // Static so that SampleSnapIn can add the same two items for its scope nodes. The task item is
    // added before the top item, the reverse of the order in which the menu has to show them, so
    // the tests can tell sorting by insertion point from mere order of arrival.
    static HRESULT AddRootItems(LPCONTEXTMENUCALLBACK callback) {
        CONTEXTMENUITEM task{const_cast<LPWSTR>(L"Задача"),
                             const_cast<LPWSTR>(L"Текст задачи"),
                             kCommandTask,
                             CCM_INSERTIONPOINTID_PRIMARY_TASK,
                             0,
                             0};
        CONTEXTMENUITEM top{const_cast<LPWSTR>(L"Привет"),
                            const_cast<LPWSTR>(L"Текст привета"),
                            kCommandHello,
                            CCM_INSERTIONPOINTID_PRIMARY_TOP,
                            0,
                            0};
        HRESULT hr = callback->AddItem(&task);
        if (SUCCEEDED(hr)) hr = callback->AddItem(&top);
        return hr;
    }
    // The data object tells which menu the command came from: "ocx" for one opened over a hosted
    // control, "result 102" for one over a row.
    HRESULT Command(long id, LPDATAOBJECT object) noexcept override {
        journal.Add(L"component Command " + std::to_wstring(id) + L" " + Describe(object));
        return S_OK;
    }

    // Called with the control bar when the view opens and with null when it closes. On null the
    // toolbar is released with the bar. Otherwise the toolbar is built here once and is merely
    // attached and detached later, as the selection changes.
    HRESULT SetControlbar(LPCONTROLBAR controlbar) noexcept override {
        journal.Add(controlbar != nullptr ? L"SetControlbar" : L"SetControlbar null");
        controlbar_ = com_ptr<IControlbar>(controlbar);
        if (!controlbar_) {
            toolbar_.reset();
            return S_OK;
        }
        com_ptr<IUnknown> unknown;
        // Passing this object makes it the receiver of the toolbar's clicks, which arrive in
        // ControlbarNotify.
        HRESULT hr = controlbar_->Create(TOOLBAR, this, unknown.put());
        if (FAILED(hr)) return hr;
        toolbar_ = unknown.try_query<IToolbar>();
        // Two 16 x 16 images side by side, red and green, on the magenta mask colour.
        std::vector<std::uint32_t> bits(32 * 16, 0x00FF00FF);
        // Paints a 12 x 12 square into each 16 x 16 image and leaves a border of two pixels in the
        // mask colour. A row of the strip is 32 pixels wide, so the second image's pixel lies 16
        // further along: the point (2, 2) is index 66 in the first image and 82 in the second.
        for (std::size_t y = 2; y < 14; ++y) {
            for (std::size_t x = 2; x < 14; ++x) {
                bits[y * 32 + x] = 0x00FF0000;
                bits[y * 32 + x + 16] = 0x0000FF00;
            }
        }
        // One plane at 32 bits per pixel, matching the layout of the array; the vector may go once
        // the bitmap exists.
        const HBITMAP strip = CreateBitmap(32, 16, 1, 32, bits.data());
        hr = toolbar_->AddBitmap(2, strip, 16, 16, RGB(255, 0, 255));
        // Deleted before the result is checked, so the bitmap is freed on the failing path too.
        DeleteObject(strip);
        if (FAILED(hr)) return hr;
        // Image 0 belongs to the refresh button and image 1 to the hidden one; the separator has
        // neither command nor text. The hidden button is enabled as well, so a click on it is
        // refused because of its hidden state alone.
        MMCBUTTON buttons[] = {
            {0, kButtonRefresh, TBSTATE_ENABLED, TBSTYLE_BUTTON, const_cast<LPOLESTR>(L"Обновить"),
             const_cast<LPOLESTR>(L"")},
            {0, 0, 0, TBSTYLE_SEP, nullptr, nullptr},
            {1, kButtonHidden, TBSTATE_ENABLED | TBSTATE_HIDDEN, TBSTYLE_BUTTON,
             const_cast<LPOLESTR>(L"Скрытая"), const_cast<LPOLESTR>(L"")},
        };
        return toolbar_->AddButtons(3, buttons);
    }
    // The arguments change places between events. For MMCN_SELECT the flags are in arg and the
    // data object in param; for a button click the object is in arg and the button's id in param.
    // Reading one as the other would treat a number as a pointer.
    HRESULT ControlbarNotify(MMC_NOTIFY_TYPE event, LPARAM arg, LPARAM param) noexcept override {
        if (event == MMCN_SELECT) {
            auto* object = reinterpret_cast<IDataObject*>(param);
            journal.Add(L"controlbar SELECT " + Describe(object) + L" scope=" +
                        std::to_wstring(LOWORD(arg)) + L" select=" + std::to_wstring(HIWORD(arg)));
            if (HIWORD(arg) != 0) {
                // The toolbar is attached on selection and detached on deselection, so it can be
                // seen only while something is selected. The button state is set after the attach,
                // on each selection: pressed for "scope 1" and released for anything else.
                controlbar_->Attach(TOOLBAR, toolbar_.get());
                // Over the list the refresh button is pressed down.
                toolbar_->SetButtonState(kButtonRefresh, BUTTONPRESSED,
                                         Describe(object) == L"scope 1" ? TRUE : FALSE);
            } else {
                controlbar_->Detach(toolbar_.get());
            }
            return S_OK;
        }
        journal.Add(L"controlbar " + NotifyName(event) + L" " +
                    Describe(reinterpret_cast<IDataObject*>(arg)) + L" " + std::to_wstring(param));
        return S_OK;
    }

    // These three lend the component's pointers to tests that change the list directly, reached
    // through a cast of view.Component(). The caller gets no reference, and after Destroy they
    // return null.
    IResultData* Result() const { return result_.get(); }
    IConsole* Console() const { return console_.get(); }
    IHeaderCtrl2* Header() const { return header_.get(); }

private:
    com_ptr<IConsole> console_;
    com_ptr<IHeaderCtrl2> header_;
    com_ptr<IResultData> result_;
    com_ptr<IControlbar> controlbar_;
    com_ptr<IToolbar> toolbar_;
};

// The snap-in's shared side: one object per host, whatever the number of views. It fills the tree,
// names its nodes, answers for the data objects of scope items and keeps the saved state, while
// SampleComponent deals with what each view shows.
class SampleSnapIn final
    : public platform::RefCounted<IComponentData, IExtendContextMenu, IPersistStream> {
public:
    HRESULT Initialize(LPUNKNOWN unknown) noexcept override {
        journal.Add(L"data Initialize");
        com_ptr<IUnknown> holder(unknown);
        // Both interfaces come from the one object the host passes in. If either is missing,
        // E_NOINTERFACE stops the snap-in from being added half set up.
        name_space_ = holder.try_query<IConsoleNameSpace2>();
        console_ = holder.try_query<IConsole2>();
        return name_space_ && console_ ? S_OK : E_NOINTERFACE;
    }
    HRESULT CreateComponent(LPCOMPONENT* out) noexcept override {
        journal.Add(L"data CreateComponent");
        *out = new (std::nothrow) SampleComponent();
        // The host receives the first reference and pairs the component with the view it is
        // opening.
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    HRESULT Notify(LPDATAOBJECT object, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        journal.Add(L"data " + NotifyName(event) + L" " + Describe(object) + L" " +
                    std::to_wstring(arg));
        // Children are added for the static node alone and when it is opened. The other nodes are
        // expanded too, on their first selection, but they have no children, so for them the call
        // is just journaled.
        if (event == MMCN_EXPAND && arg == TRUE && Describe(object) == L"scope 0") {
            // For MMCN_EXPAND param is the handle of the item being opened. It serves as the
            // parent of the new items, so it must be a handle and not a cookie.
            root_ = param;
            for (MMC_COOKIE cookie :
                 {kList, kControlNew, kControlReused, kMessage, kEmptyFolder, kPage}) {
                SCOPEDATAITEM item{};
                item.mask = SDI_STR | SDI_PARAM | SDI_CHILDREN | SDI_PARENT;
                // The name is asked for through GetDisplayInfo when it is needed, not stored with
                // the item. The callback finds the node by lParam, which holds the cookie.
                item.displayname = MMC_CALLBACK;
                item.lParam = cookie;
                item.cChildren = 0;
                item.relativeID = param;
                name_space_->InsertItem(&item);
                // InsertItem writes the new handle into ID. The handles are kept in insertion
                // order, so cookie c is found at c - 1. Entries are not removed when a node is
                // deleted, which lets a test try a handle that is no longer in the tree.
                items_.push_back(item.ID);
            }
        }
        return S_OK;
    }
    // Releases the console's interfaces. The console and this object hold each other, and this
    // call is what breaks the circle at close.
    HRESULT Destroy() noexcept override {
        journal.Add(L"data Destroy");
        name_space_.reset();
        console_.reset();
        return S_OK;
    }
    HRESULT QueryDataObject(MMC_COOKIE cookie, DATA_OBJECT_TYPES type,
                            LPDATAOBJECT* out) noexcept override {
        *out = new (std::nothrow) SampleData(cookie, type);
        return *out != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    // Sets the name and leaves the rest of the structure alone. The cast drops the const of a
    // literal, so the caller must not write through the pointer or free it.
    HRESULT GetDisplayInfo(SCOPEDATAITEM* item) noexcept override {
        item->displayname = const_cast<LPOLESTR>(NodeName(item->lParam));
        return S_OK;
    }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

    // Adds two items whatever the scope node. Since the component handles rows and controls, the
    // prefix "data" or "component" in the journal shows which of the two objects the host asked.
    HRESULT AddMenuItems(LPDATAOBJECT object, LPCONTEXTMENUCALLBACK callback,
                         long* allowed) noexcept override {
        journal.Add(L"data AddMenuItems " + Describe(object) + L" allowed " +
                    std::to_wstring(*allowed));
        return SampleComponent::AddRootItems(callback);
    }
    HRESULT Command(long id, LPDATAOBJECT object) noexcept override {
        journal.Add(L"data Command " + std::to_wstring(id) + L" " + Describe(object));
        return S_OK;
    }

    HRESULT GetClassID(CLSID* id) noexcept override {
        *id = kSampleSnapIn;
        return S_OK;
    }
    // Reports no changes, yet the host saves the snap-in all the same when asked to; the file
    // tests read back what Save wrote.
    HRESULT IsDirty() noexcept override { return S_FALSE; }
    HRESULT Load(IStream* stream) noexcept override {
        journal.Add(L"data Load");
        wchar_t text[32] = {};
        ULONG read = 0;
        // Reads at most 31 characters into a zeroed buffer of 32, so the text is terminated even
        // when the stream holds no terminator or is longer than the buffer.
        stream->Read(text, sizeof text - sizeof(wchar_t), &read);
        journal.loaded = text;
        return S_OK;
    }
    HRESULT Save(IStream* stream, BOOL) noexcept override {
        const wchar_t text[] = L"сохранено";
        // Writes the nine characters without the terminator. Load makes up for it with its zeroed
        // buffer, and LoadComesBeforeInitialize checks the stream's size against exactly nine
        // characters.
        return stream->Write(text, sizeof text - sizeof(wchar_t), nullptr);
    }
    HRESULT GetSizeMax(ULARGE_INTEGER* size) noexcept override {
        size->QuadPart = 64;
        return S_OK;
    }

    // The members from here on are public so that tests can reach the handles and the console's
    // interfaces through last_snapin.
    HSCOPEITEM root_ = 0;
    std::vector<HSCOPEITEM> items_;
    com_ptr<IConsoleNameSpace2> name_space_;
    com_ptr<IConsole2> console_;
};

// The snap-in object made last, noted without a reference by its factory. A test that creates a
// second host gets that host's object here, so handles must be read through it again after the
// second AddSnapIn or Open.
SampleSnapIn* last_snapin = nullptr;

// Makes sample objects for class registration. One template serves SampleSnapIn and SampleControl,
// because both begin with one reference; the page, an ATL object, needs PageFactory.
template <class T>
class Factory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        com_ptr<T> object;
        // attach takes over the reference the object is born with. The query at the end adds the
        // caller's, and the local pointer drops the first on return, so a failing query destroys
        // the object instead of leaking it.
        object.attach(new (std::nothrow) T());
        if (!object) return E_OUTOFMEMORY;
        // The compile-time test keeps the assignment out of the control's factory, where the types
        // would not match.
        if constexpr (std::is_same_v<T, SampleSnapIn>) last_snapin = object.get();
        return object->QueryInterface(riid, out);
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Separate from Factory because CComObject creates its object with a count of zero and runs
// FinalConstruct, which a plain new would not do.
class PageFactory final : public platform::RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** out) noexcept override {
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        CComObject<CSamplePage>* page = nullptr;
        RETURN_IF_FAILED(CComObject<CSamplePage>::CreateInstance(&page));
        // Holds the object during the query, since its count starts at zero. If the query succeeds
        // the caller's reference remains after the Release; if it fails, the Release brings the
        // count back to zero and the page deletes itself.
        page->AddRef();
        const HRESULT hr = page->QueryInterface(riid, out);
        page->Release();
        return hr;
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// Registers the sample classes once per process.
bool RegisterSamples() {
    // The initializer of a static local runs once, so calling this from each fixture is cheap and
    // the classes are not registered twice. The result is kept too: a failed registration stays
    // failed and stops each later test at its ASSERT_TRUE.
    static const bool registered = [] {
        DWORD cookie = 0;
        auto snapin = platform::MakeRefCounted<Factory<SampleSnapIn>>();
        auto control = platform::MakeRefCounted<Factory<SampleControl>>();
        auto page = platform::MakeRefCounted<PageFactory>();
        // The chain stops at the first failure. All three registrations write the same cookie
        // variable, because the classes stay registered for the life of the process and are not
        // revoked.
        return SUCCEEDED(CoRegisterClassObject(kSamplePage, page.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie)) &&
               SUCCEEDED(CoRegisterClassObject(kSampleSnapIn, snapin.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie)) &&
               SUCCEEDED(CoRegisterClassObject(kSampleControl, control.get(), CLSCTX_INPROC_SERVER,
                                               REGCLS_MULTIPLEUSE, &cookie));
    }();
    return registered;
}

// Gives each test a host with the sample snap-in added but no view open. Tests that start from an
// open view call Open(); those about opening itself call OpenView() on the host and so see the
// first notifications.
class ConsoleHostTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Comes first, so that flags set by an earlier test are gone before the host creates any
        // sample object.
        journal = Journal{};
        ASSERT_TRUE(RegisterSamples());
        host_ = ConsoleHost::Create(HostOptions{});
        ASSERT_NE(host_, nullptr);
        // The null stream means there is no saved state, so the snap-in is initialized without a
        // Load.
        ASSERT_EQ(host_->AddSnapIn(kSampleSnapIn, nullptr), S_OK);
    }
    void TearDown() override {
        if (host_) host_->Close();
    }
    // Opens a view, makes sure the static node is expanded so that its children have handles, and
    // drops the lines this produced. The reference belongs to the host and is good until the host
    // closes. Calling it again opens a further view.
    ConsoleView& Open() {
        ConsoleView& view = host_->OpenView();
        view.Expand(host_->RootItem(), true);
        journal.Take();
        return view;
    }
    // Turns a cookie into the handle the tree gave it. The static node's cookie 0 has no entry
    // here, so tests take its handle from host_->RootItem().
    HSCOPEITEM Item(MMC_COOKIE cookie) const { return last_snapin->items_.at(cookie - 1); }

    std::unique_ptr<ConsoleHost> host_;
};

using Lines = std::vector<std::wstring>;

// Builds just the fields the key routing looks at. The message is handed straight to
// PreTranslateMessage, which leaves queue and focus out of the test; the frame tests send real
// input instead.
MSG KeyDown(HWND hwnd, int key) {
    MSG msg{};
    msg.hwnd = hwnd;
    msg.message = WM_KEYDOWN;
    msg.wParam = static_cast<WPARAM>(key);
    return msg;
}

// Opening a view: the component is made and shown the static node, which is expanded once.
TEST_F(ConsoleHostTest, OpeningAViewSelectsTheStaticNode) {
    // Drops what adding the snap-in in SetUp wrote, so that the list below begins with the opening
    // of the view.
    journal.Take();
    host_->OpenView();
    // The order is the contract: the component gets its console and control bar before anything is
    // expanded or shown, the pane's kind is settled before images and rows are given, and
    // selection comes last. The 16 in the SHOW line is the handle of the static node.
    EXPECT_EQ(journal.Take(), (Lines{
                                  L"data CreateComponent",
                                  L"component Initialize",
                                  L"SetControlbar",
                                  L"data EXPAND scope 0 1",
                                  L"component GetResultViewType 0",
                                  L"component ADD_IMAGES scope 0",
                                  L"component SHOW scope 0 1 16",
                                  L"component SELECT scope 0 scope=1 select=1",
                                  L"controlbar SELECT scope 0 scope=1 select=1",
                              }));
}

// Scope items' data objects come from the snap-in object: a component that cannot answer for
// them (the static node's cookie 0 included) still sees selection, verbs, menus and toolbars.
TEST_F(ConsoleHostTest, ScopeDataObjectsComeFromTheSnapInObject) {
    // Has to be set before the view opens, since the first data objects are wanted during the
    // opening.
    journal.component_refuses_scope = true;
    journal.Take();
    ConsoleView& view = host_->OpenView();
    EXPECT_EQ(journal.Take(), (Lines{
                                  L"data CreateComponent",
                                  L"component Initialize",
                                  L"SetControlbar",
                                  L"data EXPAND scope 0 1",
                                  L"component GetResultViewType 0",
                                  L"component ADD_IMAGES scope 0",
                                  L"component SHOW scope 0 1 16",
                                  L"component SELECT scope 0 scope=1 select=1",
                                  L"controlbar SELECT scope 0 scope=1 select=1",
                              }));
    // The verb works because the selection just before enabled it. The refresh line appears twice
    // below: once for this call and once as the default verb of the double click that follows.
    EXPECT_EQ(view.InvokeVerb(MMC_VERB_REFRESH), S_OK);
    EXPECT_EQ(view.DoubleClick(), S_OK);
    EXPECT_EQ(view.ClickToolbarButton(kButtonRefresh), S_OK);
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view.ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
    // The command goes to the object that filled the menu. For a scope item that is the snap-in
    // object, hence "data Command" and not "component Command".
    EXPECT_EQ(view.RunMenuCommand(kCommandTask), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{
                                  L"component REFRESH scope 0",
                                  L"component DBLCLICK scope 0",
                                  L"component REFRESH scope 0",
                                  L"controlbar BTN_CLICK scope 0 201",
                                  L"data AddMenuItems scope 0 allowed 15",
                                  L"data Command 102 scope 0",
                              }));
    // Over a hosted control the toolbar acts on the selected node; a result item is still
    // the component's.
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    // Works only while a control is in the pane, so its node has to be selected first.
    ASSERT_EQ(view.SelectControl(), S_OK);
    journal.Take();
    EXPECT_EQ(view.ClickToolbarButton(kButtonRefresh), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"controlbar BTN_CLICK scope 3 201"}));
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    // Index 1 is the second row, whose cookie is 100 + 1, so the refresh below is reported for
    // "result 101".
    ASSERT_EQ(view.SelectResultItem(1), S_OK);
    journal.Take();
    EXPECT_EQ(view.InvokeVerb(MMC_VERB_REFRESH), S_OK);
    ASSERT_EQ(view.Select(host_->RootItem()), S_OK);
    const Lines lines = journal.Take();
    EXPECT_EQ(lines.front(), L"component REFRESH result 101");
    // The component writes this word when it refuses a scope item. Its absence proves that the
    // host went to the snap-in object even on the way from a row back to the static node.
    for (const std::wstring& line : lines) {
        EXPECT_EQ(line.find(L"QueryDataObject"), std::wstring::npos) << "asked: " << line;
    }
    EXPECT_NE(std::find(lines.begin(), lines.end(), L"component SELECT scope 0 scope=1 select=1"),
              lines.end());
}

// The order of notifications as the selection moves between panes of each kind.
TEST_F(ConsoleHostTest, SelectionNotifiesInOrder) {
    ConsoleView& view = Open();
    struct Case {
        const char* label;
        MMC_COOKIE cookie;
        Lines expected;
    };
    // Handles are handed out by the tree, so the expected texts are built from the real values.
    // They are read before the table, while Open() has already given the nodes their handles.
    const std::wstring h_list = std::to_wstring(Item(kList));
    const std::wstring h_new = std::to_wstring(Item(kControlNew));
    const std::wstring h_msg = std::to_wstring(Item(kMessage));
    const Case cases[] = {
        {"list",
         kList,
         {L"controlbar SELECT scope 0 scope=1 select=0",
          L"component SELECT scope 0 scope=1 select=0", L"component SHOW scope 0 0 16",
          L"data EXPAND scope 1 1", L"component GetResultViewType 1",
          L"component ADD_IMAGES scope 1", L"component SHOW scope 1 1 " + h_list,
          L"component SELECT scope 1 scope=1 select=1",
          L"controlbar SELECT scope 1 scope=1 select=1"}},
        {"control",
         kControlNew,
         {L"controlbar SELECT scope 1 scope=1 select=0",
          L"component SELECT scope 1 scope=1 select=0", L"component SHOW scope 1 0 " + h_list,
          L"data EXPAND scope 2 1", L"component GetResultViewType 2", L"component INITOCX scope 2",
          L"component SHOW scope 2 1 " + h_new, L"component SELECT scope 2 scope=1 select=1",
          L"controlbar SELECT scope 2 scope=1 select=1"}},
        {"message view",
         kMessage,
         {L"controlbar SELECT scope 2 scope=1 select=0",
          L"component SELECT scope 2 scope=1 select=0", L"component SHOW scope 2 0 " + h_new,
          L"data EXPAND scope 4 1", L"component GetResultViewType 4", L"component INITOCX scope 4",
          L"component SHOW scope 4 1 " + h_msg, L"component SELECT scope 4 scope=1 select=1",
          L"controlbar SELECT scope 4 scope=1 select=1"}},
    };
    // The rows depend on each other: each expected list begins with the leaving of the node chosen
    // by the row before, so they cannot be reordered or run alone. Leaving runs from the toolbar
    // to the component to SHOW 0, entering from SHOW 1 to the component to the toolbar.
    for (const Case& c : cases) {
        EXPECT_EQ(view.Select(Item(c.cookie)), S_OK) << c.label;
        EXPECT_EQ(journal.Take(), c.expected) << c.label;
    }
    // Selecting an item again, or once more later, expands it no more.
    EXPECT_EQ(view.Select(Item(kMessage)), S_OK);
    // Selecting the current item through the view is silent; the same request through IConsole2
    // shows the pane anew, as the next test proves.
    EXPECT_TRUE(journal.Take().empty());
    EXPECT_EQ(view.Select(Item(kList)), S_OK);
    for (const std::wstring& line : journal.Take())
        EXPECT_EQ(line.find(L"EXPAND"), std::wstring::npos);
    // A number that is not a handle in the tree is refused, and the selection is left as it was.
    EXPECT_EQ(view.Select(0x7777), E_INVALIDARG);
}

// A snap-in's selection of the item already selected shows its result pane anew: the view is
// asked for again (so a node can change it), without another expansion; another item is
// selected as a person would.
TEST_F(ConsoleHostTest, SnapInSelectingTheSelectedItemShowsItsPaneAnew) {
    ConsoleView& view = Open();
    // The first selection expands the node, so the lines compared further down hold no EXPAND.
    ASSERT_EQ(view.Select(Item(kControlNew)), S_OK);
    journal.Take();
    com_ptr<IConsole2> console = last_snapin->console_;
    const std::wstring h_new = std::to_wstring(Item(kControlNew));
    EXPECT_EQ(console->SelectScopeItem(Item(kControlNew)), S_OK);
    // A whole round of leaving and entering, although the node stays the same. INITOCX is among
    // the lines because this node asks for a new control at each showing.
    EXPECT_EQ(
        journal.Take(),
        (Lines{L"controlbar SELECT scope 2 scope=1 select=0",
               L"component SELECT scope 2 scope=1 select=0", L"component SHOW scope 2 0 " + h_new,
               L"component GetResultViewType 2", L"component INITOCX scope 2",
               L"component SHOW scope 2 1 " + h_new, L"component SELECT scope 2 scope=1 select=1",
               L"controlbar SELECT scope 2 scope=1 select=1"}));
    EXPECT_EQ(view.PaneKind(), ResultPaneKind::Control);
    // For another item the snap-in's call acts like an ordinary selection, so the pane changes
    // from the control to the list.
    EXPECT_EQ(console->SelectScopeItem(Item(kList)), S_OK);
    EXPECT_EQ(view.Selection(), Item(kList));
    EXPECT_EQ(view.PaneKind(), ResultPaneKind::List);
    EXPECT_EQ(console->SelectScopeItem(0x7777), E_INVALIDARG);
}

// A control with option 0x11 is made anew each time its node is shown; without it the
// view keeps one and sends MMCN_INITOCX only when it was made.
TEST_F(ConsoleHostTest, CreateNewOptionMakesAControlEachTime) {
    ConsoleView& view = Open();
    struct Case {
        const char* label;
        MMC_COOKIE cookie;
        // Three showings give 3 objects with the create-new option and 1 without it; the INITOCX
        // count has to follow the number of objects made, not of showings.
        int made_after_three_shows;
        int initocx;
    };
    const Case cases[] = {{"create new", kControlNew, 3, 3}, {"reused", kControlReused, 1, 1}};
    for (const Case& c : cases) {
        // Starts the count again, so that the second case does not include the controls of the
        // first.
        journal.controls_made = 0;
        int initocx = 0;
        com_ptr<IUnknown> first;
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(view.Select(Item(c.cookie)), S_OK) << c.label;
            EXPECT_EQ(view.PaneKind(), ResultPaneKind::Control) << c.label;
            EXPECT_NE(view.ControlWindow(), nullptr) << c.label;
            EXPECT_TRUE(IsWindowVisible(view.ControlWindow())) << c.label;
            if (i == 0) first = view.Control();
            // Taken right after the control's node is selected. The lines of the list selected at
            // the end of a turn are read with the next turn; they hold no INITOCX, so they do not
            // disturb the count.
            for (const std::wstring& line : journal.Take()) {
                if (line.find(L"INITOCX") != std::wstring::npos) ++initocx;
            }
            // Leaves the control's node, so that the next turn is a new showing and not a
            // selection of the current item.
            ASSERT_EQ(view.Select(Item(kList)), S_OK);
        }
        EXPECT_EQ(journal.controls_made, c.made_after_three_shows) << c.label;
        EXPECT_EQ(initocx, c.initocx) << c.label;
    }
}

// F5 goes to the hosted control first; what it passes on reaches the console's refresh verb.
TEST_F(ConsoleHostTest, KeysReachTheHostedControlFirst) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    journal.Take();
    struct Case {
        const char* label;
        bool control_eats;
        Lines expected;
    };
    const Case cases[] = {
        {"passed on", false, {L"control key 74", L"component REFRESH scope 3"}},
        {"used by the control", true, {L"control key 74"}},
    };
    for (const Case& c : cases) {
        journal.control_eats_f5 = c.control_eats;
        // Addressed to the control's own window, from which the host has to find the hosted object
        // that gets the key first.
        MSG msg = KeyDown(view.ControlWindow(), VK_F5);
        // True in both rows: the key is consumed either by the control or by the console's
        // refresh, so the caller must not dispatch it again. The journal tells the two apart.
        EXPECT_TRUE(host_->PreTranslateMessage(&msg)) << c.label;
        EXPECT_EQ(journal.Take(), c.expected) << c.label;
    }
    // Over a list the console has F5 itself.
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    journal.Take();
    MSG msg = KeyDown(view.ResultWindow(), VK_F5);
    EXPECT_TRUE(host_->PreTranslateMessage(&msg));
    EXPECT_EQ(journal.Take(), (Lines{L"component REFRESH scope 1"}));
    // One for each of the two keys sent to the control. The F5 over the list has no hosted control
    // to ask and adds nothing.
    EXPECT_EQ(journal.accelerators, 2);
}

// Verbs act only while enabled and shown; a double click the snap-in leaves runs the default.
TEST_F(ConsoleHostTest, VerbsFollowTheirStates) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(view.SelectResultItem(1), S_OK);
    journal.Take();
    struct Case {
        const char* label;
        MMC_CONSOLE_VERB verb;
        HRESULT result;
        Lines expected;
    };
    // Three reasons for an outcome: refresh is enabled and shown; delete is enabled but also
    // hidden; copy was not enabled by the sample. Verbs that may not run give S_FALSE, which is no
    // failure, and reach the component with nothing.
    const Case cases[] = {
        {"refresh", MMC_VERB_REFRESH, S_OK, {L"component REFRESH result 101"}},
        {"delete hidden", MMC_VERB_DELETE, S_FALSE, {}},
        {"copy disabled", MMC_VERB_COPY, S_FALSE, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(view.InvokeVerb(c.verb), c.result) << c.label;
        EXPECT_EQ(journal.Take(), c.expected) << c.label;
    }
    // Allowed because a row is selected; for scope items the sample leaves the rename verb off.
    EXPECT_EQ(view.Rename(L"дельта"), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"component RENAME result 101 дельта"}));
    EXPECT_EQ(view.DefaultVerb(), MMC_VERB_REFRESH);
    EXPECT_EQ(view.DoubleClick(), S_OK);
    EXPECT_EQ(journal.Take(),
              (Lines{L"component DBLCLICK result 101", L"component REFRESH result 101"}));
    EXPECT_EQ(view.StatusText(), L"Готово");
    // The list has rows 0 to 2, so 3 is the first index past the end.
    EXPECT_EQ(view.SelectResultItem(3), E_INVALIDARG);
}

// Context menus: by target, the extension asked and the insertion points allowed; the menu over
// a hosted control is the static node's.
TEST_F(ConsoleHostTest, ContextMenusReachTheirExtensions) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    journal.Take();
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view.ContextMenu(MenuTarget::Control, &entries), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"component AddMenuItems ocx allowed 15"}));
    ASSERT_EQ(entries.size(), 2u);
    // The top items come before the task items, whatever order they were added in.
    EXPECT_EQ(entries[0].name, L"Привет");
    // AddRootItems adds the task item first, so finding the top item at index 0 shows that the
    // host sorts by insertion point.
    EXPECT_EQ(entries[0].insertion_point, CCM_INSERTIONPOINTID_PRIMARY_TOP);
    EXPECT_EQ(entries[1].status_text, L"Текст задачи");
    EXPECT_EQ(view.RunMenuCommand(kCommandHello), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"component Command 101 ocx"}));
    // A menu runs one command; one it did not have is refused.
    EXPECT_EQ(view.RunMenuCommand(kCommandTask), E_UNEXPECTED);
    ASSERT_EQ(view.ContextMenu(MenuTarget::ScopeItem, &entries), S_OK);
    // An unknown id is refused without using up the menu, so the next command still runs. That
    // differs from the case above, where the menu had already run its command and was gone.
    EXPECT_EQ(view.RunMenuCommand(999), E_INVALIDARG);
    EXPECT_EQ(view.RunMenuCommand(kCommandTask), S_OK);
    EXPECT_EQ(journal.Take(),
              (Lines{L"data AddMenuItems scope 3 allowed 15", L"data Command 102 scope 3"}));

    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(view.SelectResultItem(0), S_OK);
    journal.Take();
    ASSERT_EQ(view.ContextMenu(MenuTarget::ResultItem, &entries), S_OK);
    // Over a row the mask is 7 instead of 15, because the view insertion point is not open there.
    // The component is asked and adds its single item.
    EXPECT_EQ(journal.Take(), (Lines{L"component AddMenuItems result 100 allowed 7"}));
    ASSERT_EQ(entries.size(), 1u);
}

// The menu callback refuses items it cannot place, and keeps nothing of them.
TEST_F(ConsoleHostTest, MenuCallbackRefusesItemsItCannotPlace) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(view.SelectResultItem(0), S_OK);
    struct Case {
        const char* label;
        CONTEXTMENUITEM item;
        HRESULT result;
    };
    // An array and not a literal, because the structure's name member points to characters that
    // are not const.
    wchar_t name[] = L"x";
    const Case cases[] = {
        {"view not allowed over a result item",
         {name, nullptr, 1, CCM_INSERTIONPOINTID_PRIMARY_VIEW, 0, 0},
         E_INVALIDARG},
        {"unknown point", {name, nullptr, 1, 0x1234, 0, 0}, E_INVALIDARG},
        {"third-party point",
         {name, nullptr, 1, CCM_INSERTIONPOINTID_3RDPARTY_TASK, 0, 0},
         E_INVALIDARG},
        {"reserved command bits",
         {name, nullptr, 0x10001, CCM_INSERTIONPOINTID_PRIMARY_TOP, 0, 0},
         E_INVALIDARG},
        {"no name", {nullptr, nullptr, 1, CCM_INSERTIONPOINTID_PRIMARY_TOP, 0, 0}, E_INVALIDARG},
        {"separator",
         {nullptr, nullptr, 0, CCM_INSERTIONPOINTID_PRIMARY_NEW, 0, CCM_SPECIAL_SEPARATOR},
         S_OK},
        {"new item", {name, nullptr, 5, CCM_INSERTIONPOINTID_PRIMARY_NEW, 0, 0}, S_OK},
    };
    // Queued before the menu is built; the component adds them after its own item and stores the
    // answers in this order.
    for (const Case& c : cases) journal.extra_items.push_back(c.item);
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view.ContextMenu(MenuTarget::ResultItem, &entries), S_OK);
    // Checked before the loop, which indexes the answers by the position of the case.
    ASSERT_EQ(journal.extra_results.size(), std::size(cases));
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        EXPECT_EQ(journal.extra_results[i], cases[i].result) << cases[i].label;
    }
    // The task item, then the separator and the new item (new comes before task).
    ASSERT_EQ(entries.size(), 3u);
    // Five items were refused and two accepted, which makes three with the sample's own. The
    // separator came first among the accepted ones and keeps its place within the group for new
    // items, so the item with id 5 is at index 1 and the task item last.
    EXPECT_EQ(entries[0].insertion_point, CCM_INSERTIONPOINTID_PRIMARY_NEW);
    EXPECT_EQ(entries[1].command_id, 5);
    EXPECT_EQ(entries[2].command_id, kCommandTask);
}

// Toolbar buttons: attached on selection, clicks only when shown and enabled.
TEST_F(ConsoleHostTest, ToolbarButtonsFollowTheirStates) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    journal.Take();
    // The refresh button shows as pressed because the list's node is "scope 1". The hidden button
    // is listed with both of its states, since the dump describes what was added and not just what
    // can be seen.
    EXPECT_EQ(view.DumpControlbar(),
              L"toolbar images 2\n"
              L"  201 Обновить enabled pressed\n"
              L"  separator\n"
              L"  202 Скрытая enabled hidden\n");
    EXPECT_EQ(view.ClickToolbarButton(kButtonRefresh), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"controlbar BTN_CLICK scope 1 201"}));
    // Hidden and unknown buttons both give S_FALSE and no notification.
    EXPECT_EQ(view.ClickToolbarButton(kButtonHidden), S_FALSE);
    EXPECT_EQ(view.ClickToolbarButton(999), S_FALSE);
    EXPECT_TRUE(journal.Take().empty());
}

// UpdateAllViews reaches the component of every view.
TEST_F(ConsoleHostTest, UpdateAllViewsReachesEveryView) {
    Open();
    Open();
    com_ptr<IConsole2> console = last_snapin->console_;
    // Data 7 is not the 1 that makes the sample sort, so the call has no side effect. No data
    // object is given, which the journal shows as "null", and the line comes once for each of the
    // two views.
    EXPECT_EQ(console->UpdateAllViews(nullptr, 7, 9), S_OK);
    EXPECT_EQ(journal.Take(),
              (Lines{L"component VIEW_CHANGE null 7 9", L"component VIEW_CHANGE null 7 9"}));
}

// Deleting a subtree moves a view's selection out of it first.
TEST_F(ConsoleHostTest, DeletingTheSelectedItemSelectsItsParent) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    const HSCOPEITEM list = Item(kList);
    // TRUE removes the item itself along with its children.
    EXPECT_EQ(last_snapin->name_space_->DeleteItem(list, TRUE), S_OK);
    EXPECT_EQ(view.Selection(), host_->RootItem());
    // The old handle is still in items_ but no longer in the tree, so selecting it is refused.
    EXPECT_EQ(view.Select(list), E_INVALIDARG);
    HSCOPEITEM child = 0;
    MMC_COOKIE cookie = 0;
    // With the list's node gone, the next one inserted is the first child.
    ASSERT_EQ(last_snapin->name_space_->GetChildItem(host_->RootItem(), &child, &cookie), S_OK);
    EXPECT_EQ(cookie, kControlNew);
    // The static node itself cannot be removed by the snap-in.
    EXPECT_EQ(last_snapin->name_space_->DeleteItem(host_->RootItem(), TRUE), E_INVALIDARG);
}

// The selected item's children are the first rows of its list: selected there they are the
// scope items they are, their menu is the snap-in object's, a double click opens them, the
// snap-in's own rows cannot remove them, and they follow the tree.
TEST_F(ConsoleHostTest, ChildScopeItemsComeFirstInTheList) {
    ConsoleView& view = Open();
    // The names come from SampleComponent::GetDisplayInfo and not from the tree's NodeName, which
    // shows that rows for scope items ask the component for their text. No columns were added, so
    // the columns line is empty.
    EXPECT_EQ(view.DumpResultPane(),
              L"list\ncolumns\nrow | узел 1\nrow | узел 2\nrow | узел 3\n"
              L"row | узел 4\nrow | узел 5\nrow | узел 6\n");
    // Row 2 stands for the node with cookie 3. It is reported as a scope object with scope=0: the
    // item belongs to the tree, but it was selected in the result pane.
    ASSERT_EQ(view.SelectResultItem(2), S_OK);
    const Lines selected = journal.Take();
    EXPECT_NE(
        std::find(selected.begin(), selected.end(), L"component SELECT scope 3 scope=0 select=1"),
        selected.end());
    std::vector<MenuEntry> entries;
    ASSERT_EQ(view.ContextMenu(MenuTarget::ResultItem, &entries), S_OK);
    // The mask is the one for rows, 7, yet the snap-in object is asked, since the item is one of
    // its own.
    EXPECT_EQ(journal.Take(), (Lines{L"data AddMenuItems scope 3 allowed 7"}));
    EXPECT_EQ(last_snapin->name_space_->DeleteItem(Item(kPage), TRUE), S_OK);
    SCOPEDATAITEM added{};
    added.mask = SDI_STR | SDI_PARAM | SDI_PARENT;
    added.displayname = MMC_CALLBACK;
    added.lParam = 9;
    added.relativeID = host_->RootItem();
    ASSERT_EQ(last_snapin->name_space_->InsertItem(&added), S_OK);
    // The page's row is gone and the new node with cookie 9 stands at the end. The star, which
    // marks the selected row, stays with node 3 through both changes.
    EXPECT_EQ(view.DumpResultPane(),
              L"list\ncolumns\nrow | узел 1\nrow | узел 2\nrow | узел 3 *\n"
              L"row | узел 4\nrow | узел 5\nrow | узел 9\n");
    // The snap-in's own rows go, the scope rows stay, before them whatever the sort.
    auto* component = static_cast<SampleComponent*>(view.Component());
    RESULTDATAITEM row{};
    row.mask = RDI_STR | RDI_PARAM;
    row.str = const_cast<LPWSTR>(L"а");
    row.lParam = 1;
    ASSERT_EQ(component->Result()->InsertItem(&row), S_OK);
    ASSERT_EQ(component->Header()->InsertColumn(0, L"Имя", LVCFMT_LEFT, 100), S_OK);
    // Descending order turns the scope rows round among themselves, from 9 down to 1, but the
    // snap-in's row "а" remains after them. The sort thus works within the two groups and does not
    // mix them.
    ASSERT_EQ(component->Result()->Sort(0, RSI_DESCENDING, 0), S_OK);
    EXPECT_EQ(view.DumpResultPane(),
              L"list\ncolumns | Имя (100)\nrow | узел 9\nrow | узел 5\nrow | узел 4\n"
              L"row | узел 3 *\nrow | узел 2\nrow | узел 1\nrow | а\n");
    // Clears the snap-in's rows alone. The scope rows keep the order the sort gave them, and node
    // 3 keeps its star.
    ASSERT_EQ(component->Result()->DeleteAllRsltItems(), S_OK);
    EXPECT_EQ(view.DumpResultPane(),
              L"list\ncolumns | Имя (100)\nrow | узел 9\nrow | узел 5\nrow | узел 4\n"
              L"row | узел 3 *\nrow | узел 2\nrow | узел 1\n");
    // Acts on the selected row, which stands for a scope item, so the view goes to that node
    // instead of running a verb.
    EXPECT_EQ(view.DoubleClick(), S_OK);
    EXPECT_EQ(view.Selection(), Item(kControlReused));
    EXPECT_EQ(view.PaneKind(), ResultPaneKind::Control);
}

// Reads an expected dump as raw bytes, so that line ends are compared just as they are stored. A
// file that cannot be opened gives no bytes, and bad UTF-8 gives a marker text; the comparison in
// the test then fails and shows the difference.
std::wstring Golden(const char* name) {
    std::ifstream file(std::string(MODULE_TEST_DATA) + "/mmc/" + name, std::ios::binary);
    std::stringstream bytes;
    bytes << file.rdbuf();
    return platform::Utf8ToWide(bytes.str()).value_or(L"(not UTF-8)");
}

// The sample's tree and each kind of result pane, against their golden dumps.
TEST_F(ConsoleHostTest, GoldenDumps) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    // The selection is part of the golden text for the list, so changing this row means changing
    // the file as well.
    ASSERT_EQ(view.SelectResultItem(2), S_OK);
    EXPECT_EQ(view.DumpScopeTree(), Golden("scope_tree.txt"));
    EXPECT_EQ(view.DumpResultPane(), Golden("result_list.txt"));
    ASSERT_EQ(view.Select(Item(kMessage)), S_OK);
    EXPECT_EQ(view.DumpResultPane(), Golden("message_view.txt"));
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    EXPECT_EQ(view.DumpResultPane(), L"control {5E1A7C01-2B3D-4E5F-8A9B-0C1D2E3F4A02}\n");
}

// The snap-in's saved state is loaded before it is initialized, and saved back.
TEST(ConsoleHostLoad, LoadComesBeforeInitialize) {
    ASSERT_TRUE(RegisterSamples());
    journal = Journal{};
    // Makes its own host and does not use the fixture, whose SetUp has already added the snap-in
    // without a saved state.
    auto host = ConsoleHost::Create(HostOptions{});
    ASSERT_NE(host, nullptr);
    const wchar_t text[] = L"прежнее";
    com_ptr<IStream> saved;
    // The size includes the terminator: eight characters for a word of seven. Load accepts text
    // with or without it.
    saved.attach(SHCreateMemStream(reinterpret_cast<const BYTE*>(text), sizeof text));
    ASSERT_EQ(host->AddSnapIn(kSampleSnapIn, saved.get()), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"data Load", L"data Initialize"}));
    EXPECT_EQ(journal.loaded, L"прежнее");
    // A host holds one snap-in, so a second one is refused even when it is the same class.
    EXPECT_EQ(host->AddSnapIn(kSampleSnapIn, nullptr), E_UNEXPECTED);
    com_ptr<IStream> out;
    out.attach(SHCreateMemStream(nullptr, 0));
    EXPECT_EQ(host->SaveSnapIn(out.get()), S_OK);
    STATSTG stat{};
    out->Stat(&stat, STATFLAG_NONAME);
    // Exactly the nine characters that Save writes, so the host adds nothing of its own to the
    // snap-in's stream.
    EXPECT_EQ(stat.cbSize.QuadPart, 9 * sizeof(wchar_t));
    host->OpenView();
    journal.Take();
    host->Close();
    // Objects are taken down in the reverse of their creation: first the control bar is withdrawn,
    // then the view's component goes, and the snap-in object last, since components may still use
    // it.
    EXPECT_EQ(journal.Take(),
              (Lines{L"SetControlbar null", L"component Destroy", L"data Destroy"}));
}

// A composite control: its dialog in place in the result pane, painted in the ambient colour
// the host gives and changes, keys through its own hook before the console's, gone when left.
TEST_F(ConsoleHostTest, CompositeControlIsHostedInPlace) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kPage)), S_OK);
    ASSERT_NE(last_page, nullptr);
    const HWND page = view.ControlWindow();
    ASSERT_NE(page, nullptr);
    // The page must be a real child of the result window, because it is moved, hidden and clipped
    // with the pane.
    EXPECT_EQ(GetParent(page), view.ResultWindow());
    EXPECT_NE(GetDlgItem(page, 311), nullptr);
    EXPECT_TRUE(IsWindowVisible(page));
    EXPECT_TRUE(last_page->m_bInPlaceActive);

    struct Case {
        const char* label;
        DWORD color;
    };
    const Case cases[] = {{"at activation", 0x00FFFFFF}, {"after a change", 0x00C0C0C0}};
    for (const Case& c : cases) {
        // The first row checks the colour the page took from the host at activation, so nothing is
        // set there. The second sets a new one and expects the page to have followed the change
        // already.
        if (c.color != 0x00FFFFFF) host_->SetAmbientBackColor(c.color);
        EXPECT_EQ(last_page->m_clrBackground, c.color) << c.label;
        // The dialog paints its background with the brush this message returns. Comparing it with
        // the page's brush shows that the new colour reaches the painting and not just the stored
        // value.
        EXPECT_EQ(SendMessageW(page, WM_CTLCOLORDLG, 0, 0),
                  reinterpret_cast<LRESULT>(last_page->m_hbrBackground))
            << c.label;
    }

    journal.Take();
    // The key is aimed at a control inside the dialog and not at the page's window, so the host
    // has to find the hosted page from a descendant. The page's hook sees it first, and since the
    // dialog has no use for F5 the console refreshes.
    MSG msg = KeyDown(GetDlgItem(page, 311), VK_F5);
    EXPECT_TRUE(host_->PreTranslateMessage(&msg));
    EXPECT_EQ(journal.Take(), (Lines{L"page key F5", L"component REFRESH scope 6"}));

    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    // The window goes and the object is released too; last_page turns null in FinalRelease, so a
    // leaked reference would show up in the next line.
    EXPECT_FALSE(IsWindow(page));
    EXPECT_EQ(last_page, nullptr) << "the control made anew each time is released when left";
}

// For tests that write files. It makes no host, because the tests need several in turn. The base
// SetUp runs first, since it provides the folder that Path() refers to.
class ConsoleFileTest : public platform::testing::TempFolderTest {
protected:
    void SetUp() override {
        TempFolderTest::SetUp();
        ASSERT_TRUE(RegisterSamples());
        journal = Journal{};
    }
};

// A console file brings back the snap-in's state and each view's selection.
TEST_F(ConsoleFileTest, SaveAndOpenKeepTheSnapInAndTheViews) {
    const std::wstring path = Path("sample.console");
    {
        auto host = ConsoleHost::Create(HostOptions{});
        ASSERT_EQ(host->AddSnapIn(kSampleSnapIn, nullptr), S_OK);
        ConsoleView& first = host->OpenView();
        host->OpenView();
        // Just the first view moves; the second stays on the static node. Two different selections
        // show later that each view got its own back, in the right order.
        ASSERT_EQ(first.Select(last_snapin->items_.at(kMessage - 1)), S_OK);
        EXPECT_EQ(host->Save(path), S_OK);
        host->Close();
    }
    // Clears the first host's lines and the loaded text, so that what is found below can come only
    // from the opened file.
    journal = Journal{};
    auto host = ConsoleHost::Create(HostOptions{});
    ASSERT_EQ(host->Open(path), S_OK);
    EXPECT_EQ(journal.loaded, L"сохранено");
    ASSERT_EQ(host->ViewCount(), 2u);
    // last_snapin now points to the object the second host made, so the handles compared are those
    // of the new tree. The file cannot simply have kept old handles unnoticed: the selection has
    // to be a node of this tree.
    EXPECT_EQ(host->View(0).Selection(), last_snapin->items_.at(kMessage - 1));
    EXPECT_EQ(host->View(0).PaneKind(), ResultPaneKind::MessageView);
    EXPECT_EQ(host->View(1).Selection(), host->RootItem());
    // A host that already has its snap-in does not open another file.
    EXPECT_EQ(host->Open(path), E_UNEXPECTED);
    host->Close();
}

// Save without a name goes to the file last opened or saved; before there is one it is refused,
// and a save as that fails keeps the old name.
TEST_F(ConsoleFileTest, SaveGoesToTheFileLastOpenedOrSaved) {
    const std::wstring first_path = Path("first.console");
    const std::wstring second_path = Path("second.console");
    // Opens the file in a host of its own and reduces the first view's selection to 0 for the
    // static node and 1 for anything else. Handles are compared inside that host, before it
    // closes, because they mean nothing in another one.
    auto selection_in = [&](const std::wstring& path) {
        auto reader = ConsoleHost::Create(HostOptions{});
        EXPECT_EQ(reader->Open(path), S_OK);
        const HSCOPEITEM root = reader->RootItem();
        const HSCOPEITEM selected = reader->ViewCount() > 0 ? reader->View(0).Selection() : 0;
        reader->Close();
        return selected == root ? 0 : 1;
    };
    {
        auto host = ConsoleHost::Create(HostOptions{});
        ASSERT_EQ(host->AddSnapIn(kSampleSnapIn, nullptr), S_OK);
        ConsoleView& view = host->OpenView();
        // There is no file name yet, so plain Save has nowhere to write and is refused, and the
        // path stays empty.
        EXPECT_EQ(host->Save(), E_UNEXPECTED);
        EXPECT_TRUE(host->FilePath().empty());
        ASSERT_EQ(host->Save(first_path), S_OK);
        EXPECT_EQ(host->FilePath(), first_path);
        // The folder does not exist, so the write fails. The next line proves that the name of the
        // last good save is kept, and the Save further down goes to that file.
        EXPECT_NE(host->Save(Path("missing/folder.console")), S_OK);
        EXPECT_EQ(host->FilePath(), first_path);
        ASSERT_EQ(view.Select(last_snapin->items_.at(kMessage - 1)), S_OK);
        ASSERT_EQ(host->Save(), S_OK);
        host->Close();
    }
    EXPECT_EQ(selection_in(first_path), 1);
    // Both files now hold the same state, with the message node selected. Whatever differs
    // afterwards was written by the host that opened the copy.
    std::filesystem::copy_file(platform::WideToUtf8(first_path).value(),
                               platform::WideToUtf8(second_path).value());
    {
        auto host = ConsoleHost::Create(HostOptions{});
        ASSERT_EQ(host->Open(second_path), S_OK);
        EXPECT_EQ(host->FilePath(), second_path);
        // Changes the selection and saves without a name. The second file must then give 0 and the
        // first still 1, which shows that opening a file makes it the target of the next Save.
        ASSERT_EQ(host->View(0).Select(host->RootItem()), S_OK);
        ASSERT_EQ(host->Save(), S_OK);
        host->Close();
    }
    EXPECT_EQ(selection_in(second_path), 0);
    EXPECT_EQ(selection_in(first_path), 1);
}

// A damaged or missing file is refused and the host stays empty.
TEST_F(ConsoleFileTest, DamagedFilesChangeNothing) {
    // Builds a well-formed file in memory, so that each case below differs from a good one by a
    // single kind of damage.
    platform::mmc::ConsoleFile good;
    good.snapin = kSampleSnapIn;
    good.selections = {{3}};
    std::vector<BYTE> bytes;
    ASSERT_EQ(platform::mmc::WriteConsoleFile(good, &bytes), S_OK);
    struct Case {
        const char* label;
        std::vector<BYTE> bytes;
        HRESULT result;
    };
    std::vector<BYTE> magic = bytes;
    // Flipping the bits of the first byte changes it whatever its value was, so the test does not
    // depend on what the magic is.
    magic[0] ^= 0xFF;
    // One byte less than a whole file, the smallest cut there can be, so a reader has to check the
    // length up to the very end.
    std::vector<BYTE> cut(bytes.begin(), bytes.end() - 1);
    const Case cases[] = {
        {"bad magic", magic, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"cut short", cut, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
        {"empty", {}, HRESULT_FROM_WIN32(ERROR_BAD_FORMAT)},
    };
    for (const Case& c : cases) {
        const std::wstring path = Path("damaged.console");
        // The stream is a temporary and closes at the end of the statement, so the file is
        // complete before Open reads it. Opening for output also empties the file the case before
        // left under this name.
        std::ofstream(std::filesystem::path(path), std::ios::binary)
            .write(reinterpret_cast<const char*>(c.bytes.data()),
                   static_cast<std::streamsize>(c.bytes.size()));
        auto host = ConsoleHost::Create(HostOptions{});
        EXPECT_EQ(host->Open(path), c.result) << c.label;
        // A refused file must leave no snap-in and no views behind; the host is as it was before
        // the call.
        EXPECT_EQ(host->ComponentData(), nullptr) << c.label;
        EXPECT_EQ(host->ViewCount(), 0u) << c.label;
    }
    auto host = ConsoleHost::Create(HostOptions{});
    EXPECT_EQ(host->Open(Path("missing.console")), HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND));
    // There is nothing to save in a host without a snap-in, so no file name helps.
    EXPECT_EQ(host->Save(Path("nothing.console")), E_UNEXPECTED);
}

// Sorting goes by the texts shown, callback texts included, and keeps the selected row.
TEST_F(ConsoleHostTest, SortOrdersRowsByTheirShownText) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    // Row 0 is "гамма", the one with callback text. It carries the star through all the sorts, so
    // the cases check its position and its selection together.
    ASSERT_EQ(view.SelectResultItem(0), S_OK);
    com_ptr<IConsole2> console = last_snapin->console_;
    struct Case {
        const char* label;
        LONG_PTR hint;
        const wchar_t* rows;
    };
    const Case cases[] = {
        {"by name", 0, L"row | альфа | 1010\nrow | бета | 1020\nrow | гамма | 1000 *\n"},
        {"by name, descending", 0x100,
         L"row | гамма | 1000 *\nrow | бета | 1020\nrow | альфа | 1010\n"},
        {"by size", 1, L"row | гамма | 1000 *\nrow | альфа | 1010\nrow | бета | 1020\n"},
    };
    for (const Case& c : cases) {
        // The sort takes the way a snap-in would use: data 1 reaches the component as
        // MMCN_VIEW_CHANGE, and the component sorts by the column and direction in the hint.
        ASSERT_EQ(console->UpdateAllViews(nullptr, 1, c.hint), S_OK) << c.label;
        const std::wstring dump = view.DumpResultPane();
        // Cuts off the kind of pane and the column line, so that the rows alone are compared.
        EXPECT_EQ(dump.substr(dump.find(L"row")), c.rows) << c.label;
    }
    // A column the list lacks is refused and changes nothing.
    journal.Take();
    // Column 7 is not in the list. The component's Sort fails, the update as a whole still reports
    // S_OK, and the rows keep the order of the last case.
    EXPECT_EQ(console->UpdateAllViews(nullptr, 1, 7), S_OK);
    EXPECT_EQ(view.DumpResultPane().substr(view.DumpResultPane().find(L"row")),
              L"row | гамма | 1000 *\nrow | альфа | 1010\nrow | бета | 1020\n");
}

// Focus moving into a hosted control selects it with the control's special data object.
TEST_F(ConsoleHostTest, FocusInTheControlSelectsIt) {
    ConsoleView& view = Open();
    // A list is showing, so there is no control to select.
    EXPECT_EQ(view.SelectControl(), E_UNEXPECTED);
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    journal.Take();
    EXPECT_EQ(view.SelectControl(), S_OK);
    // The control is announced by the marker DOBJ_CUSTOMOCX instead of a cookie, with scope=0
    // because it is in the result pane. Component first and toolbar second, as with any other
    // selection.
    EXPECT_EQ(journal.Take(), (Lines{L"component SELECT ocx scope=0 select=1",
                                     L"controlbar SELECT ocx scope=0 select=1"}));
    // Selecting the control a second time is silent, so repeated focus changes inside it do not
    // flood the snap-in.
    EXPECT_EQ(view.SelectControl(), S_OK);
    EXPECT_TRUE(journal.Take().empty());
    // The toolbar over the control acts on the node that shows it.
    EXPECT_EQ(view.ClickToolbarButton(kButtonRefresh), S_OK);
    EXPECT_EQ(journal.Take(), (Lines{L"controlbar BTN_CLICK scope 3 201"}));
}

// The console's frame: the main window, its bars and the MDI client with one child per view.
class ConsoleFrameTest : public ConsoleHostTest {
protected:
    // Asks the console for its main window, as a snap-in would. EXPECT is used because ASSERT
    // cannot leave a function that returns a value; on failure the handle stays null.
    HWND Frame() const {
        HWND frame = nullptr;
        EXPECT_EQ(last_snapin->console_->GetMainWindow(&frame), S_OK);
        return frame;
    }
    // What code that looks for a view's result pane finds: the active MDI child's view window
    // and the control in it with the result pane's id.
    HWND FindResultPane() const {
        // Goes down one level at a time, from client to active child to view window to pane, and
        // gives null as soon as a level is missing. Null must not be passed on as a parent:
        // FindWindowExW would then search the desktop's windows.
        HWND client = FindWindowExW(Frame(), nullptr, L"MDIClient", nullptr);
        if (client == nullptr) return nullptr;
        HWND child = reinterpret_cast<HWND>(SendMessageW(client, WM_MDIGETACTIVE, 0, 0));
        if (child == nullptr) return nullptr;
        HWND view = FindWindowExW(child, nullptr, L"MMCViewWindow", nullptr);
        return view != nullptr ? GetDlgItem(view, 12795) : nullptr;
    }
    static RECT ScreenRect(HWND hwnd) {
        RECT rect{};
        GetWindowRect(hwnd, &rect);
        return rect;
    }
    // The scope pane and splitter of the view whose result pane is given.
    static HWND Sibling(HWND result, const wchar_t* cls) {
        // The scope pane, the splitter and the result pane share one parent, the view window, so
        // any of them is found from the result pane by its class name.
        return FindWindowExW(GetParent(result), nullptr, cls, nullptr);
    }
};

// The frame with the sample snap-in as the accessible tree shows it.
TEST_F(ConsoleFrameTest, DescribeShowsTheFrame) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(last_snapin->console_->SetStatusText(const_cast<LPOLESTR>(L"Готово")), S_OK);
    // The rectangles add up, which helps when a size changes. Across, 200 for the tree, 4 for the
    // splitter and 640 for the list make 844. Down, 20 for the menu bar, 26 for the toolbar, 480
    // for the client and 20 for the status bar make 546. A row is 180 wide, the sum of the
    // columns' 120 and 60.
    EXPECT_EQ(platform::ui_host::Describe(Frame()),
              L"MMCMainFrame \"Образец\" [0,0,844,546] focused active\n"
              L"  PlatformConsoleMenuBar \"\" [0,0,844,20]\n"
              L"  PlatformConsoleToolbar \"\" [0,20,844,46]\n"
              L"  MDIClient \"\" [0,46,844,526]\n"
              L"    PlatformConsoleChild \"Список\" [0,46,844,526]\n"
              L"      MMCViewWindow \"\" [0,46,844,526]\n"
              L"        SysTreeView32 \"\" [0,46,200,526]\n"
              L"          OutlineItem \"Образец\" [36,46,84,63] expanded\n"
              L"            OutlineItem \"Список\" [55,63,95,80] selected\n"
              L"            OutlineItem \"Элемент (новый)\" [55,80,146,97]\n"
              L"            OutlineItem \"Элемент (общий)\" [55,97,147,114]\n"
              L"            OutlineItem \"Сообщение\" [55,114,117,131]\n"
              L"            OutlineItem \"Пустая папка\" [55,131,128,148]\n"
              L"            OutlineItem \"Страница\" [55,148,109,165]\n"
              L"        PlatformConsoleSplitter \"\" [200,46,204,526]\n"
              L"        SysListView32 \"\" [204,46,844,526]\n"
              L"          ListItem \"гамма\" value=\"1000\" [204,66,384,83]\n"
              L"          ListItem \"альфа\" value=\"1010\" [204,83,384,100]\n"
              L"          ListItem \"бета\" value=\"1020\" [204,100,384,117]\n"
              L"          SysHeader32 \"\" [204,46,844,66]\n"
              L"            ColumnHeader \"Имя\" [204,46,324,66]\n"
              L"            ColumnHeader \"Размер\" [324,46,384,66]\n"
              L"  PlatformConsoleStatusBar \"Готово\" [0,526,844,546]\n");
}

// The walk from the main window to the active view's result pane, with two views, and the
// MDI client switching between them.
TEST_F(ConsoleFrameTest, ActiveChildLeadsToTheResultPane) {
    ConsoleView& first = Open();
    ConsoleView& second = Open();
    // The view opened last is the active one.
    EXPECT_EQ(FindResultPane(), second.ResultWindow());
    HWND client = FindWindowExW(Frame(), nullptr, L"MDIClient", nullptr);
    BOOL maximized = FALSE;
    HWND active = reinterpret_cast<HWND>(
        SendMessageW(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(&maximized)));
    // Two steps up: the result pane's parent is the view window, and that one's parent is the MDI
    // child.
    EXPECT_EQ(active, GetParent(GetParent(second.ResultWindow())));
    EXPECT_TRUE(maximized);
    SendMessageW(client, WM_MDIACTIVATE,
                 reinterpret_cast<WPARAM>(GetParent(GetParent(first.ResultWindow()))), 0);
    EXPECT_EQ(FindResultPane(), first.ResultWindow());
    // Something that is not a child of the client changes nothing.
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(Frame()), 0);
    // The frame is no child of the client, so the first view stays active.
    EXPECT_EQ(FindResultPane(), first.ResultWindow());
}

// A click near the pane's corner and F5 through the input queue refresh the view's node.
TEST_F(ConsoleFrameTest, ClickAndF5ThroughTheQueueRefresh) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    journal.Take();
    HWND pane = FindResultPane();
    ASSERT_NE(pane, nullptr);
    const RECT rect = ScreenRect(pane);
    platform::testing::ui::InputDriver input;
    // Five pixels down lies within the header, which is 20 high, so the click gives the list the
    // focus without selecting a row. The F5 is then addressed by the focus and is reported for the
    // scope node.
    input.Click(POINT{rect.left + 5, rect.top + 5}).Key(VK_F5, false);
    MSG msg;
    // Runs the host's message loop until the queue is empty; GetMessage would wait for more input.
    // PreTranslateMessage comes first, and a message it has used must not be dispatched as well.
    while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
        if (host_->PreTranslateMessage(&msg)) continue;
        TranslateMessage(&msg);
        DispatchMessageW(&msg);
    }
    EXPECT_EQ(GetFocus(), pane);
    EXPECT_EQ(journal.Take(), (Lines{L"component REFRESH scope 1"}));
}

// Clicks in the scope tree select an item or open and close it at its button; collapsing the
// branch of the selection selects the item collapsed.
TEST_F(ConsoleFrameTest, ScopePaneClicksSelectAndExpand) {
    ConsoleView& view = Open();
    HWND scope = Sibling(view.ResultWindow(), L"SysTreeView32");
    ASSERT_NE(scope, nullptr);
    const RECT rect = ScreenRect(scope);
    struct Case {
        const char* label;
        POINT at;  // in the pane
        HSCOPEITEM selection;
        const wchar_t* tree_start;
    };
    // The points are in the tree's own coordinates. Rows are 17 high, so 17 + 8 is the middle of
    // the second row, 400 lies below all seven, and x = 9 hits the root's button. In the dump "+"
    // marks an open branch, "-" a closed one and the star the selection. The rows run in order:
    // the third closes the root while a child is selected, so the selection moves up to it.
    const Case cases[] = {
        {"second row", {50, 17 + 8}, Item(kList), L"+ Образец\n  . Список *\n"},
        {"below the rows", {60, 400}, Item(kList), L"+ Образец\n  . Список *\n"},
        {"the root's button", {9, 8}, host_->RootItem(), L"- Образец *\n"},
        {"the button again", {9, 8}, host_->RootItem(), L"+ Образец *\n  . Список\n"},
        {"the second's name", {50, 17 + 8}, Item(kList), L"+ Образец\n  . Список *\n"},
        {"the root's name", {40, 8}, host_->RootItem(), L"+ Образец *\n"},
    };
    for (const Case& c : cases) {
        platform::testing::ui::InputDriver().Click(POINT{rect.left + c.at.x, rect.top + c.at.y});
        platform::testing::Pump();
        EXPECT_EQ(view.Selection(), c.selection) << c.label;
        const std::wstring tree = view.DumpScopeTree();
        // Compares the beginning alone, as far as the case spells it out; the later nodes do not
        // matter here.
        EXPECT_EQ(tree.substr(0, std::wcslen(c.tree_start)), c.tree_start) << c.label;
        // The tree shows what the view has.
        const auto items = platform::ui_host::AccessibleItems(scope);
        ASSERT_FALSE(items.empty()) << c.label;
        // Holds the control against the host's own record, so a tree window that shows something
        // other than the view's state is caught after each click.
        EXPECT_EQ(items[0].expanded, tree[0] == L'+') << c.label;
        for (const platform::ui_host::AccessibleItem& item : items) {
            EXPECT_EQ(item.selected, tree.find(L" " + item.name + L" *") != std::wstring::npos)
                << c.label << " " << platform::WideToUtf8(item.name).value_or("");
        }
    }
    EXPECT_EQ(GetFocus(), scope);
    // What the tree draws: the names of the items it shows.
    UpdateWindow(scope);
    // Reads the drawing operations the window recorded, so the test sees what was painted and not
    // just what the items hold.
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(scope));
    EXPECT_NE(ops.find("\"Образец\""), std::string::npos) << ops;
    EXPECT_NE(ops.find("\"Список\""), std::string::npos) << ops;
}

// A snap-in's selection of an item under a closed branch opens the branch, so that the tree
// shows the selection (collapsing the branch would take it back).
TEST_F(ConsoleFrameTest, SnapInSelectionUnderAClosedBranchOpensIt) {
    ConsoleView& view = Open();
    HWND scope = Sibling(view.ResultWindow(), L"SysTreeView32");
    ASSERT_NE(scope, nullptr);
    ASSERT_EQ(view.Select(host_->RootItem()), S_OK);
    ASSERT_EQ(view.Expand(host_->RootItem(), false), S_OK);
    platform::testing::Pump();
    // Makes sure the branch is really closed; otherwise the selection below would prove nothing
    // about opening it.
    ASSERT_EQ(view.DumpScopeTree().substr(0, 2), L"- ");
    EXPECT_EQ(last_snapin->console_->SelectScopeItem(Item(kList)), S_OK);
    platform::testing::Pump();
    EXPECT_EQ(view.Selection(), Item(kList));
    const std::wstring tree = view.DumpScopeTree();
    EXPECT_TRUE(tree.starts_with(L"+ Образец\n  . Список *\n"))
        << platform::WideToUtf8(tree).value_or("");
    const auto items = platform::ui_host::AccessibleItems(scope);
    // The branch must have opened for a second item to be there; checked before it is indexed.
    ASSERT_GE(items.size(), 2U);
    EXPECT_TRUE(items[0].expanded);
    EXPECT_EQ(items[1].name, L"Список");
    EXPECT_TRUE(items[1].selected);
}

// The centre of a control's element of that name, in screen coordinates.
POINT CentreOf(HWND control, const std::wstring& name) {
    for (const platform::ui_host::AccessibleItem& item :
         platform::ui_host::AccessibleItems(control)) {
        if (item.name == name) {
            return POINT{(item.rect.left + item.rect.right) / 2,
                         (item.rect.top + item.rect.bottom) / 2};
        }
    }
    ADD_FAILURE() << "no element " << platform::WideToUtf8(name).value_or("");
    return POINT{};
}

// Clicks, a double click, keys and a right click in the result list reach the component as
// the list reports them; the menu holds the snap-in's items and the verbs that can run.
TEST_F(ConsoleFrameTest, ResultListActsThroughItsNotifications) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    journal.Take();
    HWND list = view.ResultWindow();
    const POINT beta = CentreOf(list, L"бета");
    platform::testing::ui::InputDriver().Click(beta);
    platform::testing::Pump();
    // A click takes the selection from the scope item to the row: the node is deselected first,
    // toolbar before component, then the row is selected, component before toolbar. The pane
    // stays, so there is no SHOW.
    EXPECT_EQ(journal.Take(), (Lines{L"controlbar SELECT scope 1 scope=1 select=0",
                                     L"component SELECT scope 1 scope=1 select=0",
                                     L"component SELECT result 102 scope=0 select=1",
                                     L"controlbar SELECT result 102 scope=0 select=1"}));
    EXPECT_EQ(GetFocus(), list);
    const auto rows = platform::ui_host::AccessibleItems(list);
    ASSERT_EQ(rows.size(), 3u);
    EXPECT_TRUE(rows[2].selected && rows[2].focused);
    EXPECT_FALSE(rows[0].selected || rows[1].selected);

    // The two clicks make a double click. The row is already selected, so the journal holds no
    // selection lines, just the DBLCLICK and the default verb that follows the sample's S_FALSE.
    platform::testing::ui::InputDriver().Click(beta).Click(beta);
    platform::testing::Pump();
    EXPECT_EQ(journal.Take(),
              (Lines{L"component DBLCLICK result 102", L"component REFRESH result 102"}));

    // F5 dispatched to the list without the host's key routing.
    platform::testing::ui::InputDriver().Key(VK_F5, false);
    // Pump dispatches without PreTranslateMessage, so the refresh here comes from the list's own
    // key notification and not from the host's routing.
    platform::testing::Pump();
    EXPECT_EQ(journal.Take(), (Lines{L"component REFRESH result 102"}));

    struct Case {
        const char* label;
        UINT choose;  // 0: dismissed
        Lines expected;
    };
    // The menu is the same in each row; the choice differs. Verbs use ids from 0xE000 up with the
    // verb's number added, far from the sample's 101 and 102, so the host can tell its own entries
    // from the snap-in's. Dismissing leaves the AddMenuItems line alone.
    const Case cases[] = {
        {"the snap-in's item",
         kCommandTask,
         {L"component AddMenuItems result 102 allowed 7", L"component Command 102 result 102"}},
        {"a verb",
         0xE000 + MMC_VERB_REFRESH,
         {L"component AddMenuItems result 102 allowed 7", L"component REFRESH result 102"}},
        {"dismissed", 0, {L"component AddMenuItems result 102 allowed 7"}},
    };
    for (const Case& c : cases) {
        platform::testing::ui::UiScript script;
        std::vector<std::wstring> texts;
        // Has to be set up before the right click, because the menu runs its own loop and the test
        // gets no turn until it closes. The texts are read while the menu is open.
        script.WhenPopupMenu([&](platform::testing::ui::MenuDriver& m) {
            for (int i = 0; i < GetMenuItemCount(m.menu()); ++i) texts.push_back(m.Text(i));
            if (c.choose != 0) {
                m.Choose(c.choose);
            } else {
                m.Dismiss();
            }
        });
        platform::testing::ui::InputDriver().Click(beta, MOUSEEVENTF_RIGHTDOWN);
        platform::testing::Pump();
        // Proves that a menu did open; without this a missing menu would leave just empty texts
        // behind.
        EXPECT_TRUE(script.done()) << c.label;
        // Delete is enabled but hidden by the sample, so only refresh is offered.
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Действие", L"", L"Обновить"})) << c.label;
        EXPECT_EQ(journal.Take(), c.expected) << c.label;
    }
}

// A right click on a scope item selects it and opens the component data's menu; F5 in the
// tree refreshes the selected item.
TEST_F(ConsoleFrameTest, ScopeTreeMenuAndKeys) {
    ConsoleView& view = Open();
    HWND tree = Sibling(view.ResultWindow(), L"SysTreeView32");
    ASSERT_NE(tree, nullptr);
    journal.Take();
    platform::testing::ui::UiScript script;
    std::vector<std::wstring> texts;
    script.WhenPopupMenu([&](platform::testing::ui::MenuDriver& m) {
        for (int i = 0; i < GetMenuItemCount(m.menu()); ++i) texts.push_back(m.Text(i));
        m.Choose(kCommandTask);
    });
    platform::testing::ui::InputDriver().Click(CentreOf(tree, L"Список"), MOUSEEVENTF_RIGHTDOWN);
    platform::testing::Pump();
    EXPECT_TRUE(script.done());
    EXPECT_EQ(view.Selection(), Item(kList));
    const Lines lines = journal.Take();
    ASSERT_GE(lines.size(), 2u);
    // The right click selects the item first, and that writes a varying run of lines. The menu's
    // two come last, so they are counted from the end.
    EXPECT_EQ(lines[lines.size() - 2], L"data AddMenuItems scope 1 allowed 15");
    EXPECT_EQ(lines.back(), L"data Command 102 scope 1");
    // The snap-in's items stand in the order of their insertion points, then a separator, then the
    // verbs that can run. Rename is missing, since the sample enables it for rows alone.
    EXPECT_EQ(texts, (std::vector<std::wstring>{L"Привет", L"Задача", L"", L"Обновить"}));

    SetFocus(tree);
    platform::testing::ui::InputDriver().Key(VK_F5, false).Key(VK_F5, true);
    platform::testing::Pump();
    EXPECT_EQ(journal.Take(), (Lines{L"component REFRESH scope 1"}));

    // The keyboard's ways to the menus: Shift+F10 and the context-menu key open the selected
    // item's menu under it; Alt alone and F10 open the menu bar's first menu.
    const struct {
        const char* name;
        // The keys are given as functions because the ways differ in shape: Shift is held down
        // around F10, while the others are a single press.
        std::function<void(platform::testing::ui::InputDriver&)> keys;
        std::wstring first;
    } cases[] = {
        {"Shift+F10", [](auto& in) { in.Key(VK_SHIFT, false).Press(VK_F10).Key(VK_SHIFT, true); },
         L"Привет"},
        {"context-menu key", [](auto& in) { in.Press(VK_APPS); }, L"Привет"},
        {"Alt", [](auto& in) { in.Press(VK_MENU); }, L"&Открыть..."},
        {"F10", [](auto& in) { in.Press(VK_F10); }, L"&Открыть..."},
    };
    // The input time moves on by a second with each driver, so the keys of one case cannot be
    // taken as belonging to those of the case before.
    DWORD time = 50'000;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SetFocus(tree);
        platform::testing::ui::UiScript keyboard;
        std::wstring first;
        POINT where{};
        keyboard.WhenPopupMenu([&](platform::testing::ui::MenuDriver& m) {
            first = m.Text(0);
            RECT rect{};
            GetWindowRect(m.window(), &rect);
            where = POINT{rect.left, rect.top};
            m.Dismiss();
        });
        platform::testing::ui::InputDriver in(GetCurrentThreadId(), time += 1'000);
        c.keys(in);
        platform::testing::Pump();
        EXPECT_TRUE(keyboard.done());
        EXPECT_EQ(first, c.first);
        RECT tree_rect{};
        GetWindowRect(tree, &tree_rect);
        // The place tells the two kinds of menu apart. One for the selected item opens inside the
        // tree, at or below its top edge; the menu bar lies above the tree, so its menu begins
        // higher up.
        if (c.first == L"Привет") {
            EXPECT_GE(where.y, tree_rect.top) << "under the selected item";
        } else {
            EXPECT_LT(where.y, tree_rect.top) << "under the menu bar";
        }
    }
    // Alt with another key opens nothing.
    platform::testing::ui::InputDriver(GetCurrentThreadId(), time += 1'000)
        .Key(VK_MENU, false)
        .Press(L'X')
        .Key(VK_MENU, true);
    platform::testing::Pump();
}

// What the snap-in changes in the list reaches the control: a sort moves the rows and the
// selection with them, a new row and a new column show at once.
TEST_F(ConsoleFrameTest, ListFollowsTheSnapIn) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(view.SelectResultItem(0), S_OK);
    HWND list = view.ResultWindow();
    // Joins the rows as the control itself reports them, a star after a selected one, so the
    // comparison is with the window and not with the host's data.
    auto names = [&] {
        std::wstring out;
        for (const platform::ui_host::AccessibleItem& item :
             platform::ui_host::AccessibleItems(list)) {
            out += item.name + (item.selected ? L"*" : L"") + L" ";
        }
        return out;
    };
    EXPECT_EQ(names(), L"гамма* альфа бета ");
    // Data 1 with hint 0 sorts by the first column, ascending. The star has to move with "гамма"
    // from the first place to the last.
    ASSERT_EQ(last_snapin->console_->UpdateAllViews(nullptr, 1, 0), S_OK);
    EXPECT_EQ(names(), L"альфа бета гамма* ");
    auto* component = static_cast<SampleComponent*>(view.Component());
    IResultData* result = component->Result();
    RESULTDATAITEM item{};
    item.mask = RDI_STR | RDI_PARAM;
    item.str = const_cast<LPOLESTR>(L"дельта");
    item.lParam = 103;
    ASSERT_EQ(result->InsertItem(&item), S_OK);
    // The new row shows without any redraw or refresh being asked for.
    EXPECT_EQ(names(), L"альфа бета гамма* дельта ");
    ASSERT_EQ(component->Header()->InsertColumn(2, L"Тип", LVCFMT_LEFT, 50), S_OK);
    // The column headings live in a window of their own, which the list hands out on request.
    HWND list_header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    const auto columns = platform::ui_host::AccessibleItems(list_header);
    ASSERT_EQ(columns.size(), 3u);
    EXPECT_EQ(columns[2].name, L"Тип");
    ASSERT_EQ(result->DeleteAllRsltItems(), S_OK);
    EXPECT_EQ(names(), L"");
    // A pane with a control shows no list.
    ASSERT_EQ(view.Select(Item(kControlReused)), S_OK);
    // With a control in the pane the header reports no columns and is not visible, so nothing of
    // the list shows behind the control.
    EXPECT_TRUE(platform::ui_host::AccessibleItems(list_header).empty());
    EXPECT_FALSE(IsWindowVisible(list_header));
}

// The images the snap-in gives are the tree's and the list's: a strip's images go under the
// snap-in's numbers, a number given again replaces its image, and items draw the one they name.
TEST_F(ConsoleFrameTest, ImagesTheSnapInGivesAreDrawn) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    HWND list = view.ResultWindow();
    HWND tree = Sibling(list, L"SysTreeView32");
    com_ptr<IImageList> scope;
    ASSERT_EQ(last_snapin->console_->QueryScopeImageList(scope.put()), S_OK);
    // 48 x 16 holds three images of 16 x 16. The contents do not matter here, since the test looks
    // at counts and numbers.
    HBITMAP strip = CreateBitmap(48, 16, 1, 32, nullptr);
    ASSERT_NE(strip, nullptr);
    // The interface takes bitmap handles typed as pointers. This is the handle itself and not the
    // address of any pixels; the same one serves for the small and the large images.
    auto* bits = reinterpret_cast<LONG_PTR*>(strip);
    ASSERT_EQ(scope->ImageListSetStrip(bits, bits, 10, RGB(255, 0, 255)), S_OK);
    // The first strip filled the numbers 10 to 12, this one fills 11 to 13. Two numbers are given
    // again and replaced and one is new, so the list ends with four images and not six.
    ASSERT_EQ(scope->ImageListSetStrip(bits, bits, 11, RGB(255, 0, 255)), S_OK);
    auto tree_images = reinterpret_cast<HIMAGELIST>(SendMessageW(tree, TVM_GETIMAGELIST, 0, 0));
    ASSERT_NE(tree_images, nullptr);
    // 10 from the first strip, 11 to 13 from the second.
    EXPECT_EQ(ImageList_GetImageCount(tree_images), 4);
    com_ptr<IConsoleNameSpace2> name_space = last_snapin->console_.try_query<IConsoleNameSpace2>();
    SCOPEDATAITEM item{};
    item.mask = SDI_IMAGE | SDI_OPENIMAGE;
    item.ID = Item(kList);
    // These are the snap-in's numbers. The tree's list holds 10, 11, 12 and 13 at the positions 0
    // to 3, so number 12 has to come out as image 2 and number 10 as image 0.
    item.nImage = 12;
    item.nOpenImage = 10;
    ASSERT_EQ(name_space->SetItem(&item), S_OK);
    // The first child of the root item, which is the node with cookie 1.
    HTREEITEM shown = reinterpret_cast<HTREEITEM>(SendMessageW(
        tree, TVM_GETNEXTITEM, TVGN_CHILD, SendMessageW(tree, TVM_GETNEXTITEM, TVGN_ROOT, 0)));
    TVITEMW data{};
    data.mask = TVIF_HANDLE | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
    data.hItem = shown;
    ASSERT_TRUE(SendMessageW(tree, TVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&data)));
    EXPECT_EQ(data.iImage, 2);
    EXPECT_EQ(data.iSelectedImage, 0);

    com_ptr<IImageList> results;
    ASSERT_EQ(static_cast<SampleComponent*>(view.Component())
                  ->Console()
                  ->QueryResultImageList(results.put()),
              S_OK);
    // The result images are a list of their own and start at 0, so here number and position agree.
    ASSERT_EQ(results->ImageListSetStrip(bits, bits, 0, RGB(255, 0, 255)), S_OK);
    auto list_images =
        reinterpret_cast<HIMAGELIST>(SendMessageW(list, LVM_GETIMAGELIST, LVSIL_SMALL, 0));
    ASSERT_NE(list_images, nullptr);
    EXPECT_EQ(ImageList_GetImageCount(list_images), 3);
    RESULTDATAITEM row{};
    row.mask = RDI_STR | RDI_IMAGE;
    row.str = const_cast<LPOLESTR>(L"дельта");
    row.nImage = 2;
    ASSERT_EQ(static_cast<SampleComponent*>(view.Component())->Result()->InsertItem(&row), S_OK);
    LVITEMW asked{};
    asked.mask = LVIF_IMAGE;
    // The sample's three rows take the indexes 0 to 2, so the one just added is at 3.
    asked.iItem = 3;
    ASSERT_TRUE(SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&asked)));
    EXPECT_EQ(asked.iImage, 2);
    DeleteObject(strip);
}

// The message view draws its icon, title and body in a window filling the result pane, above the
// list's header, draws a changed text anew, and its window goes with the pane while the snap-in
// may keep the view.
TEST_F(ConsoleFrameTest, MessageViewIsDrawnInThePane) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kMessage)), S_OK);
    // The list window stays the result pane even when a message is showing; the message view is a
    // child laid over it.
    HWND list = view.ResultWindow();
    HWND shown = FindWindowExW(list, nullptr, L"MMCMessageView", nullptr);
    ASSERT_NE(shown, nullptr);
    EXPECT_TRUE(IsWindowVisible(shown));
    EXPECT_EQ(GetWindow(list, GW_CHILD), shown) << "first among the pane's children";
    // The list's header stays hidden over the message, after the pane is laid out again too.
    const auto header = reinterpret_cast<HWND>(SendMessageW(list, LVM_GETHEADER, 0, 0));
    ASSERT_NE(header, nullptr);
    EXPECT_FALSE(IsWindowVisible(header));
    const HWND frame = GetAncestor(list, GA_ROOT);
    RECT before{};
    GetWindowRect(frame, &before);
    // Ten pixels narrower, so that the frame really lays its panes out again. The position does
    // not change, and the size has to differ or no layout would follow.
    SetWindowPos(frame, nullptr, 0, 0, before.right - before.left - 10, before.bottom - before.top,
                 SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
    EXPECT_FALSE(IsWindowVisible(header)) << "the list's layout keeps it hidden";
    RECT pane{};
    RECT message{};
    GetClientRect(list, &pane);
    GetClientRect(shown, &message);
    // Both client areas begin at the origin, so equal right and bottom edges mean the message
    // fills the pane after the resize too.
    EXPECT_EQ(message.right, pane.right);
    EXPECT_EQ(message.bottom, pane.bottom);
    UpdateWindow(shown);
    std::string ops = ui_host::DumpOps(ui_host::WindowOps(shown));
    EXPECT_NE(ops.find("\"Соединение с приложением...\""), std::string::npos) << ops;
    EXPECT_NE(ops.find("\"Устанавливается соединение, пожалуйста, подождите...\""),
              std::string::npos)
        << ops;

    // A reference of the snap-in's own, which outlives the pane. The object must go on working
    // after its window has been destroyed.
    com_ptr<IMessageView> kept = view.Control().try_query<IMessageView>();
    ASSERT_TRUE(kept);
    ASSERT_EQ(kept->SetBodyText(L"Соединение установлено."), S_OK);
    // Paints at once, but only if the changed text marked the window as out of date. The two
    // checks below then look for the new text and for the absence of the old one.
    UpdateWindow(shown);
    ops = ui_host::DumpOps(ui_host::WindowOps(shown));
    EXPECT_NE(ops.find("\"Соединение установлено.\""), std::string::npos) << ops;
    EXPECT_EQ(ops.find("подождите"), std::string::npos) << ops;

    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    EXPECT_TRUE(IsWindowVisible(header)) << "a list shows its header again";
    EXPECT_FALSE(IsWindow(shown));
    EXPECT_EQ(FindWindowExW(list, nullptr, L"MMCMessageView", nullptr), nullptr);
    EXPECT_EQ(kept->SetTitleText(L"после"), S_OK) << "a kept view takes texts without a window";
}

// The menu bar's action menu holds the snap-in's items over the focus and the verbs that can
// run; its view menu holds only the snap-in's items for the view, so here none opens.
TEST_F(ConsoleFrameTest, MenuBarOpensTheActionMenu) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    ASSERT_EQ(view.SelectResultItem(1), S_OK);
    journal.Take();
    HWND bar = FindWindowExW(Frame(), nullptr, L"PlatformConsoleMenuBar", nullptr);
    ASSERT_NE(bar, nullptr);
    // The bar puts each name 12 pixels wider than its text, from 6 pixels in.
    HDC hdc = GetDC(bar);
    // Measures each name with the bar's own device context, so the click points hold for whatever
    // font is used. The 12 added to the text's width is the space the bar gives each name.
    auto width = [&](const wchar_t* text) {
        RECT measure{0, 0, 0, 0};
        DrawTextW(hdc, text, -1, &measure, DT_CALCRECT | DT_SINGLELINE);
        return static_cast<int>(measure.right) + 12;
    };
    const RECT rect = ScreenRect(bar);
    // Ten pixels into the second name: the bar's left edge, 6 of margin, then the whole first
    // name. The next line takes those ten back, adds the width of the second name and goes ten
    // into the third.
    const int action = rect.left + 6 + width(L"Консоль") + 10;
    const int view_menu = action - 10 + width(L"Действие") + 10;
    ReleaseDC(bar, hdc);
    {
        platform::testing::ui::UiScript script;
        std::vector<std::wstring> texts;
        script.WhenPopupMenu([&](platform::testing::ui::MenuDriver& m) {
            for (int i = 0; i < GetMenuItemCount(m.menu()); ++i) texts.push_back(m.Text(i));
            m.Choose(kCommandTask);
        });
        platform::testing::ui::InputDriver().Click(POINT{action, rect.top + 10});
        platform::testing::Pump();
        EXPECT_TRUE(script.done());
        // The row's menu as a right click shows it: the sample's item, a separator and the one
        // verb that can run.
        EXPECT_EQ(texts, (std::vector<std::wstring>{L"Действие", L"", L"Обновить"}));
        EXPECT_EQ(journal.Take(), (Lines{L"component AddMenuItems result 101 allowed 7",
                                         L"component Command 102 result 101"}));
    }
    // Ends up without any expectation, since no menu is to open. The scope node is asked with the
    // view insertion point allowed, but the sample adds nothing there.
    platform::testing::ui::UiScript none;
    platform::testing::ui::InputDriver().Click(POINT{view_menu, rect.top + 10});
    platform::testing::Pump();
    EXPECT_EQ(journal.Take(), (Lines{L"data AddMenuItems scope 1 allowed 15"}));
}

// Dragging the splitter moves it and sizes both panes, never past a pane's least width.
TEST_F(ConsoleFrameTest, SplitterDragSizesThePanes) {
    ConsoleView& view = Open();
    HWND result = view.ResultWindow();
    HWND splitter = Sibling(result, L"PlatformConsoleSplitter");
    HWND scope = Sibling(result, L"SysTreeView32");
    ASSERT_NE(splitter, nullptr);
    struct Case {
        const char* label;
        int by;
        LONG scope_right;
    };
    // Each drag starts where the last one ended: 200 + 50 is 250, then 250 - 100 is 150. The two
    // far drags are stopped by the least width of 40: on the left at 40, on the right at 844 - 4 -
    // 40, which is 800.
    const Case cases[] = {
        {"right", 50, 250},
        {"left", -100, 150},
        {"far left", -1000, 40},
        {"far right", 2000, 844 - 4 - 40},
    };
    for (const Case& c : cases) {
        // Read anew for each case, since the splitter has moved. The grip is two pixels in, the
        // middle of its width of 4.
        const RECT at = ScreenRect(splitter);
        const POINT from{at.left + 2, at.top + 100};
        platform::testing::ui::InputDriver()
            .Move(from)
            .Down(from)
            .Move(POINT{from.x + c.by, from.y})
            .Up(POINT{from.x + c.by, from.y});
        platform::testing::Pump();
        EXPECT_EQ(ScreenRect(scope).right, c.scope_right) << c.label;
        EXPECT_EQ(ScreenRect(splitter).left, c.scope_right) << c.label;
        EXPECT_EQ(ScreenRect(result).left, c.scope_right + 4) << c.label;
        EXPECT_EQ(ScreenRect(result).right, 844) << c.label;
    }
    // The splitter takes the mouse while it is dragged and must have given it back.
    EXPECT_EQ(GetCapture(), nullptr);
}

// A toolbar button drawn in the frame is clicked through the queue; the status bar draws the
// status text.
// Catches the pane separator read as text, a progress taken from a pane that is not "%N", and
// a progress drawn as text or not drawn.
TEST_F(ConsoleFrameTest, StatusTextPanes) {
    using platform::mmc::StatusPanes;
    // The text splits at the first two bars, so a later bar belongs to the third pane, as in "Файл
    // a|b". The middle pane is a progress if it is "%" followed by a number: 250 is cut to 100,
    // while "%", "%4x", "40%" and the five digits of "%12345" stay as text. -1 means that there is
    // no progress.
    struct Case {
        const wchar_t* text;
        StatusPanes panes;
    } const cases[] = {
        {L"Готово", {L"Готово", L"", L"", -1}},
        {L"|", {L"", L"", L"", -1}},
        {L"|%40", {L"", L"", L"", 40}},
        {L"Идет проверка|%0|Файл a|b", {L"Идет проверка", L"", L"Файл a|b", 0}},
        {L"|%100", {L"", L"", L"", 100}},
        {L"|%250", {L"", L"", L"", 100}},
        {L"|%", {L"", L"%", L"", -1}},
        {L"|%4x|", {L"", L"%4x", L"", -1}},
        {L"|40%", {L"", L"40%", L"", -1}},
        {L"|%12345", {L"", L"%12345", L"", -1}},
    };
    for (const Case& c : cases) {
        EXPECT_TRUE(platform::mmc::SplitStatusText(c.text) == c.panes)
            << platform::WideToUtf8(c.text).value_or("");
    }
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    // Goes through the console this time, so that the split, the view's record and the painting
    // are checked together.
    ASSERT_EQ(last_snapin->console_->SetStatusText(const_cast<LPOLESTR>(L"Идет|%40")), S_OK);
    EXPECT_EQ(view.StatusBar().progress, 40);
    HWND status = FindWindowExW(Frame(), nullptr, L"PlatformConsoleStatusBar", nullptr);
    ASSERT_NE(status, nullptr);
    // Marks the whole bar as out of date, so that UpdateWindow paints it in full and the recorded
    // operations cover both panes.
    InvalidateRect(status, nullptr, TRUE);
    UpdateWindow(status);
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(status));
    EXPECT_NE(ops.find("\"Идет\""), std::string::npos) << ops;
    EXPECT_EQ(ops.find("%40"), std::string::npos) << ops;
}

// Sets a status text and reads the bars' drawing, then clicks the toolbar with real mouse input.
// The click has to travel from the toolbar's window to ControlbarNotify with the node that was
// selected.
TEST_F(ConsoleFrameTest, ToolbarAndStatusBarShowTheView) {
    ConsoleView& view = Open();
    ASSERT_EQ(view.Select(Item(kList)), S_OK);
    journal.Take();
    HWND frame = Frame();
    HWND toolbar = FindWindowExW(frame, nullptr, L"PlatformConsoleToolbar", nullptr);
    HWND status = FindWindowExW(frame, nullptr, L"PlatformConsoleStatusBar", nullptr);
    ASSERT_NE(toolbar, nullptr);
    ASSERT_EQ(last_snapin->console_->SetStatusText(const_cast<LPOLESTR>(L"Три строки")), S_OK);
    UpdateWindow(status);
    const std::string ops = ui_host::DumpOps(ui_host::WindowOps(status));
    EXPECT_NE(ops.find("\"Три строки\""), std::string::npos) << ops;
    UpdateWindow(toolbar);
    const std::string bar = ui_host::DumpOps(ui_host::WindowOps(toolbar));
    EXPECT_NE(bar.find("frame"), std::string::npos);
    // The shown button draws its image, centred in it and pushed in (it is pressed); the
    // hidden one draws none.
    EXPECT_NE(bar.find("blit [6,6,22,22] from [0,0,16,16]"), std::string::npos) << bar;
    // Looks for a second blit after the first; finding none means that one image was drawn, so the
    // hidden button left no trace.
    EXPECT_EQ(bar.find("blit ", bar.find("blit ") + 1), std::string::npos) << bar;
    const RECT rect = ScreenRect(toolbar);
    // Thirteen pixels in and twelve down falls inside the first button, whose image is drawn from
    // 6 to 22 in both directions.
    platform::testing::ui::InputDriver().Click(POINT{rect.left + 2 + 11, rect.top + 12});
    platform::testing::Pump();
    EXPECT_EQ(journal.Take(), (Lines{L"controlbar BTN_CLICK scope 1 201"}));
}

// The help topic goes to this process's main frame, which opens it in the help viewer; a
// viewer that does not open it, or no frame, is a failure the caller can fall back from.
TEST_F(ConsoleFrameTest, PropertyHelpGoesThroughTheFrame) {
    Open();
    wchar_t topic[] = L"sample.chm::/page.htm";
    {
        platform::testing::ui::UiScript script;
        // The answers are used in the order given: the first call finds a viewer that opens the
        // topic, the second one that does not.
        script.Answer(platform::ui_host::QuestionKind::kHelp, {IDOK, L""})
            .Answer(platform::ui_host::QuestionKind::kHelp, {IDCANCEL, L""});
        EXPECT_EQ(MMCPropertyHelp(topic), S_OK);
        EXPECT_EQ(MMCPropertyHelp(topic), E_FAIL);
        EXPECT_EQ(script.asked(), (std::vector<std::wstring>{L"help:  | sample.chm::/page.htm",
                                                             L"help:  | sample.chm::/page.htm"}));
        EXPECT_EQ(MMCPropertyHelp(nullptr), E_INVALIDARG);
        // The frame answers the message itself with an HRESULT.
        EXPECT_EQ(SendMessageW(Frame(), 0x876, 0, 0), E_INVALIDARG);
    }
    // With the host gone there is no main frame to send the topic to, which gives a different
    // error from a viewer that refuses.
    host_->Close();
    host_.reset();
    EXPECT_EQ(MMCPropertyHelp(topic), E_UNEXPECTED);
}

}  // namespace

namespace {

// A component that gives one page from the snap-in's page template and keeps the page's
// notify handle; it hears MMCN_PROPERTY_CHANGE with the thread it came on.
class PageOwner final : public platform::RefCounted<IComponent, IExtendPropertySheet2> {
public:
    HRESULT Initialize(LPCONSOLE) noexcept override { return S_OK; }
    // Notes the thread along with the values, because the point is not just that a change arrives
    // but that it arrives on the thread of the user interface, whichever thread sent it.
    HRESULT Notify(LPDATAOBJECT, MMC_NOTIFY_TYPE event, LPARAM arg,
                   LPARAM param) noexcept override {
        if (event == MMCN_PROPERTY_CHANGE) {
            changes.push_back(std::to_wstring(arg) + L" " + std::to_wstring(param));
            threads.push_back(GetCurrentThreadId());
        }
        return S_OK;
    }
    HRESULT Destroy(MMC_COOKIE) noexcept override { return S_OK; }
    // No data object is needed: the tests create their sheets with a null one.
    HRESULT QueryDataObject(MMC_COOKIE, DATA_OBJECT_TYPES, LPDATAOBJECT*) noexcept override {
        return E_NOTIMPL;
    }
    HRESULT GetResultViewType(MMC_COOKIE, LPOLESTR*, long*) noexcept override { return S_FALSE; }
    HRESULT GetDisplayInfo(RESULTDATAITEM*) noexcept override { return S_OK; }
    HRESULT CompareObjects(LPDATAOBJECT, LPDATAOBJECT) noexcept override { return S_FALSE; }

    // Called once for each sheet that takes its pages from here. It keeps the notify handle, so
    // after several sheets the field holds the last one's. The snap-in's side must give the handle
    // back with MMCFreeNotifyHandle; here that is left to the tests, one of which leaves it out on
    // purpose.
    HRESULT CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR notify,
                                LPDATAOBJECT) noexcept override {
        handle = notify;
        PROPSHEETPAGEW psp{};
        psp.dwSize = sizeof psp;
        psp.dwFlags = page_flags;
        // Uses the dialog that CSamplePage also uses; the contents do not matter, since
        // PageProcedure handles no control.
        psp.pszTemplate = MAKEINTRESOURCEW(kPageTemplate);
        psp.pfnDlgProc = &PageProcedure;
        HPROPSHEETPAGE page = CreatePropertySheetPageW(&psp);
        if (page == nullptr) return E_FAIL;
        return callback->AddPage(page);
    }
    HRESULT QueryPagesFor(LPDATAOBJECT) noexcept override { return S_OK; }
    HRESULT GetWatermarks(LPDATAOBJECT, HBITMAP* watermark_out, HBITMAP* header_out, HPALETTE*,
                          BOOL* stretch) noexcept override {
        // Counts before anything else, so even a call answered with S_FALSE shows that the
        // provider asked.
        ++watermarks_asked;
        if (watermark == nullptr && header == nullptr) return S_FALSE;
        *watermark_out = watermark;
        *header_out = header;
        *stretch = FALSE;
        return S_OK;
    }

    static constexpr int kPageTemplate = 350;
    static INT_PTR PageProcedure(HWND, UINT message, WPARAM, LPARAM) {
        // TRUE for WM_INITDIALOG leaves the choice of the first focus to the dialog manager; the
        // other messages get the default treatment.
        return message == WM_INITDIALOG ? TRUE : FALSE;
    }

    LONG_PTR handle = 0;
    DWORD page_flags = 0;
    // Plain handles that the test creates and deletes. While both are null, GetWatermarks reports
    // that there are no pictures.
    HBITMAP watermark = nullptr;
    HBITMAP header = nullptr;
    int watermarks_asked = 0;
    std::vector<std::wstring> changes;
    std::vector<DWORD> threads;
};

// A top-level sheet window (any visible one owned by the frame).
int CountSheets(HWND frame) {
    int count = 0;
    for (HWND at = FindWindowExW(nullptr, nullptr, nullptr, nullptr); at != nullptr;
         at = FindWindowExW(nullptr, at, nullptr, nullptr)) {
        if (GetWindow(at, GW_OWNER) == frame && IsWindowVisible(at)) ++count;
    }
    return count;
}

// Asking twice for one item's sheet brings the first to the front instead of a second; a
// change on its page from another thread reaches the node on the UI thread.
TEST_F(ConsoleFrameTest, PropertySheetsThroughTheProvider) {
    Open();
    com_ptr<IPropertySheetProvider> provider;
    ASSERT_EQ(
        last_snapin->console_->QueryInterface(IID_IPropertySheetProvider, provider.put_void()),
        S_OK);
    auto owner = platform::MakeRefCounted<PageOwner>();
    HWND frame = Frame();
    // The sequence a snap-in has to keep: look for a sheet already open, and only if there is none
    // create it, add the pages and show it. S_FALSE here means that the existing sheet came to the
    // front, S_OK that a new one was made.
    const auto open = [&](MMC_COOKIE cookie) {
        if (provider->FindPropertySheet(cookie, nullptr, nullptr) == S_OK) return S_FALSE;
        RETURN_IF_FAILED(
            provider->CreatePropertySheet(L"Свойства", TRUE, cookie, nullptr, MMC_PSO_NOAPPLYNOW));
        RETURN_IF_FAILED(
            provider->AddPrimaryPages(static_cast<IComponent*>(owner.get()), TRUE, nullptr, TRUE));
        return provider->Show(reinterpret_cast<LONG_PTR>(frame), 0);
    };
    EXPECT_EQ(provider->FindPropertySheet(7, nullptr, nullptr), S_FALSE);
    EXPECT_EQ(open(7), S_OK);
    // Two different cookies give two sheets side by side; a repeated one leaves the count as it
    // is.
    EXPECT_EQ(CountSheets(frame), 1);
    EXPECT_EQ(open(8), S_OK);
    EXPECT_EQ(CountSheets(frame), 2);
    EXPECT_EQ(open(7), S_FALSE);
    EXPECT_EQ(CountSheets(frame), 2);
    HWND front = GetActiveWindow();
    // A sheet is active, not the frame, and the next line shows that it belongs to the frame.
    EXPECT_NE(front, frame);
    EXPECT_EQ(GetWindow(front, GW_OWNER), frame);

    // Built out of order or twice.
    EXPECT_EQ(provider->Show(reinterpret_cast<LONG_PTR>(frame), 0), E_UNEXPECTED);
    EXPECT_EQ(provider->AddPrimaryPages(nullptr, FALSE, nullptr, FALSE), E_UNEXPECTED);
    // This sheet is created but not shown, so the provider is still busy with it and a second
    // CreatePropertySheet is refused.
    ASSERT_EQ(provider->CreatePropertySheet(L"x", TRUE, 9, nullptr, 0), S_OK);
    EXPECT_EQ(provider->CreatePropertySheet(L"x", TRUE, 9, nullptr, 0), E_UNEXPECTED);
    com_ptr<IPropertySheetCallback> callback = provider.try_query<IPropertySheetCallback>();
    ASSERT_TRUE(callback);
    EXPECT_EQ(callback->AddPage(nullptr), E_INVALIDARG);

    // Notifications from other threads arrive on this one, in order, after a free too.
    const LONG_PTR handle = owner->handle;
    // The handle belongs to the sheet for cookie 8, the last that was built; the second request
    // for 7 made no pages.
    ASSERT_NE(handle, 0);
    // The notify functions may be called from any thread. Freeing the handle ends its use at once,
    // so 43 and the second free are refused, yet the two changes sent earlier remain on their way.
    std::thread page([handle] {
        EXPECT_EQ(MMCPropertyChangeNotify(handle, 41), S_OK);
        EXPECT_EQ(MMCPropertyChangeNotify(handle, 42), S_OK);
        EXPECT_EQ(MMCFreeNotifyHandle(handle), S_OK);
        EXPECT_EQ(MMCPropertyChangeNotify(handle, 43), E_INVALIDARG);
        EXPECT_EQ(MMCFreeNotifyHandle(handle), E_INVALIDARG);
    });
    page.join();
    // The other thread has finished, but nothing was delivered behind the back of this one. The
    // changes wait until this thread handles its messages.
    EXPECT_TRUE(owner->changes.empty());
    platform::testing::Pump();
    EXPECT_EQ(owner->changes, (std::vector<std::wstring>{L"1 41", L"1 42"}));
    // Both arrived on the thread that pumped and not on the one that sent them.
    EXPECT_EQ(owner->threads, (std::vector<DWORD>{GetCurrentThreadId(), GetCurrentThreadId()}));
    EXPECT_EQ(MMCPropertyChangeNotify(0, 1), E_INVALIDARG);
    host_->Close();
    // Closing the host takes the open sheets with it. The frame's handle was read before and
    // serves just for the comparison.
    EXPECT_EQ(CountSheets(frame), 0);
    // The test's reference keeps the provider alive after the host has closed, so it has to refuse
    // calls instead of reaching for the host.
    EXPECT_EQ(provider->FindPropertySheet(7, nullptr, nullptr), E_UNEXPECTED);
}

// A message box over a console sheet (its page the owner) is owned by the sheet and stays above
// it: a click on the disabled sheet brings the box forward, and the box still takes its keys.
TEST_F(ConsoleFrameTest, MessageBoxOverASheetStaysReachable) {
    Open();
    com_ptr<IPropertySheetProvider> provider;
    ASSERT_EQ(
        last_snapin->console_->QueryInterface(IID_IPropertySheetProvider, provider.put_void()),
        S_OK);
    auto owner = platform::MakeRefCounted<PageOwner>();
    HWND frame = Frame();
    ASSERT_EQ(provider->CreatePropertySheet(L"Свойства", TRUE, 7, nullptr, 0), S_OK);
    ASSERT_EQ(provider->AddPrimaryPages(static_cast<IComponent*>(owner.get()), TRUE, nullptr, TRUE),
              S_OK);
    ASSERT_EQ(provider->Show(reinterpret_cast<LONG_PTR>(frame), 0), S_OK);
    const HWND sheet = GetActiveWindow();
    ASSERT_EQ(GetWindow(sheet, GW_OWNER), frame);
    const HWND page = PropSheet_GetCurrentPageHwnd(sheet);
    // The page and not the sheet is passed as the message box's owner below. The system takes the
    // top-level window that holds it, which is why the box turns out to be owned by the sheet.
    ASSERT_NE(page, nullptr);
    // Goes down the stacking order from the first window; meeting the second one on the way means
    // that the first is above it.
    const auto above = [](HWND upper, HWND lower) {
        for (HWND at = GetWindow(upper, GW_HWNDNEXT); at != nullptr;
             at = GetWindow(at, GW_HWNDNEXT)) {
            if (at == lower) return true;
        }
        return false;
    };
    int step = 0;
    DWORD time = 900'000;
    // MessageBoxW does not return until the box is closed, so the checks run from inside its
    // message loop. The hook can be called many times, also before the box exists, so it leaves
    // when there is no box and takes each step once.
    platform::ui_host::SetIdleHook([&] {
        const HWND box = FindWindowW(L"#32770", L"Внимание");
        if (box == nullptr) return;
        if (step == 0) {
            ++step;
            EXPECT_EQ(GetWindow(box, GW_OWNER), sheet);
            EXPECT_FALSE(IsWindowEnabled(sheet));
            EXPECT_TRUE(above(box, sheet));
            // A click on the sheet's corner, away from the box.
            RECT rect{};
            GetWindowRect(sheet, &rect);
            // Takes the activation away from the box first; otherwise the box would be active all
            // along and the click would prove nothing.
            SetActiveWindow(frame);
            platform::testing::ui::InputDriver(GetCurrentThreadId(), time += 1'000)
                .Click(POINT{rect.left + 3, rect.bottom - 3});
        } else if (step == 1) {
            ++step;
            EXPECT_EQ(GetActiveWindow(), box) << "the click brought the box forward";
            EXPECT_TRUE(above(box, sheet)) << "the sheet was not raised over it";
            // Return presses the box's only button, which ends the loop and lets MessageBoxW give
            // IDOK.
            platform::testing::ui::InputDriver(GetCurrentThreadId(), time += 1'000)
                .Press(VK_RETURN, L'\r');
        }
    });
    EXPECT_EQ(MessageBoxW(page, L"Сохранить изменения?", L"Внимание", MB_OK), IDOK);
    // The hook refers to local variables of this test, so it has to be removed before they go.
    platform::ui_host::SetIdleHook(nullptr);
    // Both steps ran. Without this the checks inside the hook could have been skipped unnoticed.
    EXPECT_EQ(step, 2);
    EXPECT_TRUE(IsWindowEnabled(sheet));
    host_->Close();
}

// At close the notify handles the snap-in never freed and the changes the frame never delivered
// let go of the snap-in's object; later calls on those handles are refused.
TEST_F(ConsoleFrameTest, CloseFreesHandlesAndChangesLeftBehind) {
    Open();
    com_ptr<IPropertySheetProvider> provider;
    ASSERT_EQ(
        last_snapin->console_->QueryInterface(IID_IPropertySheetProvider, provider.put_void()),
        S_OK);
    auto owner = platform::MakeRefCounted<PageOwner>();
    // Reads the count by adding a reference and taking it back, since Release returns what is
    // left. The first reading, with nothing but the test holding the object, is the value to
    // return to.
    const auto references = [&] {
        owner->AddRef();
        return owner->Release();
    };
    const ULONG alone = references();
    HWND frame = Frame();
    ASSERT_EQ(provider->CreatePropertySheet(L"Свойства", TRUE, 7, nullptr, 0), S_OK);
    ASSERT_EQ(provider->AddPrimaryPages(static_cast<IComponent*>(owner.get()), TRUE, nullptr, TRUE),
              S_OK);
    ASSERT_EQ(provider->Show(reinterpret_cast<LONG_PTR>(frame), 0), S_OK);
    const LONG_PTR handle = owner->handle;
    ASSERT_NE(handle, 0);
    // Two changes are sent and the queue is not pumped, so they are still undelivered when the
    // host closes. The handle is not freed either, so both kinds of leftover hold the object.
    ASSERT_EQ(MMCPropertyChangeNotify(handle, 5), S_OK);
    ASSERT_EQ(MMCPropertyChangeNotify(handle, 6), S_OK);
    EXPECT_GT(references(), alone);
    host_->Close();
    // Gives a late delivery the chance to happen, so that the empty list below means the changes
    // were dropped and not just delayed.
    platform::testing::Pump();
    EXPECT_TRUE(owner->changes.empty());
    // Back to the first count: neither the handle nor the waiting changes keep a reference.
    EXPECT_EQ(references(), alone);
    EXPECT_EQ(MMCPropertyChangeNotify(handle, 7), E_INVALIDARG);
    EXPECT_EQ(MMCFreeNotifyHandle(handle), E_INVALIDARG);
}

// A new-style wizard opened through the provider shows the snap-in's pictures: the header's over
// a page with a header, the watermark beside one without; other sheets do not ask for them.
TEST_F(ConsoleFrameTest, WizardsShowTheSnapInsPictures) {
    Open();
    com_ptr<IPropertySheetProvider> provider;
    ASSERT_EQ(
        last_snapin->console_->QueryInterface(IID_IPropertySheetProvider, provider.put_void()),
        S_OK);
    auto owner = platform::MakeRefCounted<PageOwner>();
    // The two pictures differ in size, so the source rectangle in the drawing operations, 49 x 49
    // or 164 x 314, tells which one was drawn.
    owner->header = CreateBitmap(49, 49, 1, 32, nullptr);
    owner->watermark = CreateBitmap(164, 314, 1, 32, nullptr);
    ASSERT_NE(owner->header, nullptr);
    ASSERT_NE(owner->watermark, nullptr);
    struct Case {
        const char* label;
        DWORD page_flags;
        const char* drawn;
        const char* not_drawn;
    };
    // PSP_HIDEHEADER turns the page into an exterior one. Each case also checks that the other
    // picture is absent.
    const Case cases[] = {
        {"interior page", 0, "from [0,0,49,49]", "from [0,0,164,314]"},
        {"exterior page", PSP_HIDEHEADER, "from [0,0,164,314]", "from [0,0,49,49]"},
    };
    for (const Case& c : cases) {
        owner->page_flags = c.page_flags;
        std::string ops;
        platform::testing::ui::UiScript script;
        // Set before Show, which returns only when the wizard has closed. The drawing is read
        // while the wizard is open, and cancelling it lets Show return.
        script.WhenSheet([&](platform::testing::ui::SheetDriver& d) {
            UpdateWindow(d.sheet());
            ops = ui_host::DumpOps(ui_host::WindowOps(d.sheet()));
            d.Cancel();
        });
        ASSERT_EQ(
            provider->CreatePropertySheet(L"Мастер", FALSE, 0, nullptr, MMC_PSO_NEWWIZARDTYPE),
            S_OK);
        ASSERT_EQ(
            provider->AddPrimaryPages(static_cast<IComponent*>(owner.get()), FALSE, nullptr, FALSE),
            S_OK);
        EXPECT_EQ(provider->Show(reinterpret_cast<LONG_PTR>(Frame()), 0), S_OK);
        EXPECT_TRUE(script.done()) << c.label;
        EXPECT_NE(ops.find(c.drawn), std::string::npos) << c.label << "\n" << ops;
        EXPECT_EQ(ops.find(c.not_drawn), std::string::npos) << c.label << "\n" << ops;
    }
    // One question for each of the two wizards. The ordinary sheet created afterwards must leave
    // the count at 2.
    EXPECT_EQ(owner->watermarks_asked, 2);
    ASSERT_EQ(provider->CreatePropertySheet(L"Свойства", TRUE, 5, nullptr, 0), S_OK);
    ASSERT_EQ(
        provider->AddPrimaryPages(static_cast<IComponent*>(owner.get()), FALSE, nullptr, FALSE),
        S_OK);
    EXPECT_EQ(owner->watermarks_asked, 2);
    // The provider did not take the bitmaps over, so the test that made them deletes them.
    DeleteObject(owner->header);
    DeleteObject(owner->watermark);
}

}  // namespace

// The console's window classes exist once per process from the load on, whether or not a host
// was made: registering one again fails, and a plain MDI client of the process's class keeps
// its active child as WM_MDIACTIVATE names it.
TEST(ConsoleClasses, RegisteredOnceFromTheLoadOn) {
    // No host is made in this test, so finding the classes shows that they come with the module
    // and not with the first console.
    for (const wchar_t* name : {platform::mmc::kMdiClientClass, platform::mmc::kViewWindowClass,
                                platform::mmc::kMainFrameClass}) {
        WNDCLASSEXW found{};
        found.cbSize = sizeof found;
        EXPECT_TRUE(GetClassInfoExW(nullptr, name, &found)) << platform::WideToUtf8(name).value();
        WNDCLASSEXW again{};
        again.cbSize = sizeof again;
        again.lpfnWndProc = &DefWindowProcW;
        again.lpszClassName = name;
        // Registration must fail because the name is taken. The error is read directly afterwards,
        // before another call can change it.
        EXPECT_EQ(RegisterClassExW(&again), 0);
        EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    }

    // The view window class serves here as an ordinary window, both as the parent and for the
    // children below; no console stands behind any of them.
    const HWND frame = CreateWindowExW(0, platform::mmc::kViewWindowClass, L"", WS_POPUP, 0, 0, 200,
                                       200, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(frame, nullptr);
    const HWND client = CreateWindowExW(0, platform::mmc::kMdiClientClass, L"", WS_CHILD, 0, 0, 200,
                                        200, frame, nullptr, nullptr, nullptr);
    ASSERT_NE(client, nullptr);
    const auto active = [client](BOOL* maximized = nullptr) {
        return reinterpret_cast<HWND>(
            SendMessageW(client, WM_MDIGETACTIVE, 0, reinterpret_cast<LPARAM>(maximized)));
    };
    EXPECT_EQ(active(), nullptr);
    const HWND first = CreateWindowExW(0, platform::mmc::kViewWindowClass, L"", WS_CHILD, 0, 0, 50,
                                       50, client, nullptr, nullptr, nullptr);
    const HWND second = CreateWindowExW(0, platform::mmc::kViewWindowClass, L"", WS_CHILD, 0, 0, 50,
                                        50, client, nullptr, nullptr, nullptr);
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(first), 0);
    // Set to TRUE beforehand, so that FALSE afterwards can only have been written by the client.
    BOOL maximized = TRUE;
    EXPECT_EQ(active(&maximized), first);
    EXPECT_FALSE(maximized);
    // A window that is not a child of the client is not made active.
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(frame), 0);
    EXPECT_EQ(active(), first);
    SendMessageW(client, WM_MDIACTIVATE, reinterpret_cast<WPARAM>(second), 0);
    EXPECT_EQ(active(), second);
    DestroyWindow(second);
    // The client forgets a destroyed child and does not pass the activation on to the first one,
    // which is still there.
    EXPECT_EQ(active(), nullptr) << "a destroyed child is no longer active";
    // Destroying the parent takes the client and the remaining child with it.
    DestroyWindow(frame);
}
