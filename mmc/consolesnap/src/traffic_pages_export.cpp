// The mail and web traffic nodes and pages for the browser tests of the program a person runs
// (which reach the module only by name).
#include "rtp_node.h"
#include "traffic_nodes.h"
#include "traffic_pages.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "connector/connector_registry.h"
#include "consolesnap/module.h"
#include "consolesnap_testing/traffic_pages.h"
#include "datastruct/record_io.h"
#include "settings/record_xml.h"
#include "settings/traffic_settings_ser.h"

#include "com/owners.h"
#include "controls/property_sheet.h"

#include <string>

namespace {

// Two exported C functions give outside callers the traffic nodes and the traffic settings pages.
// One sets whether the nodes are shown and then inserts them. The other reads the task's settings
// through the connection's cache, runs the mail or web page alone in a modal sheet and, after OK,
// hands the edited record back as XML. Both keep C++ exceptions from crossing the C boundary.
constexpr UINT kMailNameText = 750;
constexpr UINT kWebNameText = 692;
constexpr int kWebTrafficType = 0x1004;
constexpr int kMailTrafficType = 0x1005;

// The service's settings of the task of the type, asked for again through the wait dialog over
// owner; the defaults when the service has no such task or its settings do not read.
template <class Record>
Record ServiceRecord(const Orvex::ConnectionHolder& connection, int type, HWND owner) {
    // Each early return hands back this default record, so the caller cannot tell defaults from
    // settings that were read.
    Record record;
    Orvex::CBLConnectorImpl* impl = connection ? connection->GetImpl() : nullptr;
    Orvex::TaskListEntry entry;
    if (impl == nullptr || !impl->GetTaskListCache().FindTaskByType(type, entry)) return record;
    const GUID id = entry.Info.PersistentInfo.PersistentTaskId;
    // The cache entry goes back to Requested before the wait, so settings loaded earlier cannot
    // pass for the new reply. If the wait ends without one, the state check below yields the
    // defaults.
    impl->GetTaskListCache().SetTaskSettings(id, GUID_NULL, Orvex::Requested, S_OK, nullptr);
    {
        Orvex::CWaitDlg wait(connection.Connector().get(), 0, type, id, 0, std::wstring());
        // The dialog's result is not used; the state of the cache entry decides whether a reply
        // came.
        wait.DoModal(owner);
    }
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    if (impl->GetTaskListCache().GetTaskSettings(id, GUID_NULL, &hr, blob.get()) != Orvex::Loaded) {
        return record;
    }
    static_cast<void>(Orvex::detail::RecordFromBytes(
        *blob.get(), record, [](Record& out, const basalt::Serialization::IContainer& container) {
            Orvex::Settings::ReadRecord(out, container, Orvex::Settings::SettingsForm::kService);
        }));
    return record;
}

// Runs the page alone in a modal sheet owned by owner (null: the active window); true after OK.
bool RunSheet(Orvex::CSmartPropertyPage& page, HWND owner, const std::wstring& caption) {
    // The page is a local object of the caller, which still reads its values after the sheet
    // closes, so it must not delete itself with its window.
    page.SetAutoDelete(false);
    HPROPSHEETPAGE handle = page.Create();
    if (handle == nullptr) return false;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = owner != nullptr ? owner : GetActiveWindow();
    header.pszCaption = caption.c_str();
    header.nPages = 1;
    // With dwFlags zero, phpage is read as an array of page handles, here an array of one.
    header.phpage = &handle;
    // PropertySheetW gives a positive value for saved changes, 0 for Cancel and -1 for an error,
    // so an error counts as not confirmed.
    return PropertySheetW(&header) > 0;
}

// On success the caller owns the BSTR and frees it with SysFreeString. Empty XML gives E_FAIL and
// leaves the record as it was.
HRESULT Answer(const std::wstring& xml, BSTR* record) {
    if (xml.empty()) return E_FAIL;
    *record = SysAllocStringLen(xml.data(), static_cast<UINT>(xml.size()));
    return *record != nullptr ? S_OK : E_OUTOFMEMORY;
}

}  // namespace

extern "C" __attribute__((visibility("default"))) void ConsoleSnapShowTrafficNodes(
    BOOL shown) noexcept {
    Orvex::detail::ShowTrafficNodes(shown != FALSE);
    try {
        Orvex::CRTPNode::InsertTrafficNodesInEveryGroup();
    } catch (...) {
    }
}

// Returns S_OK with the record, S_FALSE with a null record when the sheet was not confirmed, and a
// failure code otherwise.
extern "C" __attribute__((visibility("default"))) HRESULT ConsoleSnapRunTrafficPage(
    BOOL mail, HWND owner, BSTR* record) noexcept {
    if (record == nullptr) return E_POINTER;
    *record = nullptr;
    try {
        const Orvex::ConnectionHolder connection =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, L"");
        if (mail != FALSE) {
            auto settings = ServiceRecord<Orvex::Settings::MailTrafficMonitorSettings>(
                connection, kMailTrafficType, owner);
            Orvex::CMailTrafficPage page(connection);
            page.LoadFromSettings(settings);
            if (!RunSheet(page, owner, LoadText(kMailNameText))) return S_FALSE;
            // The record that filled the page also takes its values, so a field the page does not
            // write keeps what ServiceRecord gave.
            page.StoreToSettings(settings);
            return Answer(Orvex::Settings::RecordXml(settings), record);
        }
        auto settings = ServiceRecord<Orvex::Settings::WebTrafficMonitorSettings>(
            connection, kWebTrafficType, owner);
        Orvex::CWebTrafficPage page(connection);
        page.LoadSettings(settings);
        if (!RunSheet(page, owner, LoadText(kWebNameText))) return S_FALSE;
        page.GetValues(settings);
        return Answer(Orvex::Settings::RecordXml(settings), record);
    } catch (...) {
        return E_FAIL;
    }
}
