// The application-settings page protocol.
#include "app_settings_protocol.h"

#include "trusted_zone_texts.h"
#include "wait_dialog.h"

#include "connector/connector.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "datastruct/record_io.h"
#include "settings/app_settings_ser.h"

#include "com/owners.h"
#include "user/message_box.h"

#include <atomic>

namespace Orvex {

namespace {

// Reads, changes and sends one section of the application-wide settings through the connection's
// service-state cache. The public overloads only choose the record type; the work is done by the
// shared templates Unpack, Pack and Store. A store turns the cached blob into a record, lets the
// caller edit it, packs it and puts it back into the cache. SendAppSection takes no values of its
// own: it marks the section, runs the wait dialog and then reads the outcome from the cache's
// state, so a page has to store before it sends.
constexpr UINT kPackFailedText = 245;
constexpr UINT kUnpackFailedText = 246;
constexpr UINT kSaveFailedText = 166;
constexpr int kSaveAppSettingsKind = 4;

// Read by every Pack, whatever the record type, and it stays set until
// FailAppSectionPacking(false) clears it.
std::atomic<bool> g_failPacking{false};

template <class Record>
bool Unpack(const VARIANT& blob, Record& record) {
    // The lambda fixes the kService form for reading, as Pack does for writing; with different
    // forms a stored blob could not be relied on to read back.
    return detail::RecordFromBytes(
        blob, record, [](Record& target, const basalt::Serialization::IContainer& container) {
            Settings::ReadRecord(target, container, Settings::SettingsForm::kService);
        });
}

template <class Record>
bool Pack(const Record& record, VARIANT* blob) {
    if (g_failPacking.load()) return false;
    return detail::RecordToBytes(
        record, blob, [](const Record& source, basalt::Serialization::IContainer& container) {
            Settings::WriteRecord(source, container, Settings::SettingsForm::kService);
        });
}

template <class Record>
bool Store(HWND owner, const ConnectionHolder& connection, int section,
           const std::function<void(Record&)>& edit) {
    // Without a connection the result is false and no text is shown, unlike the two failures
    // below.
    if (!connection || connection->GetImpl() == nullptr) return false;
    CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
    platform::unique_variant blob;
    HRESULT hr = S_OK;
    cache.GetAppSettings(section, &hr, blob.get());
    Record record;
    // Defaults in place of a blob that does not read would overwrite the other pages' values.
    if (!Unpack(*blob.get(), record)) {
        ShowErrorText(owner, kUnpackFailedText);
        return false;
    }
    // The edit works on the record just read from the cache, not on a copy the page loaded
    // earlier. The general and troubleshooting pages both store into kCommonSection, so each keeps
    // the other's fields only because it touches nothing but its own.
    edit(record);
    // Packing goes into a fresh variant, so a failed pack leaves the cached blob as it was.
    platform::unique_variant packed;
    if (!Pack(record, packed.get())) {
        ShowErrorText(owner, kPackFailedText);
        return false;
    }
    // The state set here is Loaded; the section becomes Modified only in SendAppSection. Several
    // pages can therefore store one after another before anything is sent.
    cache.SetAppSettings(section, CacheDataState::Loaded, S_OK, packed.get());
    return true;
}

}  // namespace

bool UnpackAppSection(const VARIANT& blob, Settings::BLSettings& settings) {
    return Unpack(blob, settings);
}
bool UnpackAppSection(const VARIANT& blob, Settings::HSMSettings& settings) {
    return Unpack(blob, settings);
}
bool UnpackAppSection(const VARIANT& blob, Settings::NotificationSettings& settings) {
    return Unpack(blob, settings);
}
bool UnpackAppSection(const VARIANT& blob, Settings::QuarantineSettings& settings) {
    return Unpack(blob, settings);
}
bool UnpackAppSection(const VARIANT& blob, Settings::BackupSettings& settings) {
    return Unpack(blob, settings);
}
bool UnpackAppSection(const VARIANT& blob, Settings::ReportingSettings& settings) {
    return Unpack(blob, settings);
}
bool PackAppSection(const Settings::ReportingSettings& settings, VARIANT* blob) {
    return Pack(settings, blob);
}
bool PackAppSection(const Settings::BLSettings& settings, VARIANT* blob) {
    return Pack(settings, blob);
}
bool PackAppSection(const Settings::HSMSettings& settings, VARIANT* blob) {
    return Pack(settings, blob);
}

bool PackAppSection(const Settings::NotificationSettings& settings, VARIANT* blob) {
    return Pack(settings, blob);
}

bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::BLSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::HSMSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}

bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::NotificationSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}

bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::QuarantineSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}
bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::BackupSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}

bool StoreAppSection(HWND owner, const ConnectionHolder& connection, int section,
                     const std::function<void(Settings::ReportingSettings&)>& edit) {
    return Store(owner, connection, section, edit);
}

bool SendAppSection(HWND owner, const ConnectionHolder& connection, int section) {
    if (!connection || connection->GetImpl() == nullptr) return false;
    CServiceStateCache& cache = connection->GetImpl()->GetServiceStateCache();
    // This call carries the state alone and passes no blob; the values are those the pages stored
    // before.
    cache.SetAppSettings(section, CacheDataState::Modified, S_OK, nullptr);
    {
        // The inner block ends the dialog object's life before the outcome is read.
        CWaitDlg wait(connection.Connector().get(), kSaveAppSettingsKind, 0, GUID_NULL, section,
                      std::wstring());
        wait.DoModal(owner);
    }
    HRESULT hr = S_OK;
    // Only SaveFailed counts as a refusal; any other state returns true. The blob is not wanted
    // here, so null is passed for it, while hr goes into the message below.
    if (cache.GetAppSettings(section, &hr, nullptr) != CacheDataState::SaveFailed) return true;
    // A local connection gives an empty computer name to the error text.
    const std::wstring computer =
        connection->IsLocal() ? std::wstring() : connection->GetComputerName();
    const std::wstring error =
        GetErrorMessage(hr, connection->GetImpl()->GetNotifyWindow(), computer);
    ShowTextBox(owner, LoadText(kSaveFailedText) + L" (" + error + L")", MB_ICONERROR);
    return false;
}

namespace testing {
void FailAppSectionPacking(bool fail) { g_failPacking.store(fail); }
}  // namespace testing

}  // namespace Orvex
