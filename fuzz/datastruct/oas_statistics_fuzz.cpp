// Reads arbitrary bytes as an on-access statistics reply. A refused reply must leave the record as
// it was; a read one must write and read back to itself.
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

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<char>(data, data + size), blob.put())) return 0;
    Orvex::OasTaskStatistics record;
    record.Counter20 = 5;
    const Orvex::OasTaskStatistics before = record;
    if (!Orvex::UnpackOasStatistics(*blob.get(), record)) {
        CheckAt(record == before, __LINE__);
        return 0;
    }
    platform::unique_variant again;
    CheckAt(Orvex::OasTaskStatisticsSerializer::ToVariant(record, again.put()), __LINE__);
    Orvex::OasTaskStatistics reread;
    CheckAt(Orvex::UnpackOasStatistics(*again.get(), reread), __LINE__);
    CheckAt(reread == record, __LINE__);
    return 0;
}
