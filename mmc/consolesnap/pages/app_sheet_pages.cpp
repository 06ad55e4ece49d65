// Building the application's pages.
#include "app_sheet_pages.h"

#include "additional_page.h"
#include "alerts_page.h"
#include "app_settings_protocol.h"
#include "general_page.h"
#include "hsm_options_page.h"
#include "sheet_pages.h"
#include "troubleshooting_page.h"

namespace Orvex {

// Builds property pages from a section's blob and hands them to the sheet's callback. The blob is
// unpacked first, so one that does not read ends in E_FAIL before any page is created. Each page
// is then created, loaded and added in that order, which puts its values in place before its
// window is made. The application's three pages share one record, and a failed add returns at
// once, leaving out the pages after it.
HRESULT AddApplicationPages(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                            const VARIANT& data, int* cleanPages, int* pages) {
    Settings::BLSettings settings;
    if (!UnpackAppSection(data, settings)) return E_FAIL;
    auto* general = new COrvexSnapInPage(connection, cleanPages, pages);
    general->LoadFromSettings(settings);
    RETURN_IF_FAILED(detail::AddPage(callback, general));
    auto* additional = new COrvexSnapInAdditionalPage(connection, cleanPages, pages);
    additional->LoadFromSettings(settings);
    RETURN_IF_FAILED(detail::AddPage(callback, additional));
    auto* troubleshooting = new COrvexSnapInTroubleshooting(connection, cleanPages, pages);
    troubleshooting->LoadFromSettings(settings);
    return detail::AddPage(callback, troubleshooting);
}

HRESULT AddTieredStoragePage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                             const VARIANT& data, int* cleanPages, int* pages) {
    Settings::HSMSettings settings;
    if (!UnpackAppSection(data, settings)) return E_FAIL;
    auto* page = new CHSMOptionsPage(connection, cleanPages, pages);
    // No window exists yet, so this sets only the index and the locks; OnInitDialog checks the
    // radio button later.
    page->LoadFromSettings(settings);
    return detail::AddPage(callback, page);
}

HRESULT AddNotificationPage(LPPROPERTYSHEETCALLBACK callback, const ConnectionHolder& connection,
                            const VARIANT& data, int* cleanPages, int* pages) {
    Settings::NotificationSettings settings;
    if (!UnpackAppSection(data, settings)) return E_FAIL;
    auto* page = new CAlertsPropertyPage(connection, cleanPages, pages);
    page->LoadFromSettings(settings);
    return detail::AddPage(callback, page);
}

}  // namespace Orvex
