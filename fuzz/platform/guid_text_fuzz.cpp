// Reads arbitrary wide text as GUID texts: CLSIDFromString and IIDFromString agree, accept only
// what writes back the same (letter case aside) and leave the target unchanged otherwise;
// UuidFromStringW accepts exactly the braced form's inner 36 characters.
#include "fuzz_text.h"

#include "com/guid.h"
#include "rpc/uuid.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwctype>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

bool SameIgnoringCase(const std::wstring& a, const std::wstring& b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towupper(static_cast<wint_t>(a[i])) != std::towupper(static_cast<wint_t>(b[i]))) {
            return false;
        }
    }
    return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    std::wstring text = FuzzWideText(data, size);

    GUID marker;
    std::memset(&marker, 0xA5, sizeof marker);
    CLSID clsid = marker;
    IID iid = marker;
    const HRESULT by_clsid = CLSIDFromString(text.c_str(), &clsid);
    const HRESULT by_iid = IIDFromString(text.c_str(), &iid);
    Check(by_clsid == by_iid);
    Check(by_clsid == S_OK || by_clsid == CO_E_CLASSSTRING);
    if (by_clsid != S_OK) {
        Check(clsid == marker && iid == marker);
    } else {
        Check(clsid == iid);
        wchar_t written[39] = {};
        Check(StringFromGUID2(clsid, written, 39) == 39);
        Check(SameIgnoringCase(written, text));
    }

    UUID uuid = marker;
    const RPC_STATUS by_uuid = UuidFromStringW(reinterpret_cast<RPC_WSTR>(text.data()), &uuid);
    Check(by_uuid == RPC_S_OK || by_uuid == RPC_S_INVALID_STRING_UUID);
    if (by_uuid != RPC_S_OK) {
        Check(std::memcmp(&uuid, &marker, sizeof uuid) == 0);
        return 0;
    }
    RPC_WSTR written = nullptr;
    Check(UuidToStringW(&uuid, &written) == RPC_S_OK);
    Check(SameIgnoringCase(reinterpret_cast<const wchar_t*>(written), text));
    Check(RpcStringFreeW(&written) == RPC_S_OK);
    // The same text in braces reads as the same GUID.
    const std::wstring braced = L"{" + text + L"}";
    CLSID again = marker;
    Check(CLSIDFromString(braced.c_str(), &again) == S_OK);
    Check(std::memcmp(&again, &uuid, sizeof uuid) == 0);
    return 0;
}
