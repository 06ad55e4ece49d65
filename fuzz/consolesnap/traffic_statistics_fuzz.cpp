// Reads arbitrary bytes, as the service delivers a traffic task's statistics, with the mail and
// the web unpackers. A failed read must leave the counters as they were; counters that read
// must be those of the record, and the record written again must read back the same.
#include "traffic_statistics.h"

#include "datastruct/record_io.h"
#include "datastruct/task_statistics_ser.h"
#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

namespace {

template <class Record, std::size_t N, class Unpack, class Counters, class Write>
void Check(const VARIANT& blob, Unpack unpack, Counters counters, Write write) {
    std::array<ULONG, N> out;
    out.fill(0xA5A5A5A5u);
    const std::array<ULONG, N> before = out;
    if (!unpack(blob, out)) {
        if (out != before) std::abort();
        return;
    }
    Record record;
    if (!Orvex::FromVariant(blob, record)) std::abort();
    if (out != counters(record)) std::abort();
    platform::unique_variant again;
    if (!Orvex::detail::RecordToBytes(record, again.get(), write)) return;
    std::array<ULONG, N> reread{};
    if (!unpack(*again.get(), reread) || reread != out) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    platform::unique_variant blob;
    if (!BinaryToVariant(std::vector<unsigned char>(data, data + size), blob.get())) return 0;
    Check<Orvex::MailTrafficTaskStatistics, 19>(*blob.get(), Orvex::UnpackMailTrafficCounters,
                                                Orvex::MailTrafficCounters,
                                                Orvex::SerializeMailTrafficStatistics);
    Check<Orvex::WebTrafficTaskStatistics, 17>(*blob.get(), Orvex::UnpackWebTrafficCounters,
                                               Orvex::WebTrafficCounters,
                                               Orvex::SerializeWebTrafficStatistics);
    return 0;
}
