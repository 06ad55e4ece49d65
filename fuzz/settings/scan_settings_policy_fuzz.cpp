// Hands arbitrary bytes to the scope editor's policy reader as the byte array it receives. A read
// that fails leaves the policy as it was; one that succeeds reads the same from the same bytes.
#include "datastruct/variant_helpers.h"
#include "settings/scan_settings_policy.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::vector<unsigned char> bytes(data, data + size);
    platform::unique_variant carried;
    if (!BinaryToVariant(bytes, carried.get())) return 0;
    Orvex::Settings::ScanSettingsPolicy policy;
    policy.SizeLimit.value = 12345;
    if (!Orvex::Settings::ScanSettingsPolicyFromVariant(*carried.get(), policy)) {
        Check(policy.SizeLimit.value == 12345);
        return 0;
    }
    Orvex::Settings::ScanSettingsPolicy again;
    Check(Orvex::Settings::ScanSettingsPolicyFromVariant(*carried.get(), again));
    Check(again == policy);
    return 0;
}
