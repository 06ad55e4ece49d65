// A stream over a global memory block, as older interfaces and picture loaders pass bytes.
#pragma once

#include "ole/stream.h"

#include "kernel/module_resources.h"

inline constexpr HRESULT STG_E_WRITEFAULT = static_cast<HRESULT>(0x8003001D);
inline constexpr HRESULT STG_E_READFAULT = static_cast<HRESULT>(0x8003001E);

// A stream over a global memory block (a new empty movable one when hGlobal is null), its size
// the block's size; clones share the block, which is freed with the last of them when
// fDeleteOnRelease is set. Note: writes and SetSize past the block's size fail with
// STG_E_MEDIUMFULL. E_INVALIDARG for a null out pointer or a handle that is not a block.
HRESULT CreateStreamOnHGlobal(HGLOBAL hGlobal, BOOL fDeleteOnRelease, LPSTREAM* ppstm) noexcept;
