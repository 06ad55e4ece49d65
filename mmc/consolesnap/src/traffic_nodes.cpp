// The mail and web traffic protection nodes.
#include "traffic_nodes.h"

#include "error_page.h"
#include "export_sheets.h"
#include "import_sheets.h"
#include "oas_node.h"

#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "localizer/general_localizer.h"

#include "user/window.h"

#include <atomic>
#include <cstring>

namespace Orvex {

namespace {

// Implements the two console nodes over a shared template base. Task information is turned into
// strings kept in the node, which the column callback and the show handler then hand out as raw
// pointers. For the result pane the base names the console's message view, and once the control
// exists it receives the icon, title and body; hiding the node releases that control. Export and
// import run as modal sheets on the node's connection, so the connection has to be set before
// those commands are used.
constexpr wchar_t kMessageViewName[] = L"{80F94176-FCCC-11D2-B991-00C04F8ECD78}";
constexpr long kExportCommand = 32837;
constexpr long kImportCommand = 32839;
constexpr UINT kLoadFailedText = 165;

// {7C514E09-0778-423D-A235-9A186721564C}
constexpr GUID kMailNodeType = {
    0x7C514E09, 0x0778, 0x423D, {0xA2, 0x35, 0x9A, 0x18, 0x67, 0x21, 0x56, 0x4C}};
// {442D677A-78CE-401e-B384-F1B54CBADC7F}
constexpr GUID kWebNodeType = {
    0x442D677A, 0x78CE, 0x401E, {0xB3, 0x84, 0xF1, 0xB5, 0x4C, 0xBA, 0xDC, 0x7F}};

// Picks the task states for which the time column stays blank. State 5 gives an empty time, for
// example, while state 1 shows the start time.
bool WithoutStartTime(LONG state) {
    return state == 0 || state == 2 || state == 5 || state == 12 || state == 13;
}

// Atomic, so the flag can be set and read from different threads without a lock; it starts off.
std::atomic<bool> g_trafficNodesShown{false};

}  // namespace

bool detail::TrafficNodesShown() noexcept { return g_trafficNodesShown.load(); }
void detail::ShowTrafficNodes(bool shown) noexcept { g_trafficNodesShown.store(shown); }

template <class T>
CTrafficNodeBase<T>::CTrafficNodeBase(UINT nameText, UINT bodyText, int image)
    : m_nameText(nameText), m_bodyText(bodyText) {
    // The same picture serves the closed and the open state, and zero children tells the console
    // that there is nothing to expand.
    this->m_scopeDataItem.nImage = image;
    this->m_scopeDataItem.nOpenImage = image;
    this->m_scopeDataItem.cChildren = 0;
    // An empty resource string leaves the display name as the base class set it.
    if (std::wstring name = LoadText(nameText); !name.empty()) this->m_bstrDisplayName = name;
}

template <class T>
void CTrafficNodeBase<T>::SetTaskInfo(const TaskInfo& info) {
    // A task without a name keeps the name shown so far, normally the one loaded in the
    // constructor.
    if (!info.PersistentInfo.Name.empty()) this->m_bstrDisplayName = info.PersistentInfo.Name;
    const LONG state = info.RuntimeInfo.CurrentState;
    // Without the text provider the previous state text remains, even though the time below is
    // still recomputed from the new state.
    if (const auto texts = detail::TaskTexts(); texts) m_stateText = texts->TaskStateText(state);
    // The time is replaced on every update, so a task moving into one of the blank states loses
    // its old start time.
    m_timeText = WithoutStartTime(state) ? std::wstring()
                                         : FormatDateTime(info.RuntimeInfo.StartTime, false);
    m_thirdText.clear();
}

template <class T>
HRESULT CTrafficNodeBase<T>::GetResultViewType(LPOLESTR* viewType, long* options) {
    if (viewType == nullptr || options == nullptr) return E_INVALIDARG;
    // sizeof an array counts the terminating null too: 38 characters and the null are 39 units, or
    // 78 bytes with two-byte wchar_t. The copy therefore needs no separate terminator.
    const std::size_t bytes = sizeof kMessageViewName;
    // The console frees the returned string with CoTaskMemFree, so it has to come from the COM
    // allocator; a pointer to the constant itself would not do.
    auto* copy = static_cast<LPOLESTR>(CoTaskMemAlloc(bytes));
    if (copy == nullptr) return E_OUTOFMEMORY;
    std::memcpy(copy, kMessageViewName, bytes);
    *viewType = copy;
    *options = MMC_VIEW_OPTIONS_NOLISTVIEWS | MMC_VIEW_OPTIONS_CREATENEW;
    return S_OK;
}

template <class T>
HRESULT CTrafficNodeBase<T>::Command(long id, CSnapInObjectRootBase*, DATA_OBJECT_TYPES) {
    // The export and import wizards of the traffic settings.
    if (id == kExportCommand) {
        // The sheet lives on the stack, which works because DoModal returns only after it is
        // closed. The pages must be added before that call.
        TrafficMonitorExportPropertySheet sheet(m_connection);
        sheet.AddPages();
        sheet.DoModal(GetActiveWindow());
    } else if (id == kImportCommand) {
        TrafficMonitorImportPropertySheet sheet(m_connection);
        sheet.AddPages();
        sheet.DoModal(GetActiveWindow());
    }
    // Unknown commands and cancelled sheets also report success, since the sheet's result is not
    // looked at.
    return S_OK;
}

template <class T>
LPOLESTR CTrafficNodeBase<T>::GetColumnText(int column) {
    // The pointers refer to the node's own strings, so they hold only until the next SetTaskInfo
    // changes them. Column 0 and any unexpected number give the display name.
    switch (column) {
        case 1:
            return m_stateText.data();
        case 2:
            return m_timeText.data();
        case 3:
            return m_thirdText.data();
        default:
            return this->m_bstrDisplayName.data();
    }
}

template <class T>
HRESULT CTrafficNodeBase<T>::OnInitOcx(IUnknown* control) {
    if (control == nullptr) return E_INVALIDARG;
    // The control is kept before it is checked, so Control() returns it even when it turns out not
    // to be a message view. OnShow with zero drops it.
    m_control = platform::com_ptr<IUnknown>(control);
    platform::com_ptr<IMessageView> view = m_control.template try_query<IMessageView>();
    if (!view) return E_FAIL;
    view->SetIcon(Icon_Information);
    // Title and body are loaded from resources each time a control arrives, as a new view starts
    // without them.
    view->SetTitleText(LoadText(m_nameText).c_str());
    view->SetBodyText(LoadText(m_bodyText).c_str());
    return S_OK;
}

// The mail node.

const GUID* CMailTrafficNode::m_NODETYPE = &kMailNodeType;
const OLECHAR* CMailTrafficNode::m_SZNODETYPE = L"442D677A-78CE-401e-B384-F1B54CBADC7F";
const OLECHAR* CMailTrafficNode::m_SZDISPLAY_NAME = L"MM";
const CLSID* CMailTrafficNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CMailTrafficNode::CMailTrafficNode() : CTrafficNodeBase(750, 751, 21) {}

HRESULT CMailTrafficNode::CreatePropertyPages(LPPROPERTYSHEETCALLBACK callback, LONG_PTR, IUnknown*,
                                              DATA_OBJECT_TYPES) {
    if (callback == nullptr) return E_POINTER;
    // Builds the resource text followed by the system's message in brackets, always for E_FAIL
    // because no real operation was tried here.
    const std::wstring text =
        LoadText(kLoadFailedText) + L" (" + GetErrorMessage(E_FAIL, nullptr, std::wstring()) + L")";
    // The page is on the heap because it has to outlive this call: the property sheet shows it
    // after the function has returned.
    auto* page = new CErrorPage(m_connection, text.c_str());
    const HPROPSHEETPAGE handle = page->Create();
    // With no handle, no sheet will ever take the page over, so it is deleted here.
    if (handle == nullptr) {
        delete page;
        return E_FAIL;
    }
    return callback->AddPage(handle);
}

HRESULT CMailTrafficNode::OnShow(IConsole* console, LPARAM show) {
    // Zero means that the node is being deselected. The view's control goes away with it, so the
    // reference must not be held longer.
    if (show == 0) {
        m_control.reset();
        return S_OK;
    }
    if (console == nullptr) return S_OK;
    // The status bar text needs IConsole2; a console without that interface is passed over and the
    // call still succeeds.
    if (platform::com_ptr<IConsole2> console2 =
            platform::com_ptr<IConsole>(console).try_query<IConsole2>();
        console2) {
        console2->SetStatusText(m_stateText.data());
    }
    return S_OK;
}

// The web node.

const GUID* CWebTrafficNode::m_NODETYPE = &kWebNodeType;
const OLECHAR* CWebTrafficNode::m_SZNODETYPE = L"442D677A-78CE-401e-B384-F1B54CBADC7F";
const OLECHAR* CWebTrafficNode::m_SZDISPLAY_NAME = L"WM";
const CLSID* CWebTrafficNode::m_SNAPIN_CLASSID = &CLSID_OrvexSnapIn;

CWebTrafficNode::CWebTrafficNode() : CTrafficNodeBase(692, 693, 20) {}

HRESULT CWebTrafficNode::OnShow(IConsole* console, LPARAM show) {
    if (show == 0) {
        m_control.reset();
        return S_OK;
    }
    if (console == nullptr) return S_OK;
    // The description bar belongs to the result pane, hence IResultData here where the mail node
    // asks for IConsole2.
    if (platform::com_ptr<IResultData> result =
            platform::com_ptr<IConsole>(console).try_query<IResultData>();
        result) {
        result->SetDescBarText(m_stateText.data());
    }
    return S_OK;
}

// The template's members are defined in this source file, so both instantiations are made
// explicitly here for other sources to link against. A further node type built on the base would
// need its own line.
template class CTrafficNodeBase<CMailTrafficNode>;
template class CTrafficNodeBase<CWebTrafficNode>;

}  // namespace Orvex
