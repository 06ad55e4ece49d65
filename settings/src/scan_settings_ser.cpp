// The keyed forms of the scan settings and the records they embed.
#include "settings/scan_settings_ser.h"

#include "record_fields.h"

#include "settings/child_record_copies.h"

#include <type_traits>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

// Reads and writes the scan settings and their embedded action records as a version followed by
// tagged fields. Each record has one field list, a generic lambda that calls back with a tag and a
// member; WriteFields and ReadFields walk the same list, so both directions agree on ids, names
// and order. Reading fills a copy and replaces the record at the end, which lets a field missing
// from an older minor version keep the value it had. The ICAP action records take another path,
// through the ChildCodec of their copy types.
constexpr VersionInfo kVersion10{1, 0};

// The ids and names in these lists are the stored format: renumbering or renaming one changes the
// key under which its field is looked up in data already written.
constexpr auto kScanActionFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ActionType"}, r.ActionType);
};

// All four fields belong to version 1.0 and are read whatever the stored minor. A field added
// later needs a new id, its minor as third argument and a higher minor in Write.
constexpr auto kHSMOptionsFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ActionType"}, r.ActionType);
    field(Tag{2, L"ScanRecentlyTouched"}, r.ScanRecentlyTouched);
    field(Tag{3, L"ScanNoRecall"}, r.ScanNoRecall);
    field(Tag{4, L"TouchedInDays"}, r.TouchedInDays);
};

constexpr auto kActionsOnCertaintyFields = [](auto& r, auto&& field) {
    field(Tag{1, L"DetectCertainty"}, r.DetectCertainty);
    field(Tag{2, L"FirstAction"}, r.FirstAction);
    field(Tag{3, L"SecondAction"}, r.SecondAction);
};

// Actions is a record in its own right, so writing a verdict entry also involves the form of its
// actions.
constexpr auto kActionsOnVerdictFields = [](auto& r, auto&& field) {
    field(Tag{1, L"Verdict"}, r.Verdict);
    field(Tag{2, L"Actions"}, r.Actions);
};

// Chosen at compile time by the family, so the other families carry no trace of the ICAP branch.
template <class Family>
inline constexpr bool kIsIcap = std::is_same_v<Family, IcapScanFamily>;

// The ICAP scanner's actions are its own copies; the other layouts' their own records.
template <class Settings, class Action>
decltype(auto) ActionField(Action& action) {
    // Writing passes const settings, so the const has to go before the types are compared;
    // otherwise ICAP actions would be written in one form and read in another.
    if constexpr (std::is_same_v<std::remove_const_t<Settings>, IcapScanSettings>) {
        return AsCopy<IcapActionTypeCopy>(action);
    } else {
        // With decltype(auto) this returns a reference to the record's own action. Returning by
        // value would make the reader fill a temporary and lose the result.
        return (action);
    }
}

