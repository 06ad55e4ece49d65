// Reads arbitrary bytes as each policy record in the policy form. A failed read must leave its
// target as it was; a record read must read again to an equal record and apply to its settings.
#include "basalt/serialization/stldt_container.h"
#include "settings/policy_lock.h"
#include "settings/policy_ser.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>

namespace {

using basalt::Serialization::IContainer;

// Aborts rather than asserting, so a broken check still stops the run in builds that define
// NDEBUG, and rather than throwing, so no handler for std::exception can swallow it.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

// Settings is void for the records that apply to no settings record here.
template <class Policy, class Settings, class Mark>
void ReadAs(const IContainer& container, Mark mark) {
    // The mark sets both flags of one entry, so a failed read that resets or overwrites that entry
    // no longer compares equal to this record.
    Policy before;
    mark(before);
    Policy read = before;
    try {
        Orvex::Settings::ReadPolicy(read, container);
    } catch (const std::exception&) {
        Check(read == before);
        // The marked entry is mandatory, so an untouched target must still report a mandatory
        // field.
        Check(read.HasMandatoryField());
        return;
    }
    // Starts from the same marked record as the first read, so a difference between the two can
    // only come from the reading. It stands outside the try: bytes accepted once must be accepted
    // again, and an exception here ends the run.
    Policy again = before;
    Orvex::Settings::ReadPolicy(again, container);
    Check(again == read);
    Check(again.HasMandatoryField() == read.HasMandatoryField());
    Settings settings;
    // Compiled only for a Settings that has ScanScope.value; the default area gives ApplyPolicy an
    // element to work on.
    if constexpr (requires { settings.ScanScope.value; }) {
        settings.ScanScope.value.push_back(boost::make_shared<typename Settings::ScanArea>());
    }
    // The result is not compared; the step checks that applying what was read completes.
    Orvex::Settings::ApplyPolicy(read, settings);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    boost::shared_ptr<const IContainer> tree;
    try {
        tree = basalt::Serialization::StlDTree::CreateContainerFromBinary(data, size);
    } catch (const std::exception&) {
        return 0;
    }
    using namespace Orvex::Settings;
    // Generic because the marked entries differ in type; it needs only the two flags.
    const auto keep = [](auto& entry) {
        entry.mandatory = true;
        entry.keepOwnValue = true;
    };
    ReadAs<OasPolicy, OasSettings>(*tree, [&](auto& p) { keep(p.UseNubis); });
    ReadAs<SCPolicy, SCSettings>(*tree, [&](auto& p) { keep(p.HeuristicAnalyzerLevel); });
    ReadAs<BLPolicy, BLSettings>(*tree, [&](auto& p) { keep(p.RtpSelfRecoveryAttempts); });
    ReadAs<QuarantinePolicy, QuarantineSettings>(*tree, [&](auto& p) { keep(p.RestorePath); });
    ReadAs<BackupPolicy, BackupSettings>(*tree, [&](auto& p) { keep(p.RESTORE_PATH); });
    ReadAs<HSMPolicy, HSMSettings>(*tree, [&](auto& p) { keep(p.ActionType); });
    ReadAs<PredefinedTasksPolicy, PredefinedTasksSettings>(
        *tree, [&](auto& p) { keep(p.ICAPSCannerStartOptions); });
    ReadAs<NotificationPolicy, NotificationSettings>(
        *tree, [&](auto& p) { keep(p.TerminalUsersNotificationTimeout); });
    ReadAs<ReportingPolicy, ReportingSettings>(
        *tree, [&](auto& p) { keep(p.ApplicationControlEventsStoreSettings); });
    ReadAs<TrustedZonePolicy, TrustedZoneSettings>(*tree, [&](auto& p) { keep(p.ExclutionRules); });
    ReadAs<NubisServicePolicy, NubisServiceSettings>(*tree,
                                                     [&](auto& p) { keep(p.ConnectionOptions); });
    ReadAs<OdsPolicy, OdsSettings>(*tree, [&](auto& p) { keep(p.UseNubis); });
    return 0;
}
