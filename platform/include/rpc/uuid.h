// The RPC run time's UUID functions: creation, nil, comparison and the unbraced lower-case text
// form ("xxxxxxxx-xxxx-xxxx-xxxx-xxxxxxxxxxxx").
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

using RPC_STATUS = LONG;
using RPC_WSTR = WCHAR*;

inline constexpr RPC_STATUS RPC_S_OK = 0;
inline constexpr RPC_STATUS RPC_S_INVALID_ARG = 87;
inline constexpr RPC_STATUS RPC_S_OUT_OF_MEMORY = 14;
inline constexpr RPC_STATUS RPC_S_INVALID_STRING_UUID = 1705;
inline constexpr RPC_STATUS RPC_S_UUID_NO_ADDRESS = 1739;
inline constexpr RPC_STATUS RPC_S_UUID_LOCAL_ONLY = 1824;

// A new random (version 4) UUID. RPC_S_OK, or RPC_S_INVALID_ARG for a null pointer.
RPC_STATUS UuidCreate(UUID* uuid) noexcept;
// Sets *uuid to the nil UUID.
RPC_STATUS UuidCreateNil(UUID* uuid) noexcept;
// -1, 0 or 1 as a orders before, equals or follows b, field by field (Data1 as an unsigned
// number, then Data2, Data3, then Data4 byte by byte). A null pointer counts as the nil UUID.
int UuidCompare(UUID* a, UUID* b, RPC_STATUS* status) noexcept;
// TRUE when *uuid is nil or uuid is null.
int UuidIsNil(UUID* uuid, RPC_STATUS* status) noexcept;
// Allocates the 36-character text of a UUID; free it with RpcStringFreeW. RPC_S_OUT_OF_MEMORY
// when allocation fails.
RPC_STATUS UuidToStringW(const UUID* uuid, RPC_WSTR* text) noexcept;
// Reads the 36-character text (either case, no braces); a null text gives the nil UUID.
// RPC_S_INVALID_STRING_UUID for anything else; *uuid is left unchanged on failure.
RPC_STATUS UuidFromStringW(RPC_WSTR text, UUID* uuid) noexcept;
// Frees a string from UuidToStringW and nulls the pointer.
RPC_STATUS RpcStringFreeW(RPC_WSTR* text) noexcept;