// The on-access layout; the short layouts skip what they lack (ids 3, 4 and 25 to 34).
constexpr auto kPlainScanFields = [](auto& r, auto&& field) {
    using Settings = std::remove_reference_t<decltype(r)>;
    // The presence of ScanSectors stands for the whole group of extra fields. Giving a short
    // layout a member of that name would switch on ids 25 to 34 as well, and the list would then
    // need all of those members.
    constexpr bool kFull = requires { r.ScanSectors; };
    field(Tag{1, L"ScanType"}, r.ScanType);
    field(Tag{2, L"ScanExtensionMasks"}, r.ScanExtensionMasks);
    if constexpr (kFull) {
        field(Tag{3, L"ScanSectors"}, r.ScanSectors);
        field(Tag{4, L"ScanStreams"}, r.ScanStreams);
    }
    field(Tag{5, L"ScanArchived"}, r.ScanArchived);
    field(Tag{6, L"ScanSfxArchived"}, r.ScanSfxArchived);
    field(Tag{7, L"ScanMailBases"}, r.ScanMailBases);
    field(Tag{8, L"ScanPlainMail"}, r.ScanPlainMail);
    field(Tag{9, L"ScanPacked"}, r.ScanPacked);
    field(Tag{10, L"ScanOle"}, r.ScanOle);
    field(Tag{11, L"UseTimeLimit"}, r.UseTimeLimit);
    field(Tag{12, L"TimeLimit"}, r.TimeLimit);
    field(Tag{13, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{14, L"SizeLimit"}, r.SizeLimit);
    // The four actions go through ActionField because their stored type depends on the layout;
    // Settings has to be named, as the action alone does not tell which layout it came from.
    field(Tag{15, L"InfectedFirstAction"}, ActionField<Settings>(r.InfectedFirstAction));
    field(Tag{16, L"InfectedSecondAction"}, ActionField<Settings>(r.InfectedSecondAction));
    field(Tag{17, L"SuspiciousFirstAction"}, ActionField<Settings>(r.SuspiciousFirstAction));
    field(Tag{18, L"SuspiciousSecondAction"}, ActionField<Settings>(r.SuspiciousSecondAction));
    field(Tag{19, L"UseAdvancedActions"}, r.UseAdvancedActions);
    field(Tag{20, L"AdvancedActions"}, r.AdvancedActions);
    field(Tag{21, L"UseExcludeMasks"}, r.UseExcludeMasks);
    field(Tag{22, L"ExcludeMasks"}, r.ExcludeMasks);
    field(Tag{23, L"UseExcludeThreats"}, r.UseExcludeThreats);
    field(Tag{24, L"ExcludeThreats"}, r.ExcludeThreats);
    // The ids jump over this group in the short layouts instead of closing up, so an id means the
    // same field in every layout that uses this list.
    if constexpr (kFull) {
        field(Tag{25, L"UseFastmark"}, r.UseFastmark);
        field(Tag{26, L"UseSkimline"}, r.UseSkimline);
        field(Tag{27, L"ScanOnlyNewAndChangedFiles"}, r.ScanOnlyNewAndChangedFiles);
        field(Tag{28, L"ScanArchivedMode"}, r.ScanArchivedMode);
        field(Tag{29, L"ScanSfxArchivedMode"}, r.ScanSfxArchivedMode);
        field(Tag{30, L"ScanMailBasesMode"}, r.ScanMailBasesMode);
        field(Tag{31, L"ScanPlainMailMode"}, r.ScanPlainMailMode);
        field(Tag{32, L"ScanPackedMode"}, r.ScanPackedMode);
        field(Tag{33, L"ScanOleMode"}, r.ScanOleMode);
        field(Tag{34, L"UseMicrosoftSignChecking"}, r.UseMicrosoftSignChecking);
    }
};

// The on-demand layout has its own numbering: ScanType is id 4 here but id 1 in the on-access
// list, so the two lists cannot be exchanged.
constexpr auto kOdsScanFields = [](auto& r, auto&& field) {
    field(Tag{1, L"ScanObjects"}, r.ScanObjects);
    field(Tag{2, L"ScanSubfolders"}, r.ScanSubfolders);
    field(Tag{3, L"ScanSubfiles"}, r.ScanSubfiles);
    field(Tag{4, L"ScanType"}, r.ScanType);
    field(Tag{5, L"ScanExtensionMasks"}, r.ScanExtensionMasks);
    field(Tag{6, L"ScanSectors"}, r.ScanSectors);
    field(Tag{7, L"ScanStreams"}, r.ScanStreams);
    field(Tag{8, L"ScanArchived"}, r.ScanArchived);
    field(Tag{9, L"ScanSfxArchived"}, r.ScanSfxArchived);
    field(Tag{10, L"ScanMailBases"}, r.ScanMailBases);
    field(Tag{11, L"ScanPlainMail"}, r.ScanPlainMail);
    field(Tag{12, L"ScanPacked"}, r.ScanPacked);
    field(Tag{13, L"ScanOle"}, r.ScanOle);
    field(Tag{14, L"UseTimeLimit"}, r.UseTimeLimit);
    field(Tag{15, L"TimeLimit"}, r.TimeLimit);
    field(Tag{16, L"UseSizeLimit"}, r.UseSizeLimit);
    field(Tag{17, L"SizeLimit"}, r.SizeLimit);
    field(Tag{18, L"InfectedFirstAction"}, r.InfectedFirstAction);
    field(Tag{19, L"InfectedSecondAction"}, r.InfectedSecondAction);
    field(Tag{20, L"SuspiciousFirstAction"}, r.SuspiciousFirstAction);
    field(Tag{21, L"SuspiciousSecondAction"}, r.SuspiciousSecondAction);
    field(Tag{22, L"UseAdvancedActions"}, r.UseAdvancedActions);
    field(Tag{23, L"AdvancedActions"}, r.AdvancedActions);
    field(Tag{24, L"UseExcludeMasks"}, r.UseExcludeMasks);
    field(Tag{25, L"ExcludeMasks"}, r.ExcludeMasks);
    field(Tag{26, L"UseExcludeThreats"}, r.UseExcludeThreats);
    field(Tag{27, L"ExcludeThreats"}, r.ExcludeThreats);
    field(Tag{28, L"UseFastmark"}, r.UseFastmark);
    field(Tag{29, L"UseSkimline"}, r.UseSkimline);
    // The third argument is the minor version from which the field is read. With a stored version
    // 1.1, ids 30 to 36 are read, while 37 (from minor 2) and 38 (from minor 3) are left as the
    // caller's record had them. Writing ignores the argument and puts every field.
    field(Tag{30, L"ScanOnlyNewAndChangedFiles"}, r.ScanOnlyNewAndChangedFiles, 1);
    field(Tag{31, L"ScanArchivedMode"}, r.ScanArchivedMode, 1);
    field(Tag{32, L"ScanSfxArchivedMode"}, r.ScanSfxArchivedMode, 1);
    field(Tag{33, L"ScanMailBasesMode"}, r.ScanMailBasesMode, 1);
    field(Tag{34, L"ScanPlainMailMode"}, r.ScanPlainMailMode, 1);
    field(Tag{35, L"ScanPackedMode"}, r.ScanPackedMode, 1);
    field(Tag{36, L"ScanOleMode"}, r.ScanOleMode, 1);
    field(Tag{37, L"UseMicrosoftSignChecking"}, r.UseMicrosoftSignChecking, 2);
    // The highest minor in the list has to equal the minor that Write stores. If Write stored less
    // than 3, this field would be written but skipped on reading.
    field(Tag{38, L"ScanHSMOptions"}, r.ScanHSMOptions, 3);
};

}  // namespace

