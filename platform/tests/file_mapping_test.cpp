// Paging-file mappings and their views, and local memory blocks.
#include "kernel/file_mapping.h"

#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/winerror.h"

#include <gtest/gtest.h>

#include <cstring>

// Views of one mapping must share their bytes and outlive the mapping's handle, or a copy made
// into a view vanishes when the handle is closed.
TEST(FileMapping, ViewsShareBytesAndOutliveHandle) {
    const HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200000, nullptr);
    ASSERT_NE(mapping, nullptr);
    auto* whole = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    auto* tail = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 10));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(whole[199999], 0) << "zero-filled";
    ASSERT_TRUE(CloseHandle(mapping));
    std::memcpy(whole + 65536, "shared", 6);
    EXPECT_EQ(std::memcmp(tail, "shared", 6), 0);
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_TRUE(UnmapViewOfFile(whole));
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

// What the layer cannot map must fail with the code Windows gives, not map something else.
TEST(FileMapping, RefusesWhatItCannotMap) {
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, L"name"),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    const HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READONLY, 0, 4096, nullptr);
    ASSERT_NE(mapping, nullptr);
    struct Case {
        const char* label;
        DWORD access;
        DWORD offset;
        SIZE_T bytes;
        DWORD code;
    };
    const Case cases[] = {
        {"write view of read-only mapping", FILE_MAP_WRITE, 0, 0, ERROR_ACCESS_DENIED},
        {"offset not aligned", FILE_MAP_READ, 4096, 0, ERROR_MAPPED_ALIGNMENT},
        {"past the end", FILE_MAP_READ, 0, 4097, ERROR_INVALID_PARAMETER},
        {"offset at the end", FILE_MAP_READ, 65536, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(MapViewOfFile(mapping, c.access, 0, c.offset, c.bytes), nullptr) << c.label;
        EXPECT_EQ(GetLastError(), c.code) << c.label;
    }
    CloseHandle(mapping);
}

// LocalFree must take what LocalAlloc and the layer's calls hand out, and null.
TEST(LocalMemory, AllocZeroFillsAndFreeReturnsNull) {
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr) << "a zero-size block is still a block";
    LocalFree(empty);
    EXPECT_EQ(LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
