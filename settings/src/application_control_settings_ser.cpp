// The keyed forms of the application control and rule generator settings.
#include "settings/application_control_settings_ser.h"

#include "record_fields.h"

#include "basalt/serialization/errors.h"

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

constexpr VersionInfo kVersion10{1, 0};

// Field 8 keeps the name that older writers used for fields 8 and 9 alike; field 9 has its own,
// so that containers keyed by name keep both flags.
constexpr Tag kAddResultTag{8, L"AddResultToZedIzadoruRules"};
constexpr Tag kAddResultSecondTag{9, L"AddResultToZedIzadoruRules2"};
constexpr Tag kAddResultSecondSharedTag{9, L"AddResultToZedIzadoruRules"};

constexpr auto kRuleFields = [](auto& r, auto&& field) {
    field(Tag{1, L"TypeOfRule"}, r.TypeOfRule);
    field(Tag{2, L"OriginTypeOfRule"}, r.OriginTypeOfRule);
    field(Tag{3, L"TargetTypeOfRule"}, r.TargetTypeOfRule);
    field(Tag{4, L"NameOfRule"}, r.NameOfRule);
    field(Tag{5, L"DescriptionOfRule"}, r.DescriptionOfRule);
    field(Tag{6, L"UserOrGroupOfRule"}, r.UserOrGroupOfRule);
    field(Tag{7, L"ActionOfRule"}, r.ActionOfRule);
    field(Tag{8, L"RuleExcludes"}, r.RuleExcludes);
    field(Tag{9, L"UseCertificateSubject"}, r.UseCertificateSubject);
    field(Tag{10, L"CertificateSubject"}, r.CertificateSubject);
    field(Tag{11, L"UseCertificateThumbprint"}, r.UseCertificateThumbprint);
    field(Tag{12, L"CertificateThumbprint"}, r.CertificateThumbprint);
    field(Tag{13, L"Sha256Hash"}, r.Sha256Hash);
    field(Tag{14, L"Path"}, r.Path);
};

constexpr auto kApplicationControlFields = [](auto& r, auto&& field) {
    field(Tag{1, L"MonitorDllLoading"}, r.MonitorDllLoading);
    field(Tag{2, L"EnforsmentMode"}, r.EnforsmentMode);
    field(Tag{3, L"BlockUntrustedApplication"}, r.BlockUntrustedApplication);
    field(Tag{4, L"AllowTrustedApplication"}, r.AllowTrustedApplication);
    field(Tag{5, L"AllowUserOrGroups"}, r.AllowUserOrGroups);
    field(Tag{6, L"RuleCollection"}, r.RuleCollection);
};

// Every field but the second flag, which the reader takes on its own.
constexpr auto kRuleGeneratorFields = [](auto& r, auto&& field) {
    field(Tag{1, L"RuleForRunningApplication"}, r.RuleForRunningApplication);
    field(Tag{2, L"RulesForBinary"}, r.RulesForBinary);
    field(Tag{3, L"RulesForScriptOrMsi"}, r.RulesForScriptOrMsi);
    field(Tag{4, L"PathesToScan"}, r.PathesToScan);
    field(Tag{5, L"PrimaryCondition"}, r.PrimaryCondition);
    field(Tag{6, L"SecondaryCondition"}, r.SecondaryCondition);
    field(Tag{7, L"UserOrGroup"}, r.UserOrGroup);
    field(kAddResultTag, r.AddResultToZedIzadoruRules);
};

constexpr auto kRuleGeneratorTailFields = [](auto& r, auto&& field) {
    field(Tag{10, L"ExportGeneratedRulesToFile"}, r.ExportGeneratedRulesToFile);
    field(Tag{11, L"RuleNamePrefix"}, r.RuleNamePrefix);
};

// The depth of the rule being read on this thread; rules nest through their exclusions.
thread_local int rule_depth = 0;

class RuleDepthGuard {
public:
    explicit RuleDepthGuard(const Tag& tag) {
        if (rule_depth >= kMaxRuleDepth) {
            throw basalt::Serialization::ContainerElementAccessError(
                tag, basalt::Serialization::kElementInvalidData, detail::kTaskSettingsFile,
                __LINE__);
        }
        ++rule_depth;
    }
    ~RuleDepthGuard() { --rule_depth; }
    RuleDepthGuard(const RuleDepthGuard&) = delete;
    RuleDepthGuard& operator=(const RuleDepthGuard&) = delete;
};

}  // namespace

void RecordCodec<ApplicationControlRule>::Write(const ApplicationControlRule& record,
                                                IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kRuleFields);
}

void RecordCodec<ApplicationControlRule>::Read(ApplicationControlRule& record,
                                               const IContainer& container, SettingsForm form) {
    const RuleDepthGuard guard(Tag{8, L"RuleExcludes"});
    detail::ReadFields(record, container, form, 1, __LINE__, kRuleFields);
}

void RecordCodec<ApplicationControlSettings>::Write(const ApplicationControlSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kApplicationControlFields);
}

void RecordCodec<ApplicationControlSettings>::Read(ApplicationControlSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    detail::ReadFields(record, container, form, 1, __LINE__, kApplicationControlFields);
}

void RecordCodec<RuleGeneratorSettings>::Write(const RuleGeneratorSettings& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, [](auto& r, auto&& field) {
        kRuleGeneratorFields(r, field);
        field(kAddResultSecondTag, r.AddResultToZedIzadoruRules2);
        kRuleGeneratorTailFields(r, field);
    });
}

void RecordCodec<RuleGeneratorSettings>::Read(RuleGeneratorSettings& record,
                                              const IContainer& container, SettingsForm form) {
    // Forms written before field 9 had a name of its own hold it under the shared name: in the
    // in-memory tree as its own element (keyed by id), in containers keyed by name as the one
    // element left for both flags.
    const Tag& second_tag =
        container.HasElement(kAddResultSecondTag) ? kAddResultSecondTag : kAddResultSecondSharedTag;
    detail::ReadFields(record, container, form, 1, __LINE__, [&](auto& r, auto&& field) {
        kRuleGeneratorFields(r, field);
        field(second_tag, r.AddResultToZedIzadoruRules2);
        kRuleGeneratorTailFields(r, field);
    });
}

}  // namespace Orvex::Settings
