// Version resources read from a module file: the fixed information, the translation and the
// texts, and the errors for files without one.
#include "kernel/version_info.h"

#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "user/clipboard_format.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Each char of the folder becomes one wchar_t, so TEST_MODULE_DIR must be plain ASCII; the bytes
// of a multi-byte character would turn into separate wide characters.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

TEST(VersionInfo, ReadsFixedInformationAndTexts) {
    const std::wstring path = ModulePath(L"resalpha.dll");
    // The 7 is there so that the zero checked below must have been written by the call.
    DWORD handle = 7;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    ASSERT_GT(size, 0u) << GetLastError();
    EXPECT_EQ(handle, 0u);
    // Units of 64 bits give the block 8-byte alignment for the casts below, and the extra unit
    // covers a size that is not a multiple of 8: 20 bytes take 3 units, 24 bytes.
    std::vector<std::uint64_t> storage(size / 8 + 1);
    ASSERT_TRUE(GetFileVersionInfoW(path.c_str(), 0, size, storage.data()));

    // The queries set value to a place inside storage, so the buffer must outlive each use of the
    // pointer.
    void* value = nullptr;
    UINT length = 0;
    ASSERT_TRUE(VerQueryValueW(storage.data(), L"\\", &value, &length));
    ASSERT_EQ(length, sizeof(VS_FIXEDFILEINFO));
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    EXPECT_EQ(fixed->dwSignature, VS_FFI_SIGNATURE);
    EXPECT_EQ(fixed->dwFileVersionMS, (8u << 16) | 0u);
    EXPECT_EQ(fixed->dwFileVersionLS, (1u << 16) | 2u);
    EXPECT_EQ(fixed->dwProductVersionMS, 8u << 16);
    EXPECT_EQ(fixed->dwFileType, VFT_DLL);

    ASSERT_TRUE(VerQueryValueW(storage.data(), L"\\VarFileInfo\\Translation", &value, &length));
    ASSERT_EQ(length, 4u);
    const auto* translation = static_cast<const WORD*>(value);
    // 1049 is 0x0419 and 1200 is 0x04B0; written together in hex they name the text block 041904B0
    // queried below.
    EXPECT_EQ(translation[0], 1049);
    EXPECT_EQ(translation[1], 1200);

    struct Case {
        const wchar_t* path;
        const wchar_t* text;  // null: not found
    } cases[] = {
        {L"\\StringFileInfo\\041904B0\\FileDescription", L"Модуль альфа"},
        {L"\\stringfileinfo\\041904b0\\fileversion", L"8.0.1.2"},
        {L"\\StringFileInfo\\040904B0\\FileVersion", nullptr},
        {L"\\StringFileInfo\\041904B0\\CompanyName", nullptr},
        {L"\\NoSuchBlock", nullptr},
    };
    for (const Case& c : cases) {
        // Clearing the error first ties the code checked below to this query and not to an earlier
        // one.
        SetLastError(0);
        const BOOL found = VerQueryValueW(storage.data(), c.path, &value, &length);
        ASSERT_EQ(found != FALSE, c.text != nullptr) << c.path;
        if (c.text == nullptr) {
            EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND) << c.path;
            continue;
        }
        EXPECT_EQ(std::wstring(static_cast<const wchar_t*>(value)), c.text) << c.path;
        EXPECT_EQ(length, std::wstring(c.text).size() + 1) << c.path;
    }

    // The buffer itself is large enough; the stated size, one byte short, is what makes the call
    // fail.
    EXPECT_FALSE(GetFileVersionInfoW(path.c_str(), 0, size - 1, storage.data()));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(VersionInfo, FilesWithoutVersion) {
    struct Case {
        const char* label;
        std::wstring path;
        DWORD error;
    } cases[] = {
        {"module without a version", ModulePath(L"resbeta.dll"), ERROR_RESOURCE_TYPE_NOT_FOUND},
        {"missing file", ModulePath(L"absent.dll"), ERROR_MOD_NOT_FOUND},
        {"not a module", L"/proc/self/status", ERROR_BAD_EXE_FORMAT},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(GetFileVersionInfoSizeW(c.path.c_str(), nullptr), 0u) << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
    }
}

TEST(ClipboardFormat, OneNumberPerNameWithoutCase) {
    const UINT node_type = RegisterClipboardFormatW(L"CCF_NODETYPE");
    EXPECT_GE(node_type, 0xC000u);
    EXPECT_EQ(RegisterClipboardFormatW(L"ccf_nodetype"), node_type);
    const UINT display = RegisterClipboardFormatW(L"CCF_DISPLAY_NAME");
    EXPECT_NE(display, node_type);
    wchar_t name[8];
    // Room for 8 characters means 7 and the NUL, so CCF_NODETYPE comes back cut to CCF_NOD and the
    // result leaves out the NUL.
    EXPECT_EQ(GetClipboardFormatNameW(node_type, name, 8), 7);
    EXPECT_EQ(std::wstring(name), L"CCF_NOD");
    EXPECT_EQ(RegisterClipboardFormatW(L""), 0u);
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
    // 0xBFFF is the number just below the range of registered formats, which starts at 0xC000.
    EXPECT_EQ(GetClipboardFormatNameW(0xBFFF, name, 8), 0);
}

}  // namespace
