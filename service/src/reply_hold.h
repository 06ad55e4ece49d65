// The gate a controller call passes before it replies: open unless a test holds the replies of
// that call, then shut until the test releases them.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace Orvex::Service::detail {

class ReplyHold {
public:
    // Waits while the method's replies are held; returns at once otherwise.
    void Pass(std::string_view method);
    // Holds the method's replies from now on.
    void Hold(std::string_view method);
    // Lets every held call and those to come reply; the number that were waiting.
    std::size_t Release();
    // The calls waiting now.
    std::size_t Waiting() const;

private:
    mutable std::mutex mutex_;
    std::condition_variable released_;
    std::set<std::string, std::less<>> held_;
    std::size_t waiting_ = 0;
    std::size_t generation_ = 0;  // one more each Release, so a woken call knows it may go
};

}  // namespace Orvex::Service::detail
