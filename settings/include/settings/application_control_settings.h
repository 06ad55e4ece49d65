// The settings of application control (the rules that allow or block the start of programs) and
// of the rule generator task that scans folders and running applications to produce such rules.
#pragma once

#include "settings/enumeration_record.h"
#include "settings/lockable.h"
#include "settings/shared_list.h"

#include "kernel/types.h"

#include <string>
#include <vector>

namespace Orvex::Settings {

// The account every user belongs to, in text form.
inline constexpr const wchar_t* kEveryoneSid = L"S-1-1-0";

// One rule; its exclusions are rules of the same kind, nested to any depth. Equality compares
// every field, the exclusions recursively.
struct ApplicationControlRule {
    bool operator==(const ApplicationControlRule&) const = default;

    RuleTypeEnumeration TypeOfRule{1};
    OriginTypeEnumeration OriginTypeOfRule{2};
    TargetTypeEnumeration TargetTypeOfRule{1};
    std::wstring NameOfRule;
    std::wstring DescriptionOfRule;
    std::wstring UserOrGroupOfRule = kEveryoneSid;
    ActionTypeEnumeration ActionOfRule{1};
    SharedList<ApplicationControlRule> RuleExcludes;
    bool UseCertificateSubject = false;
    std::wstring CertificateSubject;
    bool UseCertificateThumbprint = false;
    std::wstring CertificateThumbprint;
    std::wstring Sha256Hash;
    std::wstring Path;
};

// Every field is lockable; equality compares effective values, lists in order.
struct ApplicationControlSettings {
    bool operator==(const ApplicationControlSettings&) const = default;

    Lockable<bool> MonitorDllLoading{false};
    Lockable<EnforcementModeTypeEnumeration> EnforsmentMode;
    Lockable<bool> BlockUntrustedApplication{false};
    Lockable<bool> AllowTrustedApplication{false};
    Lockable<std::vector<std::wstring>> AllowUserOrGroups;
    Lockable<SharedList<ApplicationControlRule>> RuleCollection;
};

// Every field is lockable; equality compares effective values.
struct RuleGeneratorSettings {
    bool operator==(const RuleGeneratorSettings&) const = default;

    Lockable<bool> RuleForRunningApplication{false};
    Lockable<bool> RulesForBinary{true};
    Lockable<bool> RulesForScriptOrMsi{false};
    Lockable<std::vector<std::wstring>> PathesToScan;
    Lockable<RuleTypeEnumeration> PrimaryCondition{RuleTypeEnumeration{1}, RuleTypeEnumeration{1}};
    Lockable<RuleTypeEnumeration> SecondaryCondition{RuleTypeEnumeration{2},
                                                     RuleTypeEnumeration{1}};
    Lockable<std::wstring> UserOrGroup{kEveryoneSid};
    Lockable<bool> AddResultToZedIzadoruRules{false};
    // Note: older writers stored this flag under the name of the one above; see the reader.
    Lockable<bool> AddResultToZedIzadoruRules2{false};
    Lockable<std::wstring> ExportGeneratedRulesToFile;
    Lockable<std::wstring> RuleNamePrefix;
};

}  // namespace Orvex::Settings
