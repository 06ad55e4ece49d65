// The object servers' classes and interfaces, and the caller's progress callback, shared by the
// servers and the connector that creates them.
#pragma once

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"

namespace Vault {

// {5F8DA3E9-9006-49FD-8328-9039F55B2125}
inline constexpr GUID LIBID_VAULTFILE_LIBRARY = {
    0x5F8DA3E9, 0x9006, 0x49FD, {0x83, 0x28, 0x90, 0x39, 0xF5, 0x5B, 0x21, 0x25}};
// {B12458CC-53FC-40DA-9283-F9E7A6B7C173}
inline constexpr CLSID CLSID_VaultFile = {
    0xB12458CC, 0x53FC, 0x40DA, {0x92, 0x83, 0xF9, 0xE7, 0xA6, 0xB7, 0xC1, 0x73}};
// {FA9610E1-24F8-44E0-BB15-35E6CCD01ABE}
inline constexpr GUID LIBID_VAULTPACK_LIBRARY = {
    0xFA9610E1, 0x24F8, 0x44E0, {0xBB, 0x15, 0x35, 0xE6, 0xCC, 0xD0, 0x1A, 0xBE}};
// {1D61EC8D-FC79-4C88-A5DC-56EFD211AFD1}
inline constexpr CLSID CLSID_VaultPack = {
    0x1D61EC8D, 0xFC79, 0x4C88, {0xA5, 0xDC, 0x56, 0xEF, 0xD2, 0x11, 0xAF, 0xD1}};

inline constexpr const wchar_t* kVaultFileProgId = L"ZELKVaultFile.IOFile";
inline constexpr const wchar_t* kVaultPackProgId = L"ZELKVaultPack.IOFile";

// The result of a cancelled restore.
inline constexpr HRESULT kRestoreCancelled = static_cast<HRESULT>(0x8004000E);
// The result of sending a file or stream of 4 GiB or more.
inline constexpr HRESULT kFileTooLarge = static_cast<HRESULT>(0x80040147);

// Progress of a copy, implemented by the caller; *Cancel set to VARIANT_TRUE stops the copy.
struct IProgress : IDispatch {
    virtual HRESULT Step(LONG Type, LONG TransmittedKB, LONG TotalKB,
                         VARIANT_BOOL* Cancel) noexcept = 0;  // 7
};

struct IVaultFile : IDispatch {
    virtual HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept = 0;
    virtual HRESULT Write(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept = 0;
};

struct IVaultFile2 : IDispatch {
    virtual HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                         VARIANT password) noexcept = 0;
    virtual HRESULT Write(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                          VARIANT password) noexcept = 0;
};

struct IVaultPack : IDispatch {
    virtual HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept = 0;
};

struct IVaultPack2 : IDispatch {
    virtual HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                         VARIANT password) noexcept = 0;
};

}  // namespace Vault

PLATFORM_INTERFACE(Vault::IProgress, IDispatch,
                   {0xC59FD5C8, 0x14AB, 0x49CE, {0x8D, 0xAF, 0xCF, 0x81, 0x49, 0x34, 0xC6, 0xC7}});
PLATFORM_INTERFACE(Vault::IVaultFile, IDispatch,
                   {0xC59FD5C8, 0x04AB, 0x49CE, {0x8D, 0xAF, 0xCF, 0x81, 0x49, 0x34, 0xC6, 0xC7}});
PLATFORM_INTERFACE(Vault::IVaultFile2, IDispatch,
                   {0x8BED729A, 0xF574, 0x4D6C, {0xBC, 0x99, 0x9B, 0xC5, 0x01, 0x65, 0x04, 0xB2}});
PLATFORM_INTERFACE(Vault::IVaultPack, IDispatch,
                   {0xEDF60CE4, 0xEB21, 0x408D, {0x97, 0x11, 0xC0, 0xC1, 0xB4, 0xA8, 0x61, 0x47}});
PLATFORM_INTERFACE(Vault::IVaultPack2, IDispatch,
                   {0x4EDC8AF5, 0x826C, 0x45F2, {0xAA, 0xEC, 0x04, 0x11, 0xBB, 0x0B, 0x76, 0xB1}});
