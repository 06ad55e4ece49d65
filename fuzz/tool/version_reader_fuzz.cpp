// The version reader's steps over an arbitrary version resource: the block made from it, the
// fixed information, the translation table and the texts, each found inside the block or not
// at all, and only the documented exception.
#include "resources/version_block.h"
#include "tool/system/module_info_provider.h"
#include "tool/system/win32exception.h"

#include "kernel/version_info.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool Inside(const void* at, std::size_t length, const std::vector<std::uint64_t>& block) {
    const auto* first = reinterpret_cast<const std::uint8_t*>(block.data());
    const auto* p = static_cast<const std::uint8_t*>(at);
    return p >= first && p + length <= first + block.size() * sizeof(std::uint64_t);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 0xFFFF) return 0;  // a version resource's length is a WORD
    const auto raw_size = static_cast<DWORD>(size);
    const DWORD needed = platform::detail::VersionBlockSize(raw_size);
    std::vector<std::uint64_t> block(needed / sizeof(std::uint64_t) + 1);
    Check(platform::detail::BuildVersionBlock(data, raw_size, needed, block.data()) != FALSE);
    void* value = nullptr;
    UINT length = 0;
    if (VerQueryValueW(block.data(), L"\\", &value, &length)) Check(Inside(value, length, block));
    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) return 0;
    Check(Inside(value, length, block));
    if (length < 4) return 0;
    const auto* words = static_cast<const WORD*>(value);
    const winapi::version_translation translation{words[0], words[1]};
    for (const wchar_t* key : {L"ProductName", L"CompanyName", L"FileVersion", L"ProductVersion"}) {
        try {
            const std::wstring text =
                winapi::QueryVersionString(block.data(), translation, key, L"-");
            Check(text.size() <= size);
        } catch (const error::win32exception& e) {
            Check(e.line() == 119);
        }
    }
    return 0;
}