void RecordCodec<ScanAction>::Write(const ScanAction& record, IContainer& container,
                                    SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kScanActionFields);
}

void RecordCodec<ScanAction>::Read(ScanAction& record, const IContainer& container,
                                   SettingsForm form) {
    // The 1 is the major version this reader accepts and has to agree with kVersion10. __LINE__ is
    // the number a version error names for a newer and an older major alike, so it moves with the
    // code above it.
    detail::ReadFields(record, container, form, 1, __LINE__, kScanActionFields);
}

void RecordCodec<HSMOptions>::Write(const HSMOptions& record, IContainer& container,
                                    SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kHSMOptionsFields);
}

void RecordCodec<HSMOptions>::Read(HSMOptions& record, const IContainer& container,
                                   SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kHSMOptionsFields);
}

template <class Family>
void RecordCodec<BasicActionsOnCertainty<Family>>::Write(
    const BasicActionsOnCertainty<Family>& record, IContainer& container, SettingsForm form) {
    // ICAP records are handed to the codec of their copy type. The return does not discard the
    // statement after the block, so that call is still compiled for the ICAP family and the field
    // list must fit its record too.
    if constexpr (kIsIcap<Family>) {
        ChildCodec<IcapActionsOnCertaintyCopy>::Write(record, container, form);
        return;
    }
    detail::WriteFields(record, container, form, kVersion10, kActionsOnCertaintyFields);
}

template <class Family>
void RecordCodec<BasicActionsOnCertainty<Family>>::Read(BasicActionsOnCertainty<Family>& record,
                                                        const IContainer& container,
                                                        SettingsForm form) {
    // Has to mirror the branch in Write: data written through the copy's codec is read back
    // through the same one.
    if constexpr (kIsIcap<Family>) {
        ChildCodec<IcapActionsOnCertaintyCopy>::Read(record, container, form);
        return;
    }
    detail::ReadFields(record, container, form, 1, __LINE__, kActionsOnCertaintyFields);
}

template <class Family>
void RecordCodec<BasicActionsOnVerdict<Family>>::Write(const BasicActionsOnVerdict<Family>& record,
                                                       IContainer& container, SettingsForm form) {
    // The same split as for the certainty records, with the copy type that belongs to verdicts.
    if constexpr (kIsIcap<Family>) {
        ChildCodec<IcapActionsOnVerdictCopy>::Write(record, container, form);
        return;
    }
    detail::WriteFields(record, container, form, kVersion10, kActionsOnVerdictFields);
}

