// The mail and web traffic nodes and pages for the browser tests of the program a person runs
// (which reach the module only by name).
#include "rtp_node.h"
#include "traffic_nodes.h"
#include "traffic_pages.h"

#include "connector/connector_registry.h"
#include "consolesnap/module.h"
#include "consolesnap_testing/traffic_pages.h"
#include "settings/record_xml.h"
#include "settings/traffic_settings_ser.h"

#include "controls/property_sheet.h"

#include <string>

namespace {

constexpr UINT kMailNameText = 750;
constexpr UINT kWebNameText = 692;

// Runs the page alone in a modal sheet owned by owner (null: the active window); true after OK.
bool RunSheet(Orvex::CSmartPropertyPage& page, HWND owner, const std::wstring& caption) {
    page.SetAutoDelete(false);
    HPROPSHEETPAGE handle = page.Create();
    if (handle == nullptr) return false;
    PROPSHEETHEADERW header{};
    header.dwSize = sizeof header;
    header.hwndParent = owner != nullptr ? owner : GetActiveWindow();
    header.pszCaption = caption.c_str();
    header.nPages = 1;
    header.phpage = &handle;
    return PropertySheetW(&header) > 0;
}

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

extern "C" __attribute__((visibility("default"))) HRESULT ConsoleSnapRunTrafficPage(
    BOOL mail, HWND owner, BSTR* record) noexcept {
    if (record == nullptr) return E_POINTER;
    *record = nullptr;
    try {
        const Orvex::ConnectionHolder connection =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(true, L"");
        if (mail != FALSE) {
            Orvex::Settings::MailTrafficMonitorSettings settings;
            Orvex::CMailTrafficPage page(connection);
            page.LoadFromSettings(settings);
            if (!RunSheet(page, owner, LoadText(kMailNameText))) return S_FALSE;
            page.StoreToSettings(settings);
            return Answer(Orvex::Settings::RecordXml(settings), record);
        }
        Orvex::Settings::WebTrafficMonitorSettings settings;
        Orvex::CWebTrafficPage page(connection);
        page.LoadSettings(settings);
        if (!RunSheet(page, owner, LoadText(kWebNameText))) return S_FALSE;
        page.GetValues(settings);
        return Answer(Orvex::Settings::RecordXml(settings), record);
    } catch (...) {
        return E_FAIL;
    }
}
