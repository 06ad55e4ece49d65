/*
 * Reads the version resource of a module file into a shared module_info: first the fixed version
 * numbers, then four texts in the first language the resource lists. A file whose version resource
 * size comes back as zero is marked as lacking one and returned with just its name and folder.
 * Failures after that point throw a Win32 error carrying the source name and a line constant,
 * except that an absent text is replaced by a default.
 */
#include "tool/system/module_info_provider.h"

#include "tool/system/win32exception.h"

#include "kernel/last_error.h"
#include "kernel/version_info.h"
#include "kernel/winerror.h"

#include <cstdio>
#include <cwchar>
#include <vector>

namespace winapi {
namespace {

constexpr const char* kSource = "tool/system/module_info_provider";
// Passed as the line of a thrown error in place of __LINE__, so the reported numbers do not move
// when the code does.
constexpr int kReadLine = 68;
constexpr int kFixedLine = 73;
constexpr int kTranslationLine = 85;
constexpr int kStringLine = 119;
constexpr const wchar_t* kNoVersion = L"0.0.0.0";

ULONGLONG Combine(DWORD most, DWORD least) { return (ULONGLONG{most} << 32) | least; }

}  // namespace

std::wstring QueryVersionString(const void* block, const version_translation& translation,
                                const std::wstring& key, const std::wstring& default_value) {
    wchar_t table[16];
    // Language 0x0409 with code page 0x04b0 gives "040904b0", the form in which the resource names
    // its string tables.
    std::swprintf(table, std::size(table), L"%04x%04x", translation.language,
                  translation.code_page);
    const std::wstring path = L"\\StringFileInfo\\" + std::wstring(table) + L"\\" + key;
    void* value = nullptr;
    UINT length = 0;
    // Cleared so that the code read after a failure cannot be a leftover from an earlier call.
    SetLastError(ERROR_SUCCESS);
    if (VerQueryValueW(block, path.c_str(), &value, &length)) {
        // The value points into the block, so it is copied up to its null and the result may
        // outlive the block.
        return std::wstring(static_cast<const wchar_t*>(value));
    }
    const DWORD code = GetLastError();
    if (code == ERROR_RESOURCE_TYPE_NOT_FOUND) return default_value;
    error::ThrowWin32Error(code, kSource, kStringLine);
}

std::shared_ptr<module_info> ReadModuleInfo(const std::wstring& path) {
    auto info = std::make_shared<module_info>();
    const std::size_t separator = path.find_last_of(L"\\/");
    info->file_name = separator == std::wstring::npos ? path : path.substr(separator + 1);
    // The folder keeps its separator: "C:\app\a.dll" gives "C:\app\" and "a.dll".
    info->folder = separator == std::wstring::npos ? path : path.substr(0, separator + 1);

    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(path.c_str(), &handle);
    if (size == 0) {
        info->version_info_missing = true;
        return info;
    }
    // 8-byte units, so the wide texts inside are aligned.
    std::vector<ULONGLONG> block(size / sizeof(ULONGLONG) + 1);
    if (!GetFileVersionInfoW(path.c_str(), handle, size, block.data())) {
        error::ThrowWin32Error(GetLastError(), kSource, kReadLine);
    }
    void* value = nullptr;
    UINT length = 0;
    if (!VerQueryValueW(block.data(), L"\\", &value, &length) ||
        length < sizeof(VS_FIXEDFILEINFO)) {
        error::ThrowWin32Error(GetLastError(), kSource, kFixedLine);
    }
    const auto* fixed = static_cast<const VS_FIXEDFILEINFO*>(value);
    info->file_version = Combine(fixed->dwFileVersionMS, fixed->dwFileVersionLS);
    info->product_version = Combine(fixed->dwProductVersionMS, fixed->dwProductVersionLS);

    if (!VerQueryValueW(block.data(), L"\\VarFileInfo\\Translation", &value, &length)) {
        error::ThrowWin32Error(GetLastError(), kSource, kTranslationLine);
    }
    // One language and code page pair takes 4 bytes. Any further pairs are ignored, and with less
    // than one pair the defaults below are used.
    if (length >= 2 * sizeof(WORD)) {
        const auto* words = static_cast<const WORD*>(value);
        const version_translation first{words[0], words[1]};
        const void* data = block.data();
        info->product_name = QueryVersionString(data, first, L"ProductName", info->file_name);
        info->company_name = QueryVersionString(data, first, L"CompanyName", L"");
        info->file_version_text = QueryVersionString(data, first, L"FileVersion", kNoVersion);
        info->product_version_text = QueryVersionString(data, first, L"ProductVersion", kNoVersion);
        return info;
    }
    info->product_name = info->file_name;
    info->file_version_text = kNoVersion;
    info->product_version_text = kNoVersion;
    return info;
}

}  // namespace winapi