template <class Family>
void RecordCodec<BasicActionsOnVerdict<Family>>::Read(BasicActionsOnVerdict<Family>& record,
                                                      const IContainer& container,
                                                      SettingsForm form) {
    // Kept in step with Write, so that both directions choose the same codec for a family.
    if constexpr (kIsIcap<Family>) {
        ChildCodec<IcapActionsOnVerdictCopy>::Read(record, container, form);
        return;
    }
    detail::ReadFields(record, container, form, 1, __LINE__, kActionsOnVerdictFields);
}

void RecordCodec<OasScanSettings>::Write(const OasScanSettings& record, IContainer& container,
                                         SettingsForm form) {
    // The on-access layout is at major 2. Its list gives no minor versions, so every field is read
    // from any 2.x data.
    detail::WriteFields(record, container, form, VersionInfo{2, 0}, kPlainScanFields);
}

void RecordCodec<OasScanSettings>::Read(OasScanSettings& record, const IContainer& container,
                                        SettingsForm form) {
    detail::ReadFields(record, container, form, 2, __LINE__, kPlainScanFields);
}

void RecordCodec<OdsScanSettings>::Write(const OdsScanSettings& record, IContainer& container,
                                         SettingsForm form) {
    // Minor 3 covers the newest field of the list, ScanHSMOptions; raise it together with any
    // field added under a higher minor.
    detail::WriteFields(record, container, form, VersionInfo{1, 3}, kOdsScanFields);
}

void RecordCodec<OdsScanSettings>::Read(OdsScanSettings& record, const IContainer& container,
                                        SettingsForm form) {
    // Accepts major 1 with any minor that the version check lets through. A caller that wants
    // defaults for fields missing from older data has to set them in the record before reading.
    detail::ReadFields(record, container, form, 1, __LINE__, kOdsScanFields);
}

// Uses the on-access list and version for both short layouts; the list itself leaves out what they
// lack and picks the ICAP action copies.
template <class Family>
void RecordCodec<ShortScanSettings<Family>>::Write(const ShortScanSettings<Family>& record,
                                                   IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, VersionInfo{2, 0}, kPlainScanFields);
}

template <class Family>
void RecordCodec<ShortScanSettings<Family>>::Read(ShortScanSettings<Family>& record,
                                                  const IContainer& container, SettingsForm form) {
    // The ICAP scanner's settings in a settings file name the file's source and their own lines.
    if constexpr (kIsIcap<Family>) {
        // Only the plain form takes this way; in other forms the ICAP settings are read like the
        // NetApp ones. The fields and the major are the same on both paths, and only the source
        // and lines named by a version error differ, here with separate lines for a newer and an
        // older major.
        if (form == SettingsForm::kPlain) {
            detail::ReadFieldsOf(kTaskSettingsSource, record, container, form, 2,
                                 detail::VersionLines{4626, 4632}, kPlainScanFields);
            return;
        }
    }
    detail::ReadFields(record, container, form, 2, __LINE__, kPlainScanFields);
}

// The member templates are defined in this source file, so other sources can link only against the
// instantiations listed here. A new family needs its own lines, or its users fail to link.
template struct RecordCodec<BasicActionsOnCertainty<OasScanFamily>>;
template struct RecordCodec<BasicActionsOnCertainty<OdsScanFamily>>;
template struct RecordCodec<BasicActionsOnCertainty<NetAppScanFamily>>;
template struct RecordCodec<BasicActionsOnCertainty<IcapScanFamily>>;
template struct RecordCodec<BasicActionsOnVerdict<OasScanFamily>>;
template struct RecordCodec<BasicActionsOnVerdict<OdsScanFamily>>;
template struct RecordCodec<BasicActionsOnVerdict<NetAppScanFamily>>;
template struct RecordCodec<BasicActionsOnVerdict<IcapScanFamily>>;
// Mail traffic uses the two action records but has no scan-settings layout among these
// instantiations.
template struct RecordCodec<BasicActionsOnCertainty<MailTrafficFamily>>;
template struct RecordCodec<BasicActionsOnVerdict<MailTrafficFamily>>;
// The on-access and on-demand codecs are missing from this list because they are full
// specializations, whose members are ordinary functions.
template struct RecordCodec<NetAppScanSettings>;
template struct RecordCodec<IcapScanSettings>;

}  // namespace Orvex::Settings
