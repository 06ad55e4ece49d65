// Reads arbitrary bytes as a script checking and as a cloud reputation statistics reply. A refused
// reply must leave the record as it was; a read one must write and read back to itself.
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}

template <class Record, class Serializer>
void Check(const VARIANT& blob, bool (*unpack)(const VARIANT&, Record&) noexcept) {
    Record record;
    const Record before = record;
    if (!unpack(blob, record)) {
        CheckAt(record == before, __LINE__);
        return;
    }
    platform::unique_variant again;
    CheckAt(Serializer::ToVariant(record, again.put()), __LINE__);
    Record reread;
    CheckAt(unpack(*again.get(), reread), __LINE__);
    CheckAt(reread == record, __LINE__);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<char>(data, data + size), blob.put())) return 0;
    Check<Orvex::ScTaskStatistics, Orvex::ScTaskStatisticsSerializer>(
        *blob.get(), &Orvex::VariantToScStatistics);
    Check<Orvex::NubisTaskStatistics, Orvex::NubisTaskStatisticsSerializer>(
        *blob.get(), &Orvex::UnpackNubisStatistics);
    return 0;
}
