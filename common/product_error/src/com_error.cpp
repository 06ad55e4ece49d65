// The COM error's detail.
#include "product_error/com_error.h"

#include "kernel/text_conversion.h"

#include <cstdint>
#include <optional>
#include <string>

namespace Orvex {
namespace {

// Packs a _com_error into a new error detail with no cause of its own; the signed HRESULT is cast
// to unsigned, so E_INVALIDARG is kept as 0x80070057.
constexpr std::uint16_t kComSubsystem = 3;

// The temporary from Description() dies with this statement, so the text is returned as an owned
// string.
std::string Description(const _com_error& error) {
    return platform::WideToAnsi(error.Description()).value_or(std::string());
}

}  // namespace

ComError::ComError(const _com_error& error, const char* file, int line)
    : BasicError(new basalt::ErrorContext("ComError", kComSubsystem,
                                          static_cast<std::uint32_t>(error.Error()),
                                          Description(error), file, line)) {}

}  // namespace Orvex
