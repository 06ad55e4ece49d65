// A COM error carried into the product's errors, as the cause of the error a caller raises.
#pragma once

#include "product_error/basic_error.h"

#include "com/com_error.h"

namespace Orvex {

// Kind "ComError", subsystem 3, the HRESULT as code, the COM error's description (empty when it
// has none, or when it has no ANSI form).
class ComError : public BasicError {
public:
    // file must be a literal (or outlive every copy).
    ComError(const _com_error& error, const char* file, int line);
};

}  // namespace Orvex
