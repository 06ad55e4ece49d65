// Reads arbitrary bytes as the service's export or import results and as a policy record through
// the result report builder: the outcome is always 0, 1 or 2, results that do not read give 2 and
// no items, and every item has a state of 0, 1 or 2 and texts that can be made.
#include "result_report_builder.h"

#include "datastruct/variant_helpers.h"

#include "com/owners.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <functional>
#include <memory>
#include <vector>

namespace {

void Check(const Orvex::ResultReportItem& item, int depth) {
    const int state = item.GetState();
    if (state < 0 || state > 2) std::abort();
    static_cast<void>(item.GetName());
    static_cast<void>(item.GetDescription());
    if (depth > 3) std::abort();
    if (const auto* storage = dynamic_cast<const Orvex::ResultReportItemStorageBase*>(&item)) {
        for (const auto& child : storage->children()) Check(*child, depth + 1);
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    // The first byte chooses the policy id, the second where the results end.
    const int policyId = data[0] % 21;
    const std::size_t split = 2 + (size > 2 ? data[1] % (size - 1) : 0);
    const std::vector<unsigned char> results(data + 2, data + std::min(split, size));
    const std::vector<unsigned char> policy(data + std::min(split, size), data + size);
    platform::unique_variant resultsVariant;
    platform::unique_variant policyVariant;
    if (!BinaryToVariant(results, resultsVariant.put())) return 0;
    if (!BinaryToVariant(policy, policyVariant.put())) return 0;
    auto policies = std::make_shared<Orvex::PolicyDataCollector>();
    policies->Set(policyId, *policyVariant.get());
    Orvex::ResultReportBuilder builder(Orvex::ConnectionHolder(), policies);
    Orvex::Settings::ImportExportOptions request;
    request.UserPermissions = (data[0] & 0x80) != 0;
    const int outcome = builder.ComputeOutcome(*resultsVariant.get(), request);
    if (outcome < 0 || outcome > 2) std::abort();
    const auto items = builder.BuildReportItems(*resultsVariant.get(), request);
    if (!items.empty() && items.size() != 3) std::abort();
    if (items.empty() && outcome != 2) std::abort();
    for (const auto& item : items) Check(*item, 0);
    for (int section = 0; section <= 10; ++section)
        static_cast<void>(builder.IsSectionMarked(section));
    return 0;
}
