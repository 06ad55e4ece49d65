// The error the product's model code raises for a value it has no case for (an unknown event
// context type, settings section or task type, a policy of the wrong kind).
#pragma once

#include "basalt/util/error.h"
#include "product_error/basic_error.h"

#include <string>

namespace Orvex {

// Kind "ProductError", subsystem 4, the code (kept as 16 bits), and a description.
class ProductError : public BasicError {
public:
    // No description. file must be a literal (or outlive every copy); cause may be null.
    ProductError(int code, const char* file, int line, const basalt::Error* cause = nullptr);
    // message as the description.
    ProductError(int code, std::string message, const char* file, int line,
                 const basalt::Error* cause = nullptr);
};

}  // namespace Orvex
