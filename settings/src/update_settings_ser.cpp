// The keyed forms of the update and maintenance task settings.
#include "settings/update_settings_ser.h"

#include "record_fields.h"

#include <cstdint>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Each record type here has one field list, and its Write and Read both run that list, so keys and
// order are stated once. Larger records hold smaller ones as fields: the bases, components and
// retranslation settings each contain the common settings, which in turn hold the source and
// connection options, and each level carries a version of its own. Most readers go through
// ReadUpdateRecord, which picks the source and lines named in a version error by the stored form.
// The rollback, test and integrity-check readers use the same source and lines for both forms.
constexpr VersionInfo kVersion10{1, 0};

constexpr auto kCustomSourceFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Url"}, r.Url);
    field(Tag{2, L"Enabled"}, r.Enabled);
};

constexpr auto kSourceOptionsFields = [](auto& r, auto&& field) {
    field(Tag{1, L"SourceType"}, r.SourceType);
    field(Tag{2, L"CustomSources"}, r.CustomSources);
    field(Tag{3, L"UseVLServersWhenUnavailable"}, r.UseVLServersWhenUnavailable);
};

constexpr auto kProxyFields = [](auto& r, auto&& field) {
    field(Tag{1, L"UseProxyForVLServers"}, r.UseProxyForVLServers);
    field(Tag{2, L"UseProxyForCustomSources"}, r.UseProxyForCustomSources);
    field(Tag{3, L"ProxyUsage"}, r.ProxyUsage);
    field(Tag{4, L"ProxyServer"}, r.ProxyServer);
    field(Tag{5, L"ProxyPort"}, r.ProxyPort);
    field(Tag{6, L"ProxyBypassLocalAddresses"}, r.ProxyBypassLocalAddresses);
    field(Tag{7, L"ProxyAuthType"}, r.ProxyAuthType);
    field(Tag{8, L"ProxyAuthUser"}, r.ProxyAuthUser);
    field(Tag{9, L"ProxyAuthPassword"}, r.ProxyAuthPassword);
    field(Tag{10, L"UseFtpPassiveMode"}, r.UseFtpPassiveMode);
    field(Tag{11, L"FtpConnectionTimeout"}, r.FtpConnectionTimeout);
    field(Tag{12, L"PreferredCountry"}, r.PreferredCountry);
};

// Both fields are records with their own keys and versions, so a change inside the source or
// connection options is made in their lists and leaves this one alone.
constexpr auto kCommonFields = [](auto& r, auto&& field) {
    field(Tag{1, L"SourceOptions"}, r.SourceOptions);
    field(Tag{2, L"ConnectionOptions"}, r.ConnectionOptions);
};

constexpr auto kBasesFields = [](auto& r, auto&& field) {
    field(Tag{1, L"CommonSettings"}, r.CommonSettings);
    // The trailing 1 is the minor from which the field is read. Data stored as 1.0 leaves this
    // field and the next as they were in the record, while 1.1, the version the writer stamps,
    // supplies both.
    field(Tag{2, L"UseDiskIOOptimization"}, r.UseDiskIOOptimization, 1);
    field(Tag{3, L"MemoryRequeriedForOptimization"}, r.MemoryRequeriedForOptimization, 1);
};

constexpr auto kComponentsFields = [](auto& r, auto&& field) {
    field(Tag{1, L"CommonSettings"}, r.CommonSettings);
    field(Tag{2, L"Action"}, r.Action);
    field(Tag{3, L"AppRestartAllowed"}, r.AppRestartAllowed);
    field(Tag{4, L"ServerRebootAllowed"}, r.ServerRebootAllowed);
    field(Tag{5, L"DownloadPlannedUpdatesInfo"}, r.DownloadPlannedUpdatesInfo);
};

constexpr auto kRetranslateFields = [](auto& r, auto&& field) {
    field(Tag{1, L"CommonSettings"}, r.CommonSettings);
    field(Tag{2, L"RetranslationFolder"}, r.RetranslationFolder);
    field(Tag{3, L"RetranslationMode"}, r.RetranslationMode);
};

// Even without fields the rollback settings go through the common writer and reader, so their
// version is still stored, and a wrong major is still refused.
constexpr auto kNoFields = [](auto&, auto&&) {};

