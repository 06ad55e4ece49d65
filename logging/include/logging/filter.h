// Filters that a sink may ask about each event, and their chaining.
#pragma once

#include <memory>

namespace logging {

struct log_event;

struct filter {
    // Verdicts of decide; any value but reject and undecided accepts.
    enum verdict : int { accept = 0, reject = 1, undecided = 2 };

    virtual int decide(const log_event& event) = 0;
    virtual ~filter() = default;
};

// Asks first; only when it answers undecided and second is set, second answers.
// Note: an empty first counts as undecided.
struct chained_filter : filter {
    chained_filter(std::shared_ptr<filter> first, std::shared_ptr<filter> second);
    int decide(const log_event& event) override;

    std::shared_ptr<filter> first;
    std::shared_ptr<filter> second;
};

// A new chained_filter of a and b; (a + b) + c asks a, then b, then c while they are undecided.
std::shared_ptr<filter> operator+(const std::shared_ptr<filter>& a,
                                  const std::shared_ptr<filter>& b);

}  // namespace logging
