// Mappings of files and of the paging file and their views, and local memory blocks.
#include "kernel/file_mapping.h"

#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>

// Views of one mapping must share their bytes and outlive the mapping's handle, or a copy made
// into a view vanishes when the handle is closed.
TEST(FileMapping, ViewsShareBytesAndOutliveHandle) {
    // INVALID_HANDLE_VALUE asks for memory backed by the paging file. There is no file to take a
    // size from, so it is passed as a high and a low half, here 0 and 200000.
    const HANDLE mapping =
        CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 200000, nullptr);
    ASSERT_NE(mapping, nullptr);
    // A byte count of 0 maps from the offset to the end of the mapping, which puts whole[199999]
    // within reach.
    auto* whole = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_WRITE, 0, 0, 0));
    // An offset must be a multiple of the 64 KB allocation granularity, and 65536 is the first one
    // after 0. So tail[0] and whole[65536] are the same byte.
    auto* tail = static_cast<BYTE*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 65536, 10));
    ASSERT_NE(whole, nullptr);
    ASSERT_NE(tail, nullptr);
    EXPECT_EQ(whole[199999], 0) << "zero-filled";
    // Closed before anything is written, so the copy and the comparison below rest on the views
    // alone.
    ASSERT_TRUE(CloseHandle(mapping));
    std::memcpy(whole + 65536, "shared", 6);
    EXPECT_EQ(std::memcmp(tail, "shared", 6), 0);
    EXPECT_TRUE(UnmapViewOfFile(tail));
    EXPECT_TRUE(UnmapViewOfFile(whole));
    // The address stopped being a view one line up. The second call must notice that and report
    // it, not unmap whatever may lie there now.
    EXPECT_FALSE(UnmapViewOfFile(whole));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_ADDRESS);
}

