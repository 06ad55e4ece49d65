// Reads arbitrary bytes, as the service delivers the trusted-zone section, into the section's
// record. A failed read must leave the record as it was; a record that reads must pack and read
// back equal, policy values and locks included.
#include "trusted_zone_pack.h"

#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

namespace S = Orvex::Settings;

template <class T>
bool Same(const S::Lockable<T>& a, const S::Lockable<T>& b) {
    return a.value == b.value && a.policyValue == b.policyValue && a.locked == b.locked;
}

bool Same(const S::TrustedZoneSettings& a, const S::TrustedZoneSettings& b) {
    return Same(a.TrustedProcessesEnabled, b.TrustedProcessesEnabled) &&
           Same(a.TrustedProcesses, b.TrustedProcesses) &&
           Same(a.TrustAllBackupReadOperations, b.TrustAllBackupReadOperations) &&
           Same(a.ExclutionRules, b.ExclutionRules);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<unsigned char>(data, data + size), blob.get())) return 0;
    S::TrustedZoneSettings settings;
    settings.TrustedProcessesEnabled.value = true;
    const S::TrustedZoneSettings before = settings;
    if (!Orvex::UnpackTrustedZoneSettings(*blob.get(), settings)) {
        if (!Same(settings, before)) std::abort();
        return 0;
    }
    platform::unique_variant packed;
    if (!Orvex::PackTrustedZoneSettings(settings, packed.get())) return 0;
    S::TrustedZoneSettings again;
    if (!Orvex::UnpackTrustedZoneSettings(*packed.get(), again)) std::abort();
    if (!Same(again, settings)) std::abort();
    return 0;
}
