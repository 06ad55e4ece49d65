// The configuration text as a deployment stores it: any bytes, read as narrow text and as wide
// text, each from a buffer of exactly its size with no terminator after it. Every value the
// parser gives must lie inside the text; applying the text must end in 0 or 1.
#include "config_text.h"

#include "logging/configurator.h"

#include "kernel/debug.h"
#include "testing/debug_output_capture.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>

namespace {

template <class Char>
void CheckInside(std::basic_string_view<Char> text,
                 const logging::detail::config_values<Char>& values) {
    using values_type = logging::detail::config_values<Char>;
    for (std::size_t slot = 0; slot < values_type::slot_count; ++slot) {
        const auto value = values.values[slot];
        if (value.data() == nullptr || slot == values_type::sink_type) continue;
        if (value.data() < text.data() || value.data() + value.size() > text.data() + text.size()) {
            std::abort();
        }
    }
}

template <class Char>
void Parse(const Char* units, std::size_t count) {
    const std::basic_string_view<Char> text(units, count);
    logging::detail::config_values<Char> values{};
    if (logging::detail::parse_config(text, values)) CheckInside(text, values);
}

// Pipe sinks open whatever path they are given; the fuzzer must not open files of the machine
// for writing, so texts that name one are only parsed.
bool NamesAPipe(std::string_view text) {
    for (std::size_t i = 0; i + 4 <= text.size(); ++i) {
        if ((text[i] | 0x20) == 'p' && (text[i + 1] | 0x20) == 'i' && (text[i + 2] | 0x20) == 'p' &&
            (text[i + 3] | 0x20) == 'e') {
            return true;
        }
    }
    return false;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    platform::testing::SetDebugOutputHook([](std::wstring_view) {});
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const auto narrow = std::make_unique<char[]>(size);
    std::memcpy(narrow.get(), data, size);
    Parse(narrow.get(), size);

    const std::size_t units = size / sizeof(wchar_t);
    const auto wide = std::make_unique<wchar_t[]>(units);
    std::memcpy(wide.get(), data, units * sizeof(wchar_t));
    Parse(wide.get(), units);

    if (size > 512 || NamesAPipe(std::string_view(narrow.get(), size))) return 0;
    const logging::config_data record{static_cast<std::uint32_t>(size), narrow.get()};
    const int result = logger_configure(&record);
    if (result != 0 && result != 1) std::abort();
    return 0;
}
