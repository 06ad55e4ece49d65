// The console file: a magic number and version, the snap-in's class, its saved bytes and the
// selection of each view as a path of child positions from the static node.
#pragma once

#include "com/guid.h"
#include "kernel/types.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform::mmc {

inline constexpr std::uint32_t kConsoleFileMagic = 0x434D5350;  // "PSMC"
inline constexpr std::uint32_t kConsoleFileVersion = 1;
inline constexpr std::size_t kConsoleFileMaxViews = 64;
inline constexpr std::size_t kConsoleFileMaxDepth = 64;
inline constexpr std::size_t kConsoleFileMaxSnapInBytes = 16 * 1024 * 1024;

struct ConsoleFile {
    CLSID snapin{};
    std::vector<BYTE> snapin_state;
    // Per view: the positions of the selected item's ancestors' children, from the root down.
    std::vector<std::vector<std::uint32_t>> selections;
};

// What a read gave: S_OK, or HRESULT_FROM_WIN32(ERROR_BAD_FORMAT) with the offset and what
// was wrong there.
struct ConsoleFileReadResult {
    HRESULT hr = S_OK;
    std::size_t offset = 0;
    const char* what = "";
};

// Reads a console file's bytes into *file; on failure *file is left as it was.
ConsoleFileReadResult ReadConsoleFile(const BYTE* bytes, std::size_t size, ConsoleFile* file);
// The bytes of a console file; E_INVALIDARG (and nothing) when it holds more than a reader
// takes.
HRESULT WriteConsoleFile(const ConsoleFile& file, std::vector<BYTE>* bytes);

}  // namespace platform::mmc
