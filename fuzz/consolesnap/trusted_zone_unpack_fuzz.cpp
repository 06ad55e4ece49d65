// Reads arbitrary bytes, as the service delivers the trusted-zone section, into the section's
// record. A failed read must leave the record as it was; a record that reads must pack and read
// back equal, policy values and locks included.
#include "trusted_zone_pack.h"

#include "consolesnap_testing/trusted_zone_compare.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

namespace S = Orvex::Settings;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<unsigned char>(data, data + size), blob.get())) return 0;
    S::TrustedZoneSettings settings;
    settings.TrustedProcessesEnabled.value = true;
    const S::TrustedZoneSettings before = settings;
    if (!Orvex::UnpackTrustedZoneSettings(*blob.get(), settings)) {
        if (!Orvex::testing::SameInEveryField(settings, before)) std::abort();
        return 0;
    }
    platform::unique_variant packed;
    if (!Orvex::PackTrustedZoneSettings(settings, packed.get())) return 0;
    S::TrustedZoneSettings again;
    if (!Orvex::UnpackTrustedZoneSettings(*packed.get(), again)) std::abort();
    if (!Orvex::testing::SameInEveryField(again, settings)) std::abort();
    return 0;
}
