// The page's input records: any bytes are read without harm, and a record that passes keeps
// every value inside its bounds.
#include "input_record.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // The view borrows the input with no terminator added, so the parser must go by its length,
    // which may be zero.
    const std::string_view message(reinterpret_cast<const char*>(data), size);
    const host::ParsedRecord parsed = host::ParseInputRecord(message);
    if (!parsed.ok) {
        // A refusal must give a reason and leave no inputs behind, even if the message failed
        // partway through.
        if (parsed.error.empty() || !parsed.record.inputs.empty()) std::abort();
        return 0;
    }
    // A resize is judged by its sides alone, both limits included, and returns here because the
    // check below would abort on an empty input list.
    if (parsed.record.kind == host::InputRecord::Kind::kResize) {
        if (parsed.record.width < host::kMinScreenSide ||
            parsed.record.width > host::kMaxScreenSide ||
            parsed.record.height < host::kMinScreenSide ||
            parsed.record.height > host::kMaxScreenSide) {
            std::abort();
        }
        return 0;
    }
    if (parsed.record.inputs.empty() || parsed.record.inputs.size() > 2) std::abort();
    for (const INPUT& input : parsed.record.inputs) {
        if (input.type == INPUT_MOUSE &&
            (input.mi.dx < -host::kMaxCoordinate || input.mi.dx > host::kMaxCoordinate ||
             input.mi.dy < -host::kMaxCoordinate || input.mi.dy > host::kMaxCoordinate)) {
            std::abort();
        }
        // Codes 1 to 254 pass; 0 and 255 abort.
        if (input.type == INPUT_KEYBOARD && (input.ki.wVk == 0 || input.ki.wVk > 254)) {
            std::abort();
        }
    }
    return 0;
}
