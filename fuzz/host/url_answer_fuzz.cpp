// "host url" over any answer at the program's socket: what it would print is one line of the
// answer, complete, within its length, without a control character; a clean first line is
// printed as it is.
#include "url_socket.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view answer(reinterpret_cast<const char*>(data), size);
    const std::optional<std::string> address = host::AddressFromAnswer(answer);
    const std::size_t end = answer.find('\n');
    bool clean = end != std::string_view::npos && end > 0 && end <= 512;
    for (std::size_t i = 0; clean && i < end; ++i) {
        const auto c = static_cast<unsigned char>(answer[i]);
        clean = c >= 0x20 && c != 0x7F;
    }
    Check(address.has_value() == clean);
    if (address) Check(*address == answer.substr(0, end));
    return 0;
}
