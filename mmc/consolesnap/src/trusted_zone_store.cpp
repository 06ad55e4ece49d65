// The trusted-zone pages' apply and export steps.
#include "trusted_zone_store.h"

#include "export_sheets.h"
#include "trusted_zone_pack.h"
#include "trusted_zone_texts.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"

#include "com/owners.h"
#include "controls/property_sheet.h"
#include "user/message_box.h"

namespace Orvex {

namespace {

constexpr UINT kPackFailedText = 245;
constexpr UINT kSaveFailedText = 166;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kSaveFirstText = 823;
constexpr int kSaveAppSettingsKind = 4;
// The section number ties the steps together: the cache is read and written under it, and the wait
// dialog is given the same number to send.
constexpr int kSection = 6;

}  // namespace

// Changes the cache alone; SendTrustedZoneSection has to follow for the service to get the
// section. The record passed to edit already holds the cached values, so fields that edit leaves
// alone go back as they were.
bool StoreTrustedZoneSection(HWND owner, const ConnectionHolder& connection,
                             const std::function<void(Settings::TrustedZoneSettings&)>& edit) {
    // A missing connection ends in false with no message, unlike the two failures below.
    if (!connection || connection->GetImpl() == nullptr) return false;
    CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    // Neither hr nor the returned state is looked at; whether there is a usable section is decided
    // by the unpacking.
    cache.GetAppSettings(kSection, &hr, blob.get());
    Settings::TrustedZoneSettings settings;
    // Defaults in place of a section that does not read would overwrite the other page's fields.
    if (!UnpackTrustedZoneSettings(*blob.get(), settings)) {
        ShowErrorText(owner, kUnpackFailedText);
        return false;
    }
    edit(settings);
    platform::unique_variant packed;
    if (!PackTrustedZoneSettings(settings, packed.get())) {
        ShowErrorText(owner, kPackFailedText);
        return false;
    }
    cache.SetAppSettings(kSection, CacheDataState::Modified, S_OK, packed.get());
    return true;
}

bool SendTrustedZoneSection(HWND owner, const ConnectionHolder& connection) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    {
        // The inner block destroys the dialog before the cache is asked how the save ended.
        CWaitDlg wait(connection.Connector().get(), kSaveAppSettingsKind, 0, GUID_NULL, kSection,
                      std::wstring());
        wait.DoModal(owner);
    }
    CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
    HRESULT hr = S_OK;
    // The null blob asks for the state and hr without the data. SaveFailed alone counts as a
    // refusal; other states return true.
    if (cache.GetAppSettings(kSection, &hr, nullptr) != CacheDataState::SaveFailed) return true;
    // GetErrorMessage may post a connection-lost or service-not-running message, so it gets the
    // connection's notify window and not the page's owner.
    const std::wstring error =
        GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(), std::wstring());
    ShowTextBox(owner, LoadText(kSaveFailedText) + L" (" + error + L")", MB_ICONERROR);
    return false;
}

void ExportTrustedZone(HWND page, const ConnectionHolder& connection, bool modified) {
    // Cancel skips the apply but not the export, which then works without the page's pending
    // edits.
    if (modified &&
        ShowTextBox(page, LoadText(kSaveFirstText), MB_OKCANCEL | MB_ICONINFORMATION) == IDOK) {
        // Sent rather than posted, so the sheet has finished its apply before the export sheet is
        // built.
        SendMessageW(GetParent(page), PSM_APPLY, 0, 0);
    }
    TrustedZoneExportPropertySheet sheet(connection);
    sheet.AddPages();
    sheet.DoModal(GetActiveWindow());
}

}  // namespace Orvex
