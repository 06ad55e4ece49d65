// The failures a test asks of a service's next calls of a controller method: each such call
// answers the failure in place of its work.
#pragma once

#include "kernel/winerror.h"

#include <cstddef>
#include <map>
#include <mutex>
#include <string>
#include <string_view>
#include <utility>

namespace Orvex::Service::detail {

class CallFailures {
public:
    // The failure the call answers, taken from those asked for; S_OK when none is.
    HRESULT Take(std::string_view method);
    // The next count calls of the method answer result.
    void Add(std::string_view method, HRESULT result, std::size_t count);
    // The failures not yet taken.
    std::size_t Pending() const;

private:
    mutable std::mutex mutex_;
    std::map<std::string, std::pair<HRESULT, std::size_t>, std::less<>> asked_;
};

}  // namespace Orvex::Service::detail
