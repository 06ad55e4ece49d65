// The WQL the provider reads: SELECT * FROM class [WHERE property = 'literal' [AND ...]].
#pragma once

#include "kernel/types.h"
#include "kernel/winerror.h"

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace platform::wmi::detail {

inline constexpr std::size_t kMaxQueryLength = 4096;

struct WqlCondition {
    std::wstring property;
    std::wstring value;
};

struct WqlQuery {
    std::wstring class_name;
    std::vector<WqlCondition> conditions;
};

// Keywords and names in any case; literals in apostrophes or quotes, with \\, \' and \" as
// escapes. WBEM_E_INVALID_QUERY (out unchanged) for anything else or a text longer than
// kMaxQueryLength.
HRESULT ParseWql(std::wstring_view text, WqlQuery* out) noexcept;

}  // namespace platform::wmi::detail
