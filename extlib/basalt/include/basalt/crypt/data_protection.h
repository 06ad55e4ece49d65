// Protect and unprotect of byte buffers under the user's data-protection key.
#pragma once

#include "basalt/crypt/secure_buffer.h"

#include "kernel/types.h"

#include <cstddef>
#include <vector>

namespace basalt {

// The description every protected blob carries.
inline constexpr const wchar_t* kProtectedDataDescription = L"hnbh ileopq fslb";

// CryptProtectData of size bytes with kProtectedDataDescription, no entropy, a prompt structure
// without prompt flags and the caller's flags; on success out holds the blob, on failure out is
// unchanged and the result is false.
bool ProtectBytes(const void* data, std::size_t size, std::vector<BYTE>& out, DWORD flags);
bool ProtectBytes(const SecureBuffer& clear, std::vector<BYTE>& out, DWORD flags);

// CryptUnprotectData of a blob (no description asked for, no entropy); on success out is wiped
// and receives the clear bytes (empty when there are none), on failure out is unchanged and the
// result is false.
bool UnprotectBytes(const BYTE* blob, std::size_t size, SecureBuffer& out, DWORD flags);
bool UnprotectBytes(const std::vector<BYTE>& blob, SecureBuffer& out, DWORD flags);

}  // namespace basalt
