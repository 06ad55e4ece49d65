// A seam for tests: a service that keeps the replies of a controller method back until the test
// lets them go, as a slow service would. Defined in the service library.
#pragma once

#include <cstddef>
#include <string_view>

namespace Orvex::Service {

class Service;

namespace testing {

// The controller methods whose replies can be held.
inline constexpr std::string_view kHeldTaskSettings = "GetTaskSettings";

// From now on each call of the method waits before it replies, on its caller's thread, until
// ReleaseReplies; false (nothing held) for a method that cannot be held.
bool HoldReplies(Service& service, std::string_view method);
// Lets the waiting calls and those to come reply; the number that were waiting.
std::size_t ReleaseReplies(Service& service);
// The calls waiting now.
std::size_t HeldReplies(Service& service);

}  // namespace testing
}  // namespace Orvex::Service