// What the layer cannot map must fail with the code Windows gives, not map something else.
TEST(FileMapping, RefusesWhatItCannotMap) {
    // Size 0 means "as large as the file", which has no meaning without a file.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // The size is valid here, so the name alone causes the refusal, and it has its own code.
    EXPECT_EQ(CreateFileMappingW(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 16, L"name"),
              nullptr);
    EXPECT_EQ(GetLastError(), ERROR_NOT_SUPPORTED);
    EXPECT_EQ(MapViewOfFile(nullptr, FILE_MAP_READ, 0, 0, 0), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);

    // One page, read-only: the rows below ask for a right, an offset or a length that this mapping
    // cannot give.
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
    // The offset 4096 is both unaligned and at the mapping's end, so the third code shows that
    // alignment is judged before range. 65536 is aligned and fails for lying past the 4096 bytes,
    // and 4097 is one byte too long.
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

// Adds opening by name to the temporary folder fixture, so the tests can vary the access a mapping
// is built on.
class FileMappingOfFile : public platform::testing::TempFolderTest {
protected:
    // OPEN_EXISTING makes a missing file an error, so a test writes it first. The caller owns the
    // returned handle and closes it.
    HANDLE Open(const std::string& name, DWORD access) const {
        return CreateFileW(Path(name).c_str(), access, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    }
};

// A view of a file shows its bytes, and writes through a writable view reach the file, also
// after the file's handle is closed; a writable mapping larger than the file grows it.
TEST_F(FileMappingOfFile, ViewsShowAndChangeTheFile) {
    // The temporary stream is destroyed at the end of the statement, which flushes and closes the
    // file before it is opened below.
    std::ofstream(root() / "data", std::ios::binary) << "hash these bytes";
    const HANDLE reading = Open("data", GENERIC_READ);
    ASSERT_NE(reading, INVALID_HANDLE_VALUE);
    // Both size halves are 0, so the mapping takes the file's present size, 16 bytes.
    const HANDLE mapping = CreateFileMappingW(reading, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(reading);
    ASSERT_NE(mapping, nullptr) << GetLastError();
    const auto* view = static_cast<const char*>(MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0));
    // With the file's handle and now the mapping's closed, the view is the last thing that keeps
    // the bytes reachable.
    CloseHandle(mapping);
    ASSERT_NE(view, nullptr) << GetLastError();
    // The view has no terminating null, so the length is given: "hash these bytes" is 16
    // characters.
    EXPECT_EQ(std::string(view, 16), "hash these bytes");
    EXPECT_TRUE(UnmapViewOfFile(view));

    // A PAGE_READWRITE mapping needs both rights on the handle; the table below shows the refusal
    // when writing is missing.
    const HANDLE writing = Open("data", GENERIC_READ | GENERIC_WRITE);
    ASSERT_NE(writing, INVALID_HANDLE_VALUE);
    // The file has 16 bytes and 20 are asked for, so creating the mapping must lengthen it by 4.
    const HANDLE grown = CreateFileMappingW(writing, nullptr, PAGE_READWRITE, 0, 20, nullptr);
    CloseHandle(writing);
    ASSERT_NE(grown, nullptr) << GetLastError();
    auto* bytes = static_cast<char*>(MapViewOfFile(grown, FILE_MAP_WRITE, 0, 0, 0));
    CloseHandle(grown);
    ASSERT_NE(bytes, nullptr);
    std::memcpy(bytes, "HASH", 4);
    // Offset 16 is the first byte past the old end. The four letters fill 16 to 19, so no zero
    // byte from the growth is left in the final contents.
    std::memcpy(bytes + 16, "more", 4);
    EXPECT_TRUE(UnmapViewOfFile(bytes));
    EXPECT_EQ(Contents("data"), "HASH these bytesmore");
}

// What a file mapping refuses, each with its code.
TEST_F(FileMappingOfFile, RefusalsTable) {
    std::ofstream(root() / "data") << "four";
    std::ofstream(root() / "empty") << "";
    // `access` is what the handle is opened with and `protect` what the mapping then asks for.
    // "data" holds 4 bytes, so size 5 is one past its end, and a read-only mapping may not grow
    // the file to fit. A mapping needs read access even on a handle that can write.
    struct Case {
        const char* label;
        const char* name;
        DWORD access;
        DWORD protect;
        DWORD size;
        DWORD code;
    } cases[] = {
        {"empty file, size 0", "empty", GENERIC_READ, PAGE_READONLY, 0, ERROR_FILE_INVALID},
        {"read-only past the end", "data", GENERIC_READ, PAGE_READONLY, 5, ERROR_NOT_ENOUGH_MEMORY},
        {"writable on a read handle", "data", GENERIC_READ, PAGE_READWRITE, 0, ERROR_ACCESS_DENIED},
        {"no read access", "data", GENERIC_WRITE, PAGE_READONLY, 0, ERROR_ACCESS_DENIED},
        {"unknown protection", "data", GENERIC_READ, 0x40, 0, ERROR_INVALID_PARAMETER},
    };
    for (const Case& c : cases) {
        const HANDLE file = Open(c.name, c.access);
        // Opening must succeed in every row, so that the refusal checked next belongs to the
        // mapping call.
        ASSERT_NE(file, INVALID_HANDLE_VALUE) << c.label;
        EXPECT_EQ(CreateFileMappingW(file, nullptr, c.protect, 0, c.size, nullptr), nullptr)
            << c.label;
        EXPECT_EQ(GetLastError(), c.code) << c.label;
        CloseHandle(file);
    }
    EXPECT_EQ(Contents("data"), "four") << "a refused mapping leaves the file";
    // A value that no open call returned here must be refused as a handle.
    EXPECT_EQ(
        CreateFileMappingW(reinterpret_cast<HANDLE>(77), nullptr, PAGE_READONLY, 0, 0, nullptr),
        nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// LocalFree must take what LocalAlloc and the layer's calls hand out, and null.
TEST(LocalMemory, AllocZeroFillsAndFreeReturnsNull) {
    // LPTR combines LMEM_FIXED with LMEM_ZEROINIT: the result is a plain pointer, and its zero
    // bytes are promised.
    auto* block = static_cast<BYTE*>(LocalAlloc(LPTR, 64));
    ASSERT_NE(block, nullptr);
    for (int i = 0; i < 64; ++i) EXPECT_EQ(block[i], 0);
    // LocalFree returns null on success and hands the block back on failure, so null is the good
    // answer here.
    EXPECT_EQ(LocalFree(block), nullptr);
    EXPECT_EQ(LocalFree(nullptr), nullptr);
    // A null result means that the allocation failed, so an empty block still needs an address
    // that LocalFree accepts.
    HLOCAL empty = LocalAlloc(LMEM_FIXED, 0);
    EXPECT_NE(empty, nullptr) << "a zero-size block is still a block";
    LocalFree(empty);
    // Movable memory gives a handle that must be locked to get an address. The layer refuses the
    // flag, so callers can't mistake such a handle for a pointer.
    EXPECT_EQ(LocalAlloc(0x0002 /* LMEM_MOVEABLE */, 8), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
}