constexpr auto kTestBasesFields = [](auto& r, auto&& field) {
    field(Tag{1, L"AvdbPath"}, r.AvdbPath);
    field(Tag{2, L"SfdbPath"}, r.SfdbPath);
    // The ordinal jumps from 2 to 6, and the field is read from minor 2 on. Ordinals are part of
    // the stored form, so closing the gap would cut the reader off from data that is already
    // stored.
    field(Tag{6, L"AvdbTempPath"}, r.AvdbTempPath, 2);
};

// The task forms that have no lockable field are the same in both stored forms and name the
// settings file's source and their own lines.
constexpr const char* kPlainFile = "settings\\task_settings_ser";

// The source of the plain readers of the update sources and connection options.
constexpr const char* kSharedStructsFile = "settings\\shared_settings_structs_ser";

// In a settings file (the plain form) a record names the file's source and its own lines; the
// service's form keeps its own.
template <class Record, class Visit>
void ReadUpdateRecord(Record& record, const IContainer& container, SettingsForm form,
                      std::uint16_t major, std::int32_t service_line, const char* plain_file,
                      detail::VersionLines plain_lines, Visit visit) {
    // Only one set of the location arguments is used in a call: plain_file and plain_lines here,
    // service_line below. The accepted major and the field list are the same either way, so the
    // form changes what an error reports and not which versions are accepted.
    if (form == SettingsForm::kPlain) {
        detail::ReadFieldsOf(plain_file, record, container, form, major, plain_lines, visit);
        return;
    }
    detail::ReadFields(record, container, form, major, service_line, visit);
}

const Tag kAppFilesPathTag{1, L"AppFilesPath"};
// Field 2 goes under the first name; forms that have only the second are read from it.
const Tag kZariFilesPathTag{2, L"ZariFilesPath"};
// The two names share ordinal 2, so they are two spellings of one field and not two fields. A
// container that looks elements up by ordinal finds the value under either tag.
const Tag kDravikFilesPathTag{2, L"DravikFilesPath"};

}  // namespace

void RecordCodec<UpdateSourceOptions::CustomSource>::Write(
    const UpdateSourceOptions::CustomSource& record, IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kCustomSourceFields);
}

void RecordCodec<UpdateSourceOptions::CustomSource>::Read(UpdateSourceOptions::CustomSource& record,
                                                          const IContainer& container,
                                                          SettingsForm form) {
    // __LINE__ is expanded here and not inside ReadUpdateRecord, so each record reports a line of
    // its own in the service form. The fixed pair that follows is for the plain form and does not
    // depend on where this call stands.
    ReadUpdateRecord(record, container, form, 1, __LINE__, kSharedStructsFile,
                     detail::VersionLines{60, 66}, kCustomSourceFields);
}

void RecordCodec<UpdateSourceOptions>::Write(const UpdateSourceOptions& record,
                                             IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kSourceOptionsFields);
}

void RecordCodec<UpdateSourceOptions>::Read(UpdateSourceOptions& record,
                                            const IContainer& container, SettingsForm form) {
    ReadUpdateRecord(record, container, form, 1, __LINE__, kSharedStructsFile,
                     detail::VersionLines{129, 135}, kSourceOptionsFields);
}

void RecordCodec<ProxySettings>::Write(const ProxySettings& record, IContainer& container,
                                       SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kProxyFields);
}

void RecordCodec<ProxySettings>::Read(ProxySettings& record, const IContainer& container,
                                      SettingsForm form) {
    ReadUpdateRecord(record, container, form, 1, __LINE__, kSharedStructsFile,
                     detail::VersionLines{238, 244}, kProxyFields);
}

void RecordCodec<UpdateCommonSettings>::Write(const UpdateCommonSettings& record,
                                              IContainer& container, SettingsForm form) {
    // The common settings are at major 2 while the records that contain them are at major 1. The
    // reader below accepts major 2 to match, and the two numbers have to be changed together.
    detail::WriteFields(record, container, form, VersionInfo{2, 0}, kCommonFields);
}

