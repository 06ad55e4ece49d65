// Reads arbitrary wide text as SID texts: ConvertStringSidToSidW accepts only what gives a valid
// SID whose text reads back as the same SID, leaves the out pointer null otherwise, and the
// lookup of any accepted SID answers without crashing.
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/winerror.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 1024) return 0;
    std::wstring text;
    for (std::size_t i = 0; i < size; ++i) {
        if ((data[i] & 0x80) == 0 || size - i < 4) {
            text.push_back(static_cast<wchar_t>(data[i] & 0x7F));
            continue;
        }
        std::uint32_t value = 0;
        std::memcpy(&value, data + i, sizeof value);
        text.push_back(static_cast<wchar_t>(value & 0x7FFFFFFF));
        i += 3;
    }
    text.resize(std::wcslen(text.c_str()));

    PSID sid = reinterpret_cast<PSID>(1);
    if (!ConvertStringSidToSidW(text.c_str(), &sid)) {
        Check(sid == nullptr);
        Check(GetLastError() == ERROR_INVALID_SID);
        return 0;
    }
    Check(IsValidSid(sid));
    const DWORD length = GetLengthSid(sid);
    Check(length >= 12 && length <= 8 + 15 * 4);

    LPWSTR written = nullptr;
    Check(ConvertSidToStringSidW(sid, &written));
    PSID again = nullptr;
    Check(ConvertStringSidToSidW(written, &again));
    Check(GetLengthSid(again) == length && std::memcmp(again, sid, length) == 0);

    wchar_t name[64] = {};
    wchar_t domain[64] = {};
    DWORD name_size = 64;
    DWORD domain_size = 64;
    SID_NAME_USE use = SidTypeUnknown;
    if (LookupAccountSidW(nullptr, sid, name, &name_size, domain, &domain_size, &use)) {
        Check(name_size == std::wcslen(name) && domain_size == std::wcslen(domain));
    } else {
        const DWORD error = GetLastError();
        Check(error == ERROR_NONE_MAPPED || error == ERROR_INSUFFICIENT_BUFFER);
    }
    LocalFree(again);
    LocalFree(written);
    LocalFree(sid);
    return 0;
}
