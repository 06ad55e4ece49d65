// Checks arbitrary texts with every flag combination the bytes choose: the check never fails
// harmfully, an error carries a known code, a position inside the text (or -1 where the code has
// none), and a success leaves the code 0; the normalisers give texts without "/" or doubled "\".
#include "path_helpers.h"
#include "path_validator.h"

#include "../platform/fuzz_text.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 3) return 0;
    const unsigned flags = (data[0] | data[1] << 8) & 0xFFF;
    const unsigned maxLength = data[2] % 8 == 0 ? 0 : data[2];
    const std::wstring text = FuzzWideText(data + 3, size - 3);
    VLSTD::StringValidators::PathValidator<wchar_t> validator(flags, maxLength);
    const bool valid = validator.Validate(text);
    const int code = validator.errorCode();
    const int position = validator.errorPosition();
    if (valid && code != 0) std::abort();
    if (!valid) {
        const bool known = code == 0 || code == 1 || code == 2 || code == 3 || code == 4 ||
                           code == 6 || (code >= 8 && code <= 14);
        if (!known) std::abort();
        if (code == 9 || code == 12) {
            if (position != -1) std::abort();
        } else if (position < 0 || position > static_cast<int>(text.size())) {
            std::abort();
        }
    }
    const std::wstring normalized = Orvex::NormalizePath(text);
    if (normalized.find(L'/') != std::wstring::npos) std::abort();
    if (normalized.find(L"\\\\", 1) != std::wstring::npos) std::abort();
    const std::wstring folder = Orvex::NormalizeFolderPath(text);
    if (!folder.empty() && folder.back() != L'\\') std::abort();
    return 0;
}
