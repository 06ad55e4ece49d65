// The keyed forms of the application control and rule generator settings.
#include "settings/application_control_settings_ser.h"

#include "record_fields.h"

#include "basalt/serialization/errors.h"
#include "basalt/serialization/xml_container.h"
#include "settings/child_record_copies.h"

#include <cstddef>
#include <utility>

namespace Orvex::Settings {
namespace {

using basalt::Serialization::IContainer;
using basalt::Serialization::Tag;
using basalt::Serialization::VersionInfo;

constexpr VersionInfo kVersion10{1, 0};

// The readers of a rule in either form and of the plain forms name the settings file's source and
// lines of their own; an enumeration record names the lines of the place that holds it.
constexpr const char* kPlainFile = "settings\\task_settings_ser";
constexpr detail::VersionLines kRuleLines{5298, 5304};
constexpr detail::VersionLines kApplicationControlLines{5427, 5433};
constexpr detail::VersionLines kRuleGeneratorLines{5601, 5607};

// Fields 8 and 9 share one name. The tree (keyed by id) and XML (a second element of the name)
// hold both under it; the VARIANT container, which keeps one element per name, holds field 9
// under a name of its own. Readers take either.
constexpr Tag kAddResultTag{8, L"AddResultToZedIzadoruRules"};
constexpr Tag kAddResultSecondTag{9, L"AddResultToZedIzadoruRules2"};
constexpr Tag kAddResultSecondSharedTag{9, L"AddResultToZedIzadoruRules"};

constexpr auto kRuleFields = [](auto& r, auto&& field) {
    field(Tag{1, L"TypeOfRule"}, AsCopy<RuleRuleTypeCopy>(r.TypeOfRule));
    field(Tag{2, L"OriginTypeOfRule"}, AsCopy<RuleOriginTypeCopy>(r.OriginTypeOfRule));
    field(Tag{3, L"TargetTypeOfRule"}, AsCopy<RuleTargetTypeCopy>(r.TargetTypeOfRule));
    field(Tag{4, L"NameOfRule"}, r.NameOfRule);
    field(Tag{5, L"DescriptionOfRule"}, r.DescriptionOfRule);
    field(Tag{6, L"UserOrGroupOfRule"}, r.UserOrGroupOfRule);
    field(Tag{7, L"ActionOfRule"}, AsCopy<RuleActionTypeCopy>(r.ActionOfRule));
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
    field(Tag{2, L"EnforsmentMode"}, AsCopy<EnforcementModeTypeCopy>(r.EnforsmentMode));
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
    field(Tag{5, L"PrimaryCondition"}, AsCopy<RuleGeneratorRuleTypeCopy>(r.PrimaryCondition));
    field(Tag{6, L"SecondaryCondition"}, AsCopy<RuleGeneratorRuleTypeCopy>(r.SecondaryCondition));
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
        if (rule_depth >= kMaxDepth) {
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

// The plain form of the rule generator's second flag: under its own name; else, in a settings
// file that holds both flags under the shared name, from the second element of that name; else
// from the shared name.
void ReadPlainSecondFlag(const IContainer& container, Lockable<bool>& field) {
    if (container.HasElement(kAddResultSecondTag)) {
        GetField(container, kAddResultSecondTag, field, SettingsForm::kPlain);
        return;
    }
    bool value = false;
    if (!basalt::Serialization::Xml::GetNthElement(container, kAddResultSecondSharedTag, 1,
                                                   value)) {
        container.Get(kAddResultSecondSharedTag, value);
    }
    Lockable<bool> read = field;
    read.value = value;
    read.policyValue = false;
    read.locked = false;
    field = read;
}

// Writes the second flag after the first: in the plain form of XML as a second element of the
// shared name, in the tree under the shared name, else under its own name.
void WriteSecondFlag(IContainer& container, const Lockable<bool>& field, SettingsForm form) {
    if (form == SettingsForm::kPlain && basalt::Serialization::Xml::AppendElement(
                                            container, kAddResultSecondSharedTag, field.value)) {
        return;
    }
    const bool keyed_by_id =
        dynamic_cast<const basalt::Serialization::IGetBinarySupport*>(&container) != nullptr;
    PutField(container, keyed_by_id ? kAddResultSecondSharedTag : kAddResultSecondTag, field, form);
}

}  // namespace

void RecordCodec<ApplicationControlRule>::Write(const ApplicationControlRule& record,
                                                IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kRuleFields);
}

void RecordCodec<ApplicationControlRule>::Read(ApplicationControlRule& record,
                                               const IContainer& container, SettingsForm form) {
    const RuleDepthGuard guard(Tag{8, L"RuleExcludes"});
    detail::ReadFieldsOf(kPlainFile, record, container, form, 1, kRuleLines, kRuleFields);
}

void RecordCodec<ApplicationControlSettings>::Write(const ApplicationControlSettings& record,
                                                    IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, kApplicationControlFields);
}

void RecordCodec<ApplicationControlSettings>::Read(ApplicationControlSettings& record,
                                                   const IContainer& container, SettingsForm form) {
    if (form != SettingsForm::kPlain) {
        detail::ReadFields(record, container, form, 1, __LINE__, kApplicationControlFields);
        return;
    }
    detail::ReadFieldsOf(kPlainFile, record, container, form, 1, kApplicationControlLines,
                         kApplicationControlFields);
}

void RecordCodec<RuleGeneratorSettings>::Write(const RuleGeneratorSettings& record,
                                               IContainer& container, SettingsForm form) {
    detail::WriteFields(record, container, form, kVersion10, [&](auto& r, auto&& field) {
        kRuleGeneratorFields(r, field);
        WriteSecondFlag(container, r.AddResultToZedIzadoruRules2, form);
        kRuleGeneratorTailFields(r, field);
    });
}

void RecordCodec<RuleGeneratorSettings>::Read(RuleGeneratorSettings& record,
                                              const IContainer& container, SettingsForm form) {
    if (form == SettingsForm::kPlain) {
        detail::ReadFieldsOf(kPlainFile, record, container, form, 1, kRuleGeneratorLines,
                             [&](auto& r, auto&& field) {
                                 kRuleGeneratorFields(r, field);
                                 ReadPlainSecondFlag(container, r.AddResultToZedIzadoruRules2);
                                 kRuleGeneratorTailFields(r, field);
                             });
        return;
    }
    // The tree holds field 9 under the shared name as its own element (keyed by id); older
    // containers keyed by name hold only the one element left for both flags.
    const Tag& second_tag =
        container.HasElement(kAddResultSecondTag) ? kAddResultSecondTag : kAddResultSecondSharedTag;
    detail::ReadFields(record, container, form, 1, __LINE__, [&](auto& r, auto&& field) {
        kRuleGeneratorFields(r, field);
        field(second_tag, r.AddResultToZedIzadoruRules2);
        kRuleGeneratorTailFields(r, field);
    });
}

}  // namespace Orvex::Settings
