// The WinTrust catalog subset: the hash a catalog lists a file by, and the catalogs of the
// system's catalog folder ("%SystemRoot%\System32\CatRoot\{subsystem}", through the drive
// table) that list a hash. A catalog is a ".cat" file: PKCS #7 signed data holding a certificate
// trust list whose members are named by their hash, as bytes or as its hex text in UTF-16.
#pragma once

#include "com/guid.h"
#include "kernel/handle.h"
#include "kernel/types.h"

using HCATADMIN = void*;
using HCATINFO = void*;

// The subsystem of driver and system file signatures: {F750E6C3-38EE-11D1-85E5-00C04FC295EE}.
inline constexpr GUID DRIVER_ACTION_VERIFY = {
    0xF750E6C3, 0x38EE, 0x11D1, {0x85, 0xE5, 0x00, 0xC0, 0x4F, 0xC2, 0x95, 0xEE}};

struct CATALOG_INFO {
    DWORD cbStruct;
    WCHAR wszCatalogFile[260];
};

// The catalog hash of the open file: the Authenticode SHA-1 of a PE image (its CheckSum, its
// certificate-table entry and the table itself left out), else the SHA-1 of the whole file.
// pbHash null asks for the size (20); a short *pcbHash fails with ERROR_INSUFFICIENT_BUFFER and
// the size needed. The file's read error, or ERROR_INVALID_HANDLE.
BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE hFile, DWORD* pcbHash, BYTE* pbHash,
                                         DWORD dwFlags) noexcept;

// A context over the catalogs of the subsystem (null: DRIVER_ACTION_VERIFY); dwFlags 0.
BOOL CryptCATAdminAcquireContext(HCATADMIN* phCatAdmin, const GUID* pgSubsystem,
                                 DWORD dwFlags) noexcept;
BOOL CryptCATAdminReleaseContext(HCATADMIN hCatAdmin, DWORD dwFlags) noexcept;

// The next catalog (in file name order) after *phPrevCatInfo (released; null or phPrevCatInfo
// null: the first) that lists the hash; null with ERROR_NOT_FOUND when none does. Files that are
// no catalog are passed over.
HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN hCatAdmin, BYTE* pbHash, DWORD cbHash,
                                          DWORD dwFlags, HCATINFO* phPrevCatInfo) noexcept;
BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN hCatAdmin, HCATINFO hCatInfo,
                                        DWORD dwFlags) noexcept;

// The catalog's path (a Windows path under the catalog folder).
BOOL CryptCATCatalogInfoFromContext(HCATINFO hCatInfo, CATALOG_INFO* psCatInfo,
                                    DWORD dwFlags) noexcept;
