// DriveListFromVariant over VARIANTs built from the input (variant_builder.h): it answers true or
// false and never raises; a refused list leaves the drives as they were, and a read one holds
// the entries of the packed form in order.
#include "browsing_source.h"
#include "variant_builder.h"

#include "tool/system/fs_enumerator.h"

#include <cstddef>
#include <cstdint>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzing::Require;
    platform::unique_variant value;
    fuzzing::Builder(data, size).Build(value.get(), 0);
    using Orvex::TreePane::DriveEntry;
    std::vector<DriveEntry> drives{{5, L"sentinel"}};
    if (!Orvex::TreePane::DriveListFromVariant(*value.get(), drives)) {
        Require(drives.size() == 1 && drives[0].kind == 5 && drives[0].name == L"sentinel");
        return 0;
    }
    std::vector<FileSystemEntry> entries;
    Require(EntriesFromVariant(*value.get(), entries) && entries.size() == drives.size());
    for (std::size_t i = 0; i < entries.size(); ++i) {
        Require(drives[i].kind == entries[i].type && drives[i].name == entries[i].name);
    }
    return 0;
}
