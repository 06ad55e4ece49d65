// The failures asked of a service's calls, and the test seam over them.
#include "call_failures.h"

#include "service_seams.h"

#include "service_testing/call_failures.h"

#include "kernel/winerror.h"

#include <algorithm>

namespace Orvex::Service {

namespace detail {

// Keeps, per method name, a failure code and how many more calls get it. Tests file requests
// through FailNextCalls; Take consumes one per call and answers S_OK when none is left. A mutex
// guards the table in all three methods.
HRESULT CallFailures::Take(std::string_view method) {
    std::scoped_lock lock(mutex_);
    const auto found = asked_.find(method);
    if (found == asked_.end()) return S_OK;
    const HRESULT result = found->second.first;
    // Asked with count 2, the first call leaves 1 and the second erases the entry.
    if (--found->second.second == 0) asked_.erase(found);
    return result;
}

void CallFailures::Add(std::string_view method, HRESULT result, std::size_t count) {
    std::scoped_lock lock(mutex_);
    // A new request replaces the old one: 3 left, then 2 asked, leaves 2.
    asked_.insert_or_assign(std::string(method), std::pair{result, count});
}

std::size_t CallFailures::Pending() const {
    std::scoped_lock lock(mutex_);
    std::size_t pending = 0;
    for (const auto& [method, asked] : asked_) pending += asked.second;
    return pending;
}

}  // namespace detail

namespace testing {

bool FailNextCalls(Service& service, std::string_view method, HRESULT result, std::size_t count) {
    // Take decrements before testing for zero, so a count of 0 must not get in.
    if (!FAILED(result) || count == 0 ||
        std::find(kFailableCalls.begin(), kFailableCalls.end(), method) == kFailableCalls.end()) {
        return false;
    }
    ServiceSeams::Of(service).call_failures.Add(method, result, count);
    return true;
}

std::size_t PendingFailures(Service& service) {
    return ServiceSeams::Of(service).call_failures.Pending();
}

}  // namespace testing
}  // namespace Orvex::Service
