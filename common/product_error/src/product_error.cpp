// The product error's detail.
#include "product_error/product_error.h"

#include <cstdint>
#include <string>
#include <utility>

namespace Orvex {
namespace {

// Both constructors end in the one taking a message, which builds the detail and passes it with
// the cause to BasicError.
constexpr std::uint16_t kProductSubsystem = 4;

}  // namespace

ProductError::ProductError(int code, const char* file, int line, const basalt::Error* cause)
    : ProductError(code, std::string(), file, line, cause) {}

// The cast keeps the low 16 bits of code: 0x12345 is stored as 0x2345, and -1 as 0xFFFF.
ProductError::ProductError(int code, std::string message, const char* file, int line,
                           const basalt::Error* cause)
    : BasicError(new basalt::ErrorContext("ProductError", kProductSubsystem,
                                          static_cast<std::uint16_t>(code), std::move(message),
                                          file, line),
                 cause) {}

}  // namespace Orvex
