/*
 * Creates, compares, formats and parses UUIDs behind calls that report a status code.
 * UuidToStringW allocates its text and hands it to the caller, who gives it back through
 * RpcStringFreeW. A null UUID counts as the nil one when comparing or testing, and null text
 * parses to nil.
 */
#include "rpc/uuid.h"

#include "com/fail_hook.h"
#include "com/guid_text.h"

#include <sys/random.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <cwchar>
#include <new>

namespace {

// Compares instead of subtracting, since an unsigned difference wraps: 1 - 0xFFFFFFFF would come
// out as 2, not as a negative number.
template <class T>
int Order(T a, T b) {
    return a < b ? -1 : (a > b ? 1 : 0);
}

}  // namespace

RPC_STATUS UuidCreate(UUID* uuid) noexcept {
    if (uuid == nullptr) return RPC_S_INVALID_ARG;
    BYTE bytes[16];
    std::size_t filled = 0;
    // getrandom may deliver fewer bytes than asked or be interrupted by a signal. After 10 bytes
    // the next call asks for 6 more at bytes + 10.
    while (filled < sizeof bytes) {
        const ssize_t got = getrandom(bytes + filled, sizeof bytes - filled, 0);
        if (got < 0) {
            if (errno == EINTR) continue;
            return RPC_S_UUID_NO_ADDRESS;
        }
        filled += static_cast<std::size_t>(got);
    }
    std::memcpy(uuid, bytes, sizeof bytes);
    // The masks keep the random low bits: Data3 0x1234 becomes 0x4234, and Data4[0] 0xFF becomes
    // 0xBF.
    uuid->Data3 = static_cast<WORD>((uuid->Data3 & 0x0FFF) | 0x4000);    // version 4
    uuid->Data4[0] = static_cast<BYTE>((uuid->Data4[0] & 0x3F) | 0x80);  // RFC 4122 variant
    return RPC_S_OK;
}

RPC_STATUS UuidCreateNil(UUID* uuid) noexcept {
    if (uuid == nullptr) return RPC_S_INVALID_ARG;
    *uuid = GUID_NULL;
    return RPC_S_OK;
}

// Compares the fields as numbers, Data1 first; memcmp would order them differently on a
// little-endian machine.
int UuidCompare(UUID* a, UUID* b, RPC_STATUS* status) noexcept {
    if (status != nullptr) *status = RPC_S_OK;
    const UUID left = a != nullptr ? *a : GUID_NULL;
    const UUID right = b != nullptr ? *b : GUID_NULL;
    if (const int order = Order(left.Data1, right.Data1)) return order;
    if (const int order = Order(left.Data2, right.Data2)) return order;
    if (const int order = Order(left.Data3, right.Data3)) return order;
    for (int i = 0; i < 8; ++i) {
        if (const int order = Order(left.Data4[i], right.Data4[i])) return order;
    }
    return 0;
}

int UuidIsNil(UUID* uuid, RPC_STATUS* status) noexcept {
    if (status != nullptr) *status = RPC_S_OK;
    return uuid == nullptr || IsEqualGUID(*uuid, GUID_NULL) ? TRUE : FALSE;
}

RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) noexcept {
    if (uuid == nullptr || text == nullptr) return RPC_S_INVALID_ARG;
    if (platform::detail::UuidToStringFault().load()) return RPC_S_OUT_OF_MEMORY;
    auto* out = new (std::nothrow) wchar_t[platform::detail::kGuidTextLength + 1];
    if (out == nullptr) return RPC_S_OUT_OF_MEMORY;
    platform::detail::FormatGuid(*uuid, out, false);
    out[platform::detail::kGuidTextLength] = L'\0';
    *text = out;
    return RPC_S_OK;
}

RPC_STATUS UuidFromStringW(RPC_WSTR text, UUID* uuid) noexcept {
    if (uuid == nullptr) return RPC_S_INVALID_ARG;
    if (text == nullptr) {
        *uuid = GUID_NULL;
        return RPC_S_OK;
    }
    // The exact length is required first, so trailing characters are refused before parsing.
    if (std::wcslen(text) != platform::detail::kGuidTextLength ||
        !platform::detail::ParseGuid(text, uuid)) {
        return RPC_S_INVALID_STRING_UUID;
    }
    return RPC_S_OK;
}

RPC_STATUS RpcStringFreeW(RPC_WSTR* text) noexcept {
    if (text == nullptr) return RPC_S_INVALID_ARG;
    // Matches the new[] in UuidToStringW. Clearing the pointer makes a repeated call delete null,
    // which does nothing.
    delete[] * text;
    *text = nullptr;
    return RPC_S_OK;
}
