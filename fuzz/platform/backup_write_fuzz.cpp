// Feeds arbitrary bytes to BackupWrite in pieces the input chooses: the parser never reads past
// what it was given, holds at most one bounded record, reports every byte of a successful piece
// as written, a failed context stays failed, and freeing the context always frees it.
#include "kernel/backup.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

const std::string& Folder() {
    static const std::string folder = [] {
        std::string pattern = (std::filesystem::temp_directory_path() / "backup.XXXXXX").string();
        Check(mkdtemp(pattern.data()) != nullptr);
        return pattern;
    }();
    return folder;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 4) return 0;
    const uint8_t pattern[4] = {data[0], data[1], data[2], data[3]};
    std::vector<uint8_t> bytes(data + 4, data + size);
    const std::string path = Folder() + "/target";
    ::unlink(path.c_str());
    const std::wstring wide(path.begin(), path.end());
    HANDLE file = CreateFileW(wide.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    Check(file != INVALID_HANDLE_VALUE);
    LPVOID context = nullptr;
    bool failed = false;
    DWORD error = 0;
    size_t at = 0;
    for (size_t i = 0; at < bytes.size(); ++i) {
        size_t piece = 1 + pattern[i % 4];
        if (pattern[i % 4] >= 0xF0) piece = 0;  // empty writes in between
        if (piece > bytes.size() - at) piece = bytes.size() - at;
        // Each piece in a buffer of its own size, so a read past it is caught.
        std::vector<uint8_t> buffer(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                                    bytes.begin() + static_cast<std::ptrdiff_t>(at + piece));
        DWORD written = 0;
        const BOOL ok = BackupWrite(file, buffer.empty() ? nullptr : buffer.data(),
                                    static_cast<DWORD>(piece), &written, FALSE, TRUE, &context);
        if (failed) {
            Check(!ok && GetLastError() == error);
        } else if (ok) {
            Check(written == piece);
        } else {
            failed = true;
            error = GetLastError();
            Check(error != ERROR_SUCCESS && written <= piece);
        }
        at += piece;
        if (piece == 0 && pattern[0] >= 0xF0 && pattern[1] >= 0xF0 && pattern[2] >= 0xF0 &&
            pattern[3] >= 0xF0) {
            break;
        }
    }
    // Freeing always frees; it fails only with the system's error for gathered bytes it cannot
    // write (here: a block at an offset past the largest file).
    DWORD none = 0;
    const BOOL freed = BackupWrite(file, nullptr, 0, &none, TRUE, TRUE, &context);
    Check(context == nullptr);
    if (!freed) {
        const DWORD error = GetLastError();
        Check(error != ERROR_SUCCESS && error != ERROR_INVALID_DATA);
    }
    CloseHandle(file);
    return 0;
}
