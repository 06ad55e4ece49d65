// The reply gate and the test seam over it.
#include "reply_hold.h"

#include "service_seams.h"

#include "service_testing/reply_hold.h"

namespace Orvex::Service {

namespace detail {

void ReplyHold::Pass(std::string_view method) {
    std::unique_lock lock(mutex_);
    if (held_.find(method) == held_.end()) return;
    // The generation is noted under the lock, so only a Release after this point lets the call go,
    // and a spurious wake-up goes back to waiting. The predicate does not look at held_: a new
    // Hold right after the Release cannot trap this call again.
    const std::size_t generation = generation_;
    ++waiting_;
    released_.wait(lock, [&] { return generation_ != generation; });
    --waiting_;
}

void ReplyHold::Hold(std::string_view method) {
    std::scoped_lock lock(mutex_);
    held_.emplace(method);
}

std::size_t ReplyHold::Release() {
    std::size_t waiting = 0;
    {
        std::scoped_lock lock(mutex_);
        held_.clear();
        ++generation_;
        // Read under the same lock as the new generation; woken calls need the mutex before they
        // can lower the count.
        waiting = waiting_;
    }
    released_.notify_all();
    return waiting;
}

std::size_t ReplyHold::Waiting() const {
    std::scoped_lock lock(mutex_);
    return waiting_;
}

}  // namespace detail

namespace {

detail::ReplyHold& HoldOf(Service& service) { return ServiceSeams::Of(service).reply_hold; }

}  // namespace

namespace testing {

bool HoldReplies(Service& service, std::string_view method) {
    if (method != kHeldTaskSettings) return false;
    HoldOf(service).Hold(method);
    return true;
}

std::size_t ReleaseReplies(Service& service) { return HoldOf(service).Release(); }

std::size_t HeldReplies(Service& service) { return HoldOf(service).Waiting(); }

}  // namespace testing
}  // namespace Orvex::Service
