// The block GetFileVersionInfoW hands out, made from a version resource's bytes; for the readers
// of version data that have no module (fuzzing).
#pragma once

#include "kernel/types.h"

namespace platform::detail {

// The bytes the block of a raw_size-byte resource needs.
DWORD VersionBlockSize(DWORD raw_size);
// Writes the block of the resource into out (out_size bytes, 8-aligned); FALSE with
// ERROR_INSUFFICIENT_BUFFER when it is too small. Damaged bytes give a block VerQueryValueW
// finds nothing in.
BOOL BuildVersionBlock(const BYTE* raw, DWORD size, DWORD out_size, void* out);

}  // namespace platform::detail
