/*
 * Joins two filters into one that asks the first and turns to the second only while the verdict is
 * undecided; a null filter on either side counts as undecided.
 */
#include "logging/filter.h"

#include <utility>

namespace logging {

chained_filter::chained_filter(std::shared_ptr<filter> first, std::shared_ptr<filter> second)
    : first(std::move(first)), second(std::move(second)) {}

int chained_filter::decide(const log_event& event) {
    const int verdict = first ? first->decide(event) : undecided;
    if (verdict == undecided && second) return second->decide(event);
    return verdict;
}

std::shared_ptr<filter> operator+(const std::shared_ptr<filter>& a,
                                  const std::shared_ptr<filter>& b) {
    return std::make_shared<chained_filter>(a, b);
}

}  // namespace logging
