// Builds rows VARIANTs from the input as a host could send them (any element types, references,
// byte arrays, any bounds and dimension counts), sometimes with a lock that fails, and feeds them
// to every list decoder. A decoder that fails leaves its records as they were; records decoded
// build rows that decode to the same records.
#include "../../mmc/listpane/rows/tests/record_samples.h"
#include "../basalt/row_builder.h"
#include "basalt/opl/variant_rows.h"
#include "listrows/row_decoders.h"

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

void Check(bool condition) {
    if (!condition) std::abort();
}

template <class R>
bool SameRecords(const std::vector<R>& a, const std::vector<R>& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!listrows_test::Same(a[i], b[i])) return false;
    }
    return true;
}

// Runs decode on the page; a false result leaves the records as they were, and what was
// decoded rebuilds into rows that decode the same.
template <class R>
void Decode(const VARIANT& page, bool (*decode)(const VARIANT&, std::vector<R>&)) {
    static const R kSentinel;
    std::vector<R> records(1, kSentinel);
    const std::vector<R> before = records;
    if (!decode(page, records)) {
        Check(SameRecords(records, before));
        return;
    }
    platform::testing::CancelSafeArrayFailures();
    for (const R& record : records) {
        platform::unique_variant row;
        Check(Orvex::Rpt::RecordToRow(record, row.get()));
        R again;
        Check(Orvex::Rpt::ExtractRecord(*row.get(), again));
        Check(listrows_test::Same(again, record));
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    FuzzedDataProvider in(data, size);
    const bool fail_lock = in.ConsumeIntegralInRange(0, 3) == 0;
    const unsigned lock_skip = in.ConsumeIntegralInRange(0, 6);
    RowBuilder builder(in);
    const platform::unique_variant page = builder.Page();
    using namespace Orvex::Rpt;
    for (int decoder = 0; decoder < 5; ++decoder) {
        if (fail_lock) platform::testing::FailNextSafeArrayLock(lock_skip);
        switch (decoder) {
            case 0:
                Decode(*page.get(), ExtractObjectRecords);
                break;
            case 1:
                Decode(*page.get(), ExtractTaskRecords);
                break;
            case 2:
                Decode(*page.get(), ExtractTaskDetailRecords);
                break;
            case 3:
                Decode(*page.get(), ExtractAuditRecords);
                break;
            default:
                Decode(*page.get(), ExtractHistTaskSettings);
                break;
        }
        platform::testing::CancelSafeArrayFailures();
        TaskRecord kept;
        const TaskRecord before = kept;
        if (!ExtractRecord(*page.get(), kept)) Check(listrows_test::Same(kept, before));
    }
    return 0;
}
