// A seam for tests: a service whose next calls of a controller method fail, as a service that
// refuses them would. Defined in the service library.
#pragma once

#include "kernel/winerror.h"

#include <array>
#include <cstddef>
#include <string_view>

namespace Orvex::Service {

class Service;

namespace testing {

// The controller methods whose calls can be made to fail.
inline constexpr std::array<std::string_view, 10> kFailableCalls = {
    "GetTaskSettings", "SetTaskSettings", "GetTaskSchedule", "SetTaskSchedule", "GetTaskStatistics",
    "StartTaskRun",    "StopTask",        "GetAppSettings",  "GetTypedData",    "SetTypedData"};

// The next count calls of the method answer result and do nothing else (out values empty);
// false, nothing asked, for a method not in kFailableCalls, a result that is no failure or a
// count of 0. Asking again for the same method replaces what was asked.
bool FailNextCalls(Service& service, std::string_view method, HRESULT result,
                   std::size_t count = 1);
// The failures asked for and not yet answered, of every method.
std::size_t PendingFailures(Service& service);

}  // namespace testing
}  // namespace Orvex::Service
