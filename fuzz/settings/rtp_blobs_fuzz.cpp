// Reads arbitrary bytes as the cloud reputation and as the script checker settings blob. A refused
// blob must leave the record as it was; a read one must write to a blob that reads back to the
// same service form.
#include "basalt/serialization/stldt_container.h"
#include "datastruct/variant_helpers.h"
#include "settings/nubis_settings_blob.h"
#include "settings/script_checker_settings_blob.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// The caller passes its own __LINE__, so the message names the check that failed even though they
// all abort from this one place.
void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}

// Serializes the record into a fresh tree and returns the tree's binary form. Check compares these
// bytes rather than the records, so two records count as equal when their written forms match.
template <class Record>
std::vector<char> FormOf(const Record& record,
                         void (*write)(const Record&, basalt::Serialization::IContainer&)) {
    const auto tree = basalt::Serialization::StlDTree::CreateContainer();
    write(record, *tree);
    std::vector<char> bytes;
    CheckAt(tree->GetBinary(bytes, false), __LINE__);
    return bytes;
}

// The record comes in by value because unpack writes into it, and the caller's copy stays
// untouched.
template <class Record>
void Check(const VARIANT& blob, Record record,
           void (*write)(const Record&, basalt::Serialization::IContainer&),
           bool (*pack)(const Record&, VARIANT*) noexcept,
           bool (*unpack)(const VARIANT&, Record&) noexcept) {
    // Taken before unpack runs, since unpack gets this same record and a partial write could not
    // be detected afterwards.
    const std::vector<char> before = FormOf(record, write);
    if (!unpack(blob, record)) {
        CheckAt(FormOf(record, write) == before, __LINE__);
        return;
    }
    platform::unique_variant again;
    CheckAt(pack(record, again.put()), __LINE__);
    // Starts as a default record, not a copy, so a value lost in packing or reading shows up as a
    // difference unless it equals the default.
    Record reread;
    CheckAt(unpack(*again.get(), reread), __LINE__);
    CheckAt(FormOf(reread, write) == FormOf(record, write), __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    using namespace Orvex::Settings;
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<char>(data, data + size), blob.put())) return 0;
    NubisServiceSettings nubis;
    nubis.SendTimeOut.locked = true;
    Check(*blob.get(), nubis, &SerializeNubisServiceSettings, &PackNubisServiceSettings,
          &UnpackNubisServiceSettings);
    SCSettings sc;
    sc.HeuristicAnalyzerLevel.locked = true;
    Check(*blob.get(), sc, &WriteScSettings, &ScSettingsToVariant, &VariantToScSettings);
    return 0;
}
