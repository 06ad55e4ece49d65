// SecureBuffer: content through resize, assign, append and moves, the wipe of every storage it
// releases, and the UTF-16 bytes of passwords.
#include "basalt/crypt/secure_buffer.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <new>
#include <string>
#include <vector>

namespace {

// The bytes a block held at the moment it was freed, for one watched block at a time.
struct FreedBlock {
    const void* watched = nullptr;
    std::size_t size = 0;
    std::vector<unsigned char> bytes;
    bool freed = false;
};
FreedBlock g_freed;

void Watch(const void* block, std::size_t size) {
    g_freed.watched = block;
    g_freed.size = size;
    g_freed.bytes.clear();
    g_freed.freed = false;
}

bool FreedWiped() {
    if (!g_freed.freed) return false;
    for (unsigned char b : g_freed.bytes) {
        if (b != 0) return false;
    }
    return true;
}

void Record(void* block) {
    if (block == nullptr || block != g_freed.watched) return;
    g_freed.watched = nullptr;
    const auto* bytes = static_cast<const unsigned char*>(block);
    g_freed.bytes.reserve(g_freed.size);  // may allocate, so the watch is cleared first
    g_freed.bytes.assign(bytes, bytes + g_freed.size);
    g_freed.freed = true;
}

std::string Text(const basalt::SecureBuffer& buffer) {
    return std::string(reinterpret_cast<const char*>(buffer.Data()), buffer.Size());
}

}  // namespace

// Array allocations of this test binary (every form that is not over-aligned) go through
// malloc, so that the bytes of a block can be read at the moment it is freed.
void* operator new[](std::size_t size) {
    if (void* block = std::malloc(size == 0 ? 1 : size)) return block;
    throw std::bad_alloc();
}
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return std::malloc(size == 0 ? 1 : size);
}
void operator delete[](void* block) noexcept {
    Record(block);
    std::free(block);
}
void operator delete[](void* block, std::size_t) noexcept {
    Record(block);
    std::free(block);
}
void operator delete[](void* block, const std::nothrow_t&) noexcept {
    Record(block);
    std::free(block);
}

// Every path that drops storage must zero it first, or passwords linger in freed memory.
TEST(SecureBuffer, WipesEveryStorageItReleases) {
    struct Case {
        const char* label;
        void (*drop)(basalt::SecureBuffer& buffer);
    };
    const Case cases[] = {
        {"resize larger", [](basalt::SecureBuffer& b) { b.Resize(64); }},
        {"resize smaller", [](basalt::SecureBuffer& b) { b.Resize(2); }},
        {"clear", [](basalt::SecureBuffer& b) { b.Clear(); }},
        {"assign", [](basalt::SecureBuffer& b) { b.Assign("other", 5); }},
        {"append", [](basalt::SecureBuffer& b) { b.Append("more", 4); }},
        {"copy assignment", [](basalt::SecureBuffer& b) { b = basalt::SecureBuffer("x", 1); }},
        {"move assignment",
         [](basalt::SecureBuffer& b) {
             basalt::SecureBuffer other("other", 5);
             b = std::move(other);
         }},
        {"destruction", [](basalt::SecureBuffer& b) { basalt::SecureBuffer gone(std::move(b)); }},
    };
    for (const Case& c : cases) {
        basalt::SecureBuffer buffer("password", 8);
        Watch(buffer.Data(), buffer.Size());
        c.drop(buffer);
        EXPECT_TRUE(FreedWiped()) << c.label;
    }
}

// Resize keeps the old bytes at the start and zero-fills the rest; the other operations keep
// exactly the bytes they were given.
TEST(SecureBuffer, KeepsContentThroughChanges) {
    basalt::SecureBuffer buffer("abc", 3);
    buffer.Resize(5);
    EXPECT_EQ(Text(buffer), std::string("abc\0\0", 5));
    buffer.Resize(2);
    EXPECT_EQ(Text(buffer), "ab");
    buffer.Append("cd", 2);
    EXPECT_EQ(Text(buffer), "abcd");
    basalt::SecureBuffer copy(buffer);
    buffer.Assign("z", 1);
    EXPECT_EQ(Text(copy), "abcd");
    EXPECT_EQ(Text(buffer), "z");
    copy.Swap(buffer);
    EXPECT_EQ(Text(buffer), "abcd");
    basalt::SecureBuffer moved(std::move(buffer));
    EXPECT_TRUE(buffer.Empty());
    EXPECT_EQ(Text(moved), "abcd");
    moved.Resize(0);
    EXPECT_TRUE(moved.Empty());
    EXPECT_EQ(Text(basalt::SecureBuffer(3)), std::string(3, '\0'));
}

// Passwords travel as UTF-16LE units without a NUL; a wrong unit order or a missing surrogate
// pair gives the service another password.
TEST(SecureBuffer, Utf16BytesOfPasswords) {
    struct Case {
        const char* label;
        std::wstring text;
        std::vector<unsigned char> bytes;
    };
    const Case cases[] = {
        {"empty", L"", {}},
        {"ASCII", L"pw", {'p', 0, 'w', 0}},
        {"Cyrillic", L"\u0416", {0x16, 0x04}},
        {"beyond the BMP", L"\U0001F511", {0x3D, 0xD8, 0x11, 0xDD}},
        {"lone surrogate kept", std::wstring(1, static_cast<wchar_t>(0xDC00)), {0x00, 0xDC}},
    };
    for (const Case& c : cases) {
        basalt::SecureBuffer out("old", 3);
        ASSERT_TRUE(basalt::CopyUtf16Bytes(c.text, out)) << c.label;
        EXPECT_EQ(std::vector<unsigned char>(out.Data(), out.Data() + out.Size()), c.bytes)
            << c.label;
    }
    basalt::SecureBuffer out("old", 3);
    EXPECT_FALSE(basalt::CopyUtf16Bytes(std::wstring(1, static_cast<wchar_t>(0x110000)), out));
    EXPECT_TRUE(out.Empty());
}
