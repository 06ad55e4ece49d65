// A private copy of a whole file in memory backed by the paging file: the file is read and
// closed again when the object is made, so it stays free for other readers and writers.
#pragma once

#include "kernel/types.h"

#include <string>

namespace winapi {

class MemoryMappedFile {
public:
    // Reads the whole file at path (narrow: in the ANSI code page). Throws
    // error::win32exception (source "tool/system/mmfile") with the code of the failed open,
    // size query, mapping, view or read; ERROR_INVALID_PARAMETER for an empty file (a mapping
    // cannot be empty), ERROR_HANDLE_EOF when the file ends before its size was read.
    explicit MemoryMappedFile(const std::string& path);
    explicit MemoryMappedFile(const std::wstring& path);
    ~MemoryMappedFile();
    MemoryMappedFile(const MemoryMappedFile&) = delete;
    MemoryMappedFile& operator=(const MemoryMappedFile&) = delete;

    // The copy's first byte (writable: the copy is private) and the file's size in bytes.
    BYTE* Data() const { return data_; }
    ULONGLONG Size() const { return size_; }

private:
    BYTE* data_ = nullptr;
    ULONGLONG size_ = 0;
};

}  // namespace winapi
