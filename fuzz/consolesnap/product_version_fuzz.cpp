// The service's version text: any text is read without harm, and a version that reads has come
// from a text of at least four parts whose first four read back as those numbers.
#include "static_node.h"

#include "../platform/fuzz_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::wstring text = FuzzWideText(data, size);
    const auto numbers = Orvex::detail::ParseProductVersion(text);
    if (!numbers) return 0;
    std::size_t parts = 0;
    bool inPart = false;
    for (wchar_t c : text) {
        if (c == L'.') {
            inPart = false;
        } else if (!inPart) {
            inPart = true;
            ++parts;
        }
    }
    if (parts < 4) std::abort();
    // The same numbers read again from their own text.
    std::wstring again;
    for (std::int16_t n : *numbers) again += std::to_wstring(n) + L".";
    if (Orvex::detail::ParseProductVersion(again) != numbers) std::abort();
    return 0;
}
