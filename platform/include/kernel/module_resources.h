// Resources of a module: finding one by type, name and language, its data and size, and
// string-table texts. Every lookup goes to the module named by the handle (null: the
// executable), so modules with equal numbers keep their own resources.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"

struct HRSRC__;
using HRSRC = HRSRC__*;
using HGLOBAL = void*;

// A resource number in the place of a name or type.
inline LPWSTR MAKEINTRESOURCEW(WORD id) {
    return reinterpret_cast<LPWSTR>(static_cast<ULONG_PTR>(id));
}
// Whether a name or type is a number rather than text.
inline bool IS_INTRESOURCE(LPCWSTR name) { return (reinterpret_cast<ULONG_PTR>(name) >> 16) == 0; }

// Resource types.
inline const LPCWSTR RT_CURSOR = MAKEINTRESOURCEW(1);
inline const LPCWSTR RT_BITMAP = MAKEINTRESOURCEW(2);
inline const LPCWSTR RT_ICON = MAKEINTRESOURCEW(3);
inline const LPCWSTR RT_MENU = MAKEINTRESOURCEW(4);
inline const LPCWSTR RT_DIALOG = MAKEINTRESOURCEW(5);
inline const LPCWSTR RT_ACCELERATOR = MAKEINTRESOURCEW(9);
inline const LPCWSTR RT_STRING = MAKEINTRESOURCEW(6);
inline const LPCWSTR RT_RCDATA = MAKEINTRESOURCEW(10);
inline const LPCWSTR RT_GROUP_ICON = MAKEINTRESOURCEW(14);
inline const LPCWSTR RT_VERSION = MAKEINTRESOURCEW(16);
inline const LPCWSTR RT_TOOLBAR = MAKEINTRESOURCEW(241);

// The resource of that name and type (numbers, texts, or "#123" texts; texts compare without
// case), in any language; null with ERROR_RESOURCE_TYPE_NOT_FOUND when the module has no
// resource of the type, ERROR_RESOURCE_NAME_NOT_FOUND when it lacks the name,
// ERROR_RESOURCE_DATA_NOT_FOUND when the module has no resources at all.
HRSRC FindResourceW(HMODULE hModule, LPCWSTR lpName, LPCWSTR lpType) noexcept;
// The same in a given language (0 = the first one found); ERROR_RESOURCE_LANG_NOT_FOUND.
HRSRC FindResourceExW(HMODULE hModule, LPCWSTR lpType, LPCWSTR lpName, WORD wLanguage) noexcept;
// The resource's data, valid while the module stays loaded; null for a null hResInfo.
HGLOBAL LoadResource(HMODULE hModule, HRSRC hResInfo) noexcept;
// The address of the data (resources are never moved); null for null.
LPVOID LockResource(HGLOBAL hResData) noexcept;
// The size of the data in bytes; 0 for null.
DWORD SizeofResource(HMODULE hModule, HRSRC hResInfo) noexcept;
// Nothing to free: resources live as long as their module. Returns FALSE, as Windows does.
BOOL FreeResource(HGLOBAL hResData) noexcept;

// Copies string uID into lpBuffer, cut to cchBufferMax - 1 characters, with a NUL; returns the
// characters copied (0 when the module has no such string, the buffer then holding an empty
// text). With cchBufferMax 0, *lpBuffer gets a read-only pointer to the text itself (not
// NUL-terminated), valid while the module stays loaded, and its length is returned.
// 0 with ERROR_INVALID_PARAMETER for a null lpBuffer.
int LoadStringW(HINSTANCE hInstance, UINT uID, LPWSTR lpBuffer, int cchBufferMax) noexcept;
