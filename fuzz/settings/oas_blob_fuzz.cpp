// Reads arbitrary bytes as the on-access settings blob. A refused blob must leave the record as it
// was; a read one must write to a blob that reads back to the same service form.
#include "basalt/serialization/stldt_container.h"
#include "datastruct/variant_helpers.h"
#include "settings/oas_settings_blob.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

using Orvex::Settings::OasSettings;

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}

std::vector<char> FormOf(const OasSettings& record) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    Orvex::Settings::WriteOasSettings(record, *tree);
    std::vector<char> bytes;
    CheckAt(tree->GetBinary(bytes, false), __LINE__);
    return bytes;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<char>(data, data + size), blob.put())) return 0;
    OasSettings record;
    record.UseNubis.locked = true;
    const std::vector<char> before = FormOf(record);
    if (!Orvex::Settings::VariantToOasSettings(*blob.get(), record)) {
        CheckAt(FormOf(record) == before, __LINE__);
        return 0;
    }
    platform::unique_variant again;
    CheckAt(Orvex::Settings::OasSettingsToVariant(record, again.put()), __LINE__);
    OasSettings reread;
    CheckAt(Orvex::Settings::VariantToOasSettings(*again.get(), reread), __LINE__);
    CheckAt(FormOf(reread) == FormOf(record), __LINE__);
    return 0;
}
