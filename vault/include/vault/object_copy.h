// The copies the object servers make between a service channel and a local file.
#pragma once

#include "com/dispatch.h"
#include "com/owners.h"
#include "com/variant.h"

#include <string>

namespace Vault {

// The record buffer: a 20-byte stream header and a name of at most 516 bytes.
inline constexpr unsigned kHeaderSize = 20;
inline constexpr unsigned kMaxStreamNameSize = 516;
// Bodies travel in chunks of this many bytes.
inline constexpr unsigned kChunkSize = 4096;

// "\\?\" (or "\\?\UNC\") in front of a path of 260 characters or more on a drive (or a share).
std::wstring MakeLongPath(const std::wstring& path);

// An empty byte array: the password of the interfaces without credentials.
platform::unique_variant EmptyPassword() noexcept;

// Restores the stored object behind channel (IFileTransferChannel) into the new file local_name.
HRESULT RestoreObject(BSTR local_name, IDispatch* channel, IDispatch* progress, BSTR username,
                      const VARIANT& password) noexcept;
// Sends the existing file local_name into the new stored object behind channel.
HRESULT SendFile(BSTR local_name, IDispatch* channel, IDispatch* progress, BSTR username,
                 const VARIANT& password) noexcept;
// Copies the packed object behind channel (IFileReadChannel) into the new file local_name.
HRESULT CopyPackedObject(BSTR local_name, IDispatch* channel, IDispatch* progress, BSTR username,
                         const VARIANT& password) noexcept;

}  // namespace Vault
