// Policy records with every entry away from its default in value and marks, for the tests of
// reading, copying, comparing and applying them.
#pragma once

#include "settings/app_settings_v6.h"
#include "settings/control_task_policy.h"
#include "settings/lockable.h"
#include "settings/protection_policy.h"
#include "settings/scan_task_policy.h"
#include "settings/section_policy.h"
#include "settings/shared_list.h"
#include "settings/task_settings_v6.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <string>
#include <type_traits>
#include <vector>

namespace settings_testing {

// A record of each kind that lists hold, away from its defaults down to its nested lists.
template <class Record>
Record ListSample();

// Needed beside the integral template, which accepts bool too: there true + 7 would convert back
// to true and change nothing. A non-template overload wins when both match equally well.
inline void Bump(bool& value) { value = !value; }
// Appending changes the text whatever it held before, and the letter outside ASCII shows up a
// reader or copy that narrows characters.
inline void Bump(std::wstring& value) { value += L"\u0416-policy"; }
inline void Bump(std::vector<std::wstring>& value) { value.push_back(L"*.p\u0444"); }
inline void Bump(std::vector<unsigned char>& value) { value.push_back(0xA5); }
// The cast brings the promoted sum back to T, so an unsigned char of 250 becomes 1. For a signed
// type as wide as int or wider, the starting value must leave room for 7 more, since overflow is
// undefined.
template <class T>
requires std::is_integral_v<T>
void Bump(T& value) { value = static_cast<T>(value + 7); }
// ListSample is declared ahead of this template because a call without arguments finds only names
// already visible here.
template <class Record>
void Bump(Orvex::Settings::SharedList<Record>& value) {
    value.push_back(boost::make_shared<Record>(ListSample<Record>()));
}
template <class Name>
void Bump(Orvex::Settings::EnumerationRecord<Name>& value) {
    value.code += 2;
}
// A fixed value, not a step: the record changes only if its action was not 5 before, and a second
// Bump has no further effect.
inline void Bump(Orvex::Settings::ScanAction& value) { value.ActionType = 5; }
inline void Bump(Orvex::Settings::TaskStartOptions& value) {
    value.Mode = 5;
    value.Schedule.Enable = true;
    value.Schedule.UnitCount = 3;
    value.Schedule.ActivateTime = 0x07E6000C0F0A0B00LL;
}
inline void Bump(Orvex::Settings::ReportingSettings::EventStoreSettings& value) {
    value.EventSeverity = 1;
    value.UseCustomEvents = true;
    value.CustomEvents.push_back(
        boost::make_shared<Orvex::Settings::ReportingSettings::EventStoreSettings::EventParams>(
            9, false, true));
}
inline void Bump(Orvex::Settings::NubisConnectionOptions& value) {
    value.ProxyUsage = 2;
    value.DefaultProxy.ProxyServer = L"proxy.local";
    // Set three levels down, so a copy or comparison that stops at the outer record is caught.
    value.DefaultProxy.ProxyAuth.AuthPassword = {1, 2, 3};
}
inline void Bump(Orvex::Settings::NetAppConnectAsInfo& value) {
    value.EnableNetAppImpersonation = true;
    value.NetAppImpersonationLogin = L"filer\\svc";
    value.NetAppImpersonationPassword = {9, 8};
}
inline void Bump(Orvex::Settings::UpdateSourceOptions& value) {
    value.SourceType = 3;
    value.CustomSources.push_back(
        boost::make_shared<Orvex::Settings::UpdateSourceOptions::CustomSource>(L"ftp://u", false));
}
inline void Bump(Orvex::Settings::ProxySettings& value) {
    value.ProxyPort = 3128;
    value.PreferredCountry = L"ru";
}

inline void Bump(Orvex::Settings::Version6::ScanAction& value) { value.ActionType = 5; }
inline void Bump(Orvex::Settings::Version6::ReportingSettings::EventStoreSettings& value) {
    using Params = Orvex::Settings::Version6::ReportingSettings::EventStoreSettings::EventParams;
    value.EventSeverity = 1;
    value.UseCustomEvents = true;
    value.CustomEvents.push_back(boost::make_shared<Params>(9, false, true));
}

template <class Verdict>
Verdict VerdictSample() {
    Verdict verdict;
    verdict.Verdict = 4;
    auto certainty = boost::make_shared<typename Verdict::ActionsOnCertainty>();
    certainty->DetectCertainty = 2;
    // Verdict records come in two shapes, with a first and second action or with a single one. The
    // test runs at compile time, and the branch that does not fit is never instantiated.
    if constexpr (requires { certainty->FirstAction; }) {
        certainty->FirstAction.ActionType = 2;
        certainty->SecondAction.ActionType = 5;
    } else {
        certainty->Action.ActionType = 4;
    }
    verdict.Actions.push_back(certainty);
    return verdict;
}

template <class Record>
Record ListSample() {
    Record r;
    // Members, not type names, select the branch, and the order counts. A record with ScanSettings
    // has an AreaName too, so the AreaName test must come later, or the scan settings would keep
    // their defaults.
    if constexpr (requires { r.Verdict; }) {
        return VerdictSample<Record>();
    } else if constexpr (requires { r.ScanSettings; }) {
        r.AreaType = 5;
        r.AreaName = L"C:\\\u0414\u0430\u043d\u043d\u044b\u0435";
        r.AreaDesc = L"desc";
        auto& s = r.ScanSettings;
        // Some records keep ScanType as a bare LONG, others wrap it in an object with a value
        // member; the masks follow the same split.
        if constexpr (std::is_same_v<decltype(s.ScanType), LONG>) {
            s.ScanType = 4;
            s.ExcludeMasks = {L"*.tmp"};
        } else {
            s.ScanType.value = 4;
            s.ExcludeMasks.value = {L"*.tmp"};
        }
        return r;
    } else if constexpr (requires { r.AreaName; }) {
        r.AreaType = 8;
        r.AreaName = L"D:\\";
        return r;
    } else if constexpr (requires { r.HostNameMask; }) {
        r.HostNameMask = L"*.local";
        r.StartIPAddress = "127.0.0.1";
        r.FinishIPAddress = "127.0.0.9";
        return r;
    } else if constexpr (requires { r.ThroughputLimit; }) {
        r.EventType = 17;
        r.NotifyAdminUsingEmail = true;
        r.EmailSettings.Recipients = {L"admin@local"};
        r.CmdExecSettings.ImpersonationPassword = {4, 5};
        return r;
    } else if constexpr (requires { r.ExecuteModuleHash; }) {
        return Record(L"svc.exe", L"C:\\svc\\", {1, 2, 3}, 1, false);
    } else if constexpr (requires { r.ThreatNameMasks; }) {
        r.Objects.push_back(
            boost::make_shared<typename decltype(r.Objects)::value_type::element_type>(3,
                                                                                       L"C:\\x"));
        r.ThreatNameMasks = {L"EICAR*"};
        r.ApplyForICAPScanner = true;
        return r;
    } else if constexpr (requires { r.RuleExcludes; }) {
        r.NameOfRule = L"rule";
        r.Path = L"C:\\app.exe";
        // The nested rule is default-made on purpose of ending: calling ListSample here would
        // recurse without end.
        r.RuleExcludes.push_back(boost::make_shared<Record>());
        return r;
    } else {
        // The condition depends on Record, so it fails only when a record that matches no branch
        // is actually used.
        static_assert(sizeof(Record) == 0, "no sample for this record");
    }
}

// The previous version's list records that the generic sample does not fit.
template <>
inline Orvex::Settings::Version6::TrustedZoneSettings::ExclusionRule
ListSample<Orvex::Settings::Version6::TrustedZoneSettings::ExclusionRule>() {
    using Rule = Orvex::Settings::Version6::TrustedZoneSettings::ExclusionRule;
    // Like the specialization below, this has to be declared before anything instantiates
    // ListSample for its type.
    Rule r;
    r.Objects.push_back(boost::make_shared<Rule::Object>(3, L"C:\\x"));
    r.ThreatNameMasks = {L"EICAR*"};
    r.RuleDescription = L"\u041f\u0440\u0430\u0432\u0438\u043b\u043e";
    return r;
}

template <>
inline Orvex::Settings::Version6::UpdateCommonSettings::UpdateCustomSource
ListSample<Orvex::Settings::Version6::UpdateCommonSettings::UpdateCustomSource>() {
    return Orvex::Settings::Version6::UpdateCommonSettings::UpdateCustomSource(L"ftp://u", false);
}

// The entry with its value bumped and every mark set; keepOwnValue as given.
template <class T>
void BumpEntry(Orvex::Settings::PolicyEntry<T>& entry, bool keep_own_value) {
    // The type of the value picks the Bump overload. New overloads belong above this function,
    // since argument-dependent lookup does not search settings_testing for the Orvex types.
    Bump(entry.value);
    entry.keepOwnValue = keep_own_value;
    entry.mandatory = true;
    entry.valueLocked = true;
    // Policy and group get different texts, so swapping the two is noticed.
    entry.lockPolicy = L"\u041f\u043e\u043b\u0438\u0442\u0438\u043a\u0430";
    entry.lockGroup = L"Servers";
}

}  // namespace settings_testing
