// The .reg reader over arbitrary bytes: it never fails other than by refusing, and what the
// writer makes of a document it read reads back to a document that is written the same.
#include "registry/reg_file.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1 << 20) return 0;
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);
    const platform::RegFileReadResult read = platform::ReadRegFile(bytes);
    if (!read.document) {
        Check(!read.error.message.empty());
        return 0;
    }
    const std::string written = platform::WriteRegFile(*read.document);
    const platform::RegFileReadResult again = platform::ReadRegFile(written);
    Check(again.document.has_value());
    Check(again.document->sections.size() == read.document->sections.size());
    Check(platform::WriteRegFile(*again.document) == written);
    return 0;
}