void RecordCodec<UpdateCommonSettings>::Read(UpdateCommonSettings& record,
                                             const IContainer& container, SettingsForm form) {
    ReadUpdateRecord(record, container, form, 2, __LINE__, kPlainFile,
                     detail::VersionLines{2773, 2779}, kCommonFields);
}

void RecordCodec<UpdateBasesSettings>::Write(const UpdateBasesSettings& record,
                                             IContainer& container, SettingsForm form) {
    // The minor must be at least the highest one used in kBasesFields. Stamped as 1.0, the two
    // fields gated at 1 would be written and then passed over when read back.
    detail::WriteFields(record, container, form, VersionInfo{1, 1}, kBasesFields);
}

void RecordCodec<UpdateBasesSettings>::Read(UpdateBasesSettings& record,
                                            const IContainer& container, SettingsForm form) {
    ReadUpdateRecord(record, container, form, 1, __LINE__, kPlainFile,
                     detail::VersionLines{2842, 2848}, kBasesFields);
}

void RecordCodec<UpdateComponentsSettings>::Write(const UpdateComponentsSettings& record,
                                                  IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kComponentsFields);
}

void RecordCodec<UpdateComponentsSettings>::Read(UpdateComponentsSettings& record,
                                                 const IContainer& container, SettingsForm form) {
    ReadUpdateRecord(record, container, form, 1, __LINE__, kPlainFile,
                     detail::VersionLines{2926, 2932}, kComponentsFields);
}

void RecordCodec<RetranslateUpdatesSettings>::Write(const RetranslateUpdatesSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kRetranslateFields);
}

void RecordCodec<RetranslateUpdatesSettings>::Read(RetranslateUpdatesSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    ReadUpdateRecord(record, container, form, 1, __LINE__, kPlainFile,
                     detail::VersionLines{3007, 3013}, kRetranslateFields);
}

void RecordCodec<RollbackBasesSettings>::Write(const RollbackBasesSettings& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kNoFields);
}

void RecordCodec<RollbackBasesSettings>::Read(RollbackBasesSettings& record,
                                              const IContainer& container, SettingsForm form) {
    // There is no branch on the form here: both forms report kPlainFile, with 3171 for a major
    // that is too new and 3177 for one that is too old.
    detail::ReadFieldsOf(kPlainFile, record, container, form, 1, detail::VersionLines{3171, 3177},
                         kNoFields);
}

void RecordCodec<TestBasesSettings>::Write(const TestBasesSettings& record, IContainer& container,
                                           SettingsForm form) {
    // Minor 2 is what lets AvdbTempPath, gated at 2, be read back. Data stored as 1.0 or 1.1
    // supplies only the first two paths.
    detail::WriteFields(record, container, form, VersionInfo{1, 2}, kTestBasesFields);
}

void RecordCodec<TestBasesSettings>::Read(TestBasesSettings& record, const IContainer& container,
                                          SettingsForm form) {
    detail::ReadFieldsOf(kPlainFile, record, container, form, 1, detail::VersionLines{3092, 3098},
                         kTestBasesFields);
}

void RecordCodec<CheckAppIntegritySettings>::Write(const CheckAppIntegritySettings& record,
                                                   IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, [](auto& r, auto&& field) {
        field(kAppFilesPathTag, r.AppFilesPath);
        // The value of DravikFilesPath is stored under the other name. The reader looks for that
        // name first, so new data is found without the fallback.
        field(kZariFilesPathTag, r.DravikFilesPath);
    });
}

void RecordCodec<CheckAppIntegritySettings>::Read(CheckAppIntegritySettings& record,
                                                  const IContainer& container, SettingsForm form) {
    // The tag is settled before the fields are read, because the visitor can name only one key for
    // the field. If both names are present the first wins; if neither is, the second name is the
    // one asked for. The reference points to a constant of this source, so it stays valid while
    // the lambda uses it.
    const Tag& second =
        container.HasElement(kZariFilesPathTag) ? kZariFilesPathTag : kDravikFilesPathTag;
    detail::ReadFieldsOf(kPlainFile, record, container, form, 1, detail::VersionLines{3228, 3234},
                         [&](auto& r, auto&& field) {
                             field(kAppFilesPathTag, r.AppFilesPath);
                             field(second, r.DravikFilesPath);
                         });
}

}  // namespace Orvex::Settings
