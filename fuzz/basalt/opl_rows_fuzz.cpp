// Builds rows and pages of rows from the input as a peer could send them (any element types,
// references, byte arrays, any bounds and dimension counts, null texts and arrays), sometimes
// with a lock that fails, and feeds them to every row reader. A reader that fails leaves its
// output as it was; objects read back convert to rows that read back to the same objects.
#include "row_builder.h"

#include "basalt/opl/qb_objects.h"
#include "basalt/opl/variant_rows.h"

#include "com/bstr.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"
#include "testing/fault_injection.h"

#include <fuzzer/FuzzedDataProvider.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <exception>
#include <string>
#include <tuple>
#include <vector>

namespace {

using fuzz_rows::RowBuilder;

auto Fields(const qb::object& o) {
    return std::tie(o.uuid, o.path, o.name, o.virname, o.virtype, o.level, o.time, o.size, o.status,
                    o.sent, o.user);
}

void Check(bool condition) {
    if (!condition) std::abort();
}

// Runs read; a failure or an error must leave the output equal to before.
template <class Output, class Read, class Same>
bool ReadChecked(Output& output, Read&& read, Same&& same) {
    const Output before = output;
    bool ok = false;
    try {
        ok = read(output);
    } catch (const _com_error&) {
    } catch (const std::exception&) {
    }
    if (!ok) Check(same(output, before));
    return ok;
}

bool SameObjects(const std::vector<qb::object>& a, const std::vector<qb::object>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (a[i].rowid() != b[i].rowid() || Fields(a[i]) != Fields(b[i])) return false;
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool fail_lock = in.ConsumeIntegralInRange(0, 3) == 0;
    const unsigned lock_skip = in.ConsumeIntegralInRange(0, 6);
    RowBuilder builder(in);
    const platform::unique_variant page = builder.Page();
    if (fail_lock) platform::testing::FailNextSafeArrayLock(lock_skip);

    static const qb::object kSentinel;
    std::vector<qb::object> objects(1, kSentinel);
    const bool extracted = ReadChecked(
        objects, [&](auto& out) { return qb::ExtractObjects(*page.get(), out); }, SameObjects);
    std::vector<long long> ids = {7};
    ReadChecked(
        ids, [&](auto& out) { return basalt::opl::VariantToRowIds(*page.get(), out); },
        [](const auto& a, const auto& b) { return a == b; });
    std::vector<char> bytes = {'?'};
    ReadChecked(
        bytes, [&](auto& out) { return basalt::opl::ExtractCharArray(*page.get(), out); },
        [](const auto& a, const auto& b) { return a == b; });
    std::vector<qb::object> single(1, kSentinel);
    ReadChecked(
        single, [&](auto& out) { return qb::RowToObject(*page.get(), out[0]); }, SameObjects);
    long long id = 3;
    if (!basalt::opl::VariantToRowId(*page.get(), id)) Check(id == 3);
    platform::testing::CancelSafeArrayFailures();

    // What was read is written again and reads back the same.
    if (!extracted) return 0;
    for (const qb::object& object : objects) {
        platform::unique_variant row;
        Check(qb::ObjectToRow(object, row.get()));
        qb::object again;
        Check(qb::RowToObject(*row.get(), again));
        Check(again.rowid() == object.rowid() && Fields(again) == Fields(object));
    }
    return 0;
}
