// The configuration text's grammar: statements "key=value" separated by ";", parsed into
// references to the values, in narrow and wide form.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace logging::detail {

// The values of one text; each refers into the text (the sink type into the library's own
// lower-case word) and is empty when the key was not given. A key given twice keeps the last.
template <class Char>
struct config_values {
    enum slot : std::size_t {
        sub_system,
        level,
        sink_argument,
        sink_type,
        roll,
        layout,
        logging,
        connections,
        concurrency,
        slot_count
    };

    std::basic_string_view<Char> values[slot_count];

    std::basic_string_view<Char> operator[](slot which) const { return values[which]; }
};

// Parses text into values; false, values unchanged, on a syntax error.
template <class Char>
bool parse_config(std::basic_string_view<Char> text, config_values<Char>& values);

extern template bool parse_config(std::string_view, config_values<char>&);
extern template bool parse_config(std::wstring_view, config_values<wchar_t>&);

}  // namespace logging::detail
