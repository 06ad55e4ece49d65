// EntriesFromVariant and EntryFromVariant over VARIANTs built from the input (variant_builder.h).
// A failed read leaves the output as it was; a read list packs back to the same entries.
#include "variant_builder.h"

#include "tool/system/fs_enumerator.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using fuzzing::Require;
    platform::unique_variant value;
    fuzzing::Builder(data, size).Build(value.get(), 0);

    const std::vector<FileSystemEntry> before{{5, L"sentinel", true}};
    std::vector<FileSystemEntry> entries = before;
    if (!EntriesFromVariant(*value.get(), entries)) {
        Require(entries == before);
    } else {
        platform::unique_variant packed;
        Require(EntriesToVariant(entries, packed.get()));
        std::vector<FileSystemEntry> again;
        Require(EntriesFromVariant(*packed.get(), again) && again == entries);
    }
    FileSystemEntry entry{5, L"sentinel", true};
    try {
        if (!EntryFromVariant(*value.get(), entry)) Require(entry == before.front());
    } catch (LONG element) {
        Require(element >= 0 && element <= 2);
        Require(entry == before.front());
    }
    return 0;
}
