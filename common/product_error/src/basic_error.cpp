// The product's error base.
#include "product_error/basic_error.h"

#include <utility>

namespace Orvex {

BasicError::BasicError(basalt::ErrorContextPtr detail, const basalt::Error* cause)
    : basalt::Error(std::move(detail), cause) {}

}  // namespace Orvex
