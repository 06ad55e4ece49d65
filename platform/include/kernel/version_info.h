// Version resources of module files: the fixed file information and the named texts, read
// with GetFileVersionInfoW and VerQueryValueW.
#pragma once

#include "kernel/types.h"

using PUINT = UINT*;

inline constexpr DWORD VS_FFI_SIGNATURE = 0xFEEF04BD;
inline constexpr DWORD VFT_APP = 1;
inline constexpr DWORD VFT_DLL = 2;

struct VS_FIXEDFILEINFO {
    DWORD dwSignature;
    DWORD dwStrucVersion;
    DWORD dwFileVersionMS;
    DWORD dwFileVersionLS;
    DWORD dwProductVersionMS;
    DWORD dwProductVersionLS;
    DWORD dwFileFlagsMask;
    DWORD dwFileFlags;
    DWORD dwFileOS;
    DWORD dwFileType;
    DWORD dwFileSubtype;
    DWORD dwFileDateMS;
    DWORD dwFileDateLS;
};
static_assert(sizeof(VS_FIXEDFILEINFO) == 52);

// The bytes GetFileVersionInfoW needs for the file's version information (which also holds the
// texts as wide characters); *lpdwHandle (when given) is set to 0. 0 with
// ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no version resource, or the error of
// LoadLibraryExW when the file is not a module.
DWORD GetFileVersionInfoSizeW(LPCWSTR lptstrFilename, LPDWORD lpdwHandle) noexcept;
// Copies the version information into lpData (dwLen bytes, as GetFileVersionInfoSizeW gave);
// FALSE with ERROR_INSUFFICIENT_BUFFER when dwLen is too small, or the errors above.
BOOL GetFileVersionInfoW(LPCWSTR lptstrFilename, DWORD dwHandle, DWORD dwLen,
                         LPVOID lpData) noexcept;
// Finds a value in the information: "\" gives the VS_FIXEDFILEINFO (*puLen 52),
// "\VarFileInfo\Translation" the language and code page pairs (*puLen in bytes),
// "\StringFileInfo\041904B0\FileVersion" a wide text (*puLen in characters with the NUL).
// Keys compare without case. FALSE when the path names nothing (last error
// ERROR_RESOURCE_TYPE_NOT_FOUND) or the block is damaged.
BOOL VerQueryValueW(LPCVOID pBlock, LPCWSTR lpSubBlock, LPVOID* lplpBuffer, PUINT puLen) noexcept;
