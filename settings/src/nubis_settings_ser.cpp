// The keyed forms of the cloud reputation service settings.
#include "settings/nubis_settings_ser.h"

#include "record_fields.h"

#include "settings/child_record_copies.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// The connection records hold no lockable field, so that both forms are one; their readers name
// the shared structures' source. The plain form of the record names the settings file's.
constexpr const char* kSharedStructsFile = "settings\\shared_settings_structs_ser";
// Holds the stored field lists of four records and runs each list for both writing and reading.
// The lists are generic lambdas that call field once per element with its tag and the member. Each
// Write joins a list with version 1.0, and each Read joins the same list with the expected version
// 1, a source name and a pair of line numbers for the version check. The form is passed through to
// the shared helpers and does not alter which fields are listed.
constexpr const char* kPlainFile = "settings\\task_settings_ser";

// Because r is auto&, the list takes the const record from Write and the mutable one from Read.
// Tag numbers and names are part of the stored data, so changing either cuts off what was stored
// before.
constexpr auto kProxyAuthFields = [](auto& r, auto&& field) {
    field(Tag{1, L"AuthType"}, r.AuthType);
    field(Tag{2, L"AuthUser"}, r.AuthUser);
    field(Tag{3, L"AuthPassword"}, r.AuthPassword);
};

// ProxyAuth and ProxyAuthType are separate elements with tags 3 and 4; neither is derived from the
// other here.
constexpr auto kDefaultProxyFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ProxyServer"}, r.ProxyServer);
    field(Tag{2, L"ProxyPort"}, r.ProxyPort);
    field(Tag{3, L"ProxyAuth"}, r.ProxyAuth);
    field(Tag{4, L"ProxyAuthType"}, r.ProxyAuthType);
};

// DefaultProxy is listed as one element, so its inner fields do not take up tags at this level.
constexpr auto kConnectionFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ProxyUsage"}, r.ProxyUsage);
    field(Tag{2, L"DefaultProxy"}, r.DefaultProxy);
    field(Tag{3, L"UseIESettings"}, r.UseIESettings);
    field(Tag{4, L"BypassLocalAddresses"}, r.BypassLocalAddresses);
    field(Tag{5, L"CacheTimeout"}, r.CacheTimeout);
    field(Tag{6, L"CacheErrorResolvingTimeout"}, r.CacheErrorResolvingTimeout);
};

// The tags run from 2 to 14 and the list leaves 1 out. Closing that gap would shift every number
// and break the match with stored settings.
constexpr auto kNubisFields = [](auto& r, auto&& field) {
    // Wrapping the member as NubisActionTypeCopy selects the codec instantiated in
    // child_record_copies.cpp. The wrapper is a temporary, so the field callback must accept one.
    field(Tag{2, L"ActionOnDetect"}, AsCopy<NubisActionTypeCopy>(r.ActionOnDetect));
    field(Tag{3, L"SendTimeOut"}, r.SendTimeOut);
    field(Tag{4, L"WaitTimeOut"}, r.WaitTimeOut);
    field(Tag{5, L"MaxBatchSizeTcp"}, r.MaxBatchSizeTcp);
    field(Tag{6, L"MaxBatchSizeUdp"}, r.MaxBatchSizeUdp);
    field(Tag{7, L"ConnectionTimeOutTcp"}, r.ConnectionTimeOutTcp);
    field(Tag{8, L"StartPingDelay"}, r.StartPingDelay);
    field(Tag{9, L"ConfirmTermsAndConditions"}, r.ConfirmTermsAndConditions);
    field(Tag{10, L"UseNubisProxy"}, r.UseNubisProxy);
    field(Tag{11, L"NubisProxyServer"}, r.NubisProxyServer);
    field(Tag{12, L"NubisProxyPort"}, r.NubisProxyPort);
    field(Tag{13, L"NubisProxyKey"}, r.NubisProxyKey);
    field(Tag{14, L"ConnectionOptions"}, r.ConnectionOptions);
};

}  // namespace

void RecordCodec<NubisProxyAuth>::Write(const NubisProxyAuth& record, IContainer& container,
                                        SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kProxyAuthFields);
}

void RecordCodec<NubisProxyAuth>::Read(NubisProxyAuth& record, const IContainer& container,
                                       SettingsForm form) {
    // The line pair goes with the source named by kSharedStructsFile and not with this file, so it
    // stays as it is when code here moves.
    detail::ReadFieldsOf(kSharedStructsFile, record, container, form, 1,
                         detail::VersionLines{347, 353}, kProxyAuthFields);
}

void RecordCodec<NubisDefaultProxy>::Write(const NubisDefaultProxy& record, IContainer& container,
                                           SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kDefaultProxyFields);
}

void RecordCodec<NubisDefaultProxy>::Read(NubisDefaultProxy& record, const IContainer& container,
                                          SettingsForm form) {
    detail::ReadFieldsOf(kSharedStructsFile, record, container, form, 1,
                         detail::VersionLines{424, 430}, kDefaultProxyFields);
}

void RecordCodec<NubisConnectionOptions>::Write(const NubisConnectionOptions& record,
                                                IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kConnectionFields);
}

void RecordCodec<NubisConnectionOptions>::Read(NubisConnectionOptions& record,
                                               const IContainer& container, SettingsForm form) {
    detail::ReadFieldsOf(kSharedStructsFile, record, container, form, 1,
                         detail::VersionLines{513, 519}, kConnectionFields);
}

void RecordCodec<NubisServiceSettings>::Write(const NubisServiceSettings& record,
                                              IContainer& container, SettingsForm form) {
    // The version written here must remain one that Read accepts, which expects 1.
    detail::WriteFields(record, container, form, VersionInfo{1, 0}, kNubisFields);
}

void RecordCodec<NubisServiceSettings>::Read(NubisServiceSettings& record,
                                             const IContainer& container, SettingsForm form) {
    // Both forms name the same lines; the plain form's source is written with a backslash.
    const char* file = form == SettingsForm::kPlain ? kPlainFile : detail::kTaskSettingsFile;
    // The form decides only the source name given to the helper: kPlain gives kPlainFile and any
    // other form gives kTaskSettingsFile, while lines, version and fields stay the same.
    detail::ReadFieldsOf(file, record, container, form, 1, detail::VersionLines{4242, 4248},
                         kNubisFields);
}

}  // namespace Orvex::Settings
