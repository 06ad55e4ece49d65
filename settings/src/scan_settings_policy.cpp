// The scan-settings policy's entry points over the on-demand policy reader.
#include "settings/scan_settings_policy.h"

#include "datastruct/record_io.h"
#include "settings/policy_form_view.h"
#include "settings/policy_ser.h"

namespace Orvex::Settings {
namespace {

constexpr const char* kFile = "settings/policy_ser";
constexpr std::int32_t kTooNewLine = 1663;
constexpr std::int32_t kTooOldLine = 1669;

}  // namespace

void DeserializeScanSettingsPolicy(ScanSettingsPolicy& policy,
                                   const basalt::Serialization::IContainer& container) {
    // The version is checked here so that a refusal names this reader's lines; the record reader
    // then accepts the same major.
    static_cast<void>(Orvex::detail::CheckRecordVersion(detail::PolicyValueContainer(container), 1,
                                                        kFile, kTooNewLine, kTooOldLine));
    ReadPolicy(policy, container);
}

bool ScanSettingsPolicyFromVariant(const VARIANT& variant, ScanSettingsPolicy& policy) noexcept {
    return Orvex::detail::RecordFromBytes(variant, policy, &DeserializeScanSettingsPolicy);
}

}  // namespace Orvex::Settings
