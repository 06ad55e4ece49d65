// The CryptoAPI subset for RSA key exchange: provider contexts, import and export of RSA key
// blobs, and PKCS #1 v1.5 encryption with CryptoAPI's byte order (least significant byte first).
#pragma once

#include "kernel/types.h"

using ALG_ID = UINT;
using HCRYPTPROV = ULONG_PTR;
using HCRYPTKEY = ULONG_PTR;
using HCRYPTHASH = ULONG_PTR;

// Provider names; all three name the same RSA provider here.
inline constexpr const wchar_t* MS_DEF_PROV_W = L"Microsoft Base Cryptographic Provider v1.0";
inline constexpr const wchar_t* MS_ENHANCED_PROV_W =
    L"Microsoft Enhanced Cryptographic Provider v1.0";
inline constexpr const wchar_t* MS_STRONG_PROV_W = L"Microsoft Strong Cryptographic Provider";

// Provider types.
inline constexpr DWORD PROV_RSA_FULL = 1;

// CryptAcquireContext flags.
inline constexpr DWORD CRYPT_VERIFYCONTEXT = 0xF0000000;   // no key container: ephemeral keys only
inline constexpr DWORD CRYPT_NEWKEYSET = 0x00000008;       // not supported: no containers are kept
inline constexpr DWORD CRYPT_DELETEKEYSET = 0x00000010;    // not supported
inline constexpr DWORD CRYPT_MACHINE_KEYSET = 0x00000020;  // not supported
inline constexpr DWORD CRYPT_SILENT = 0x00000040;          // accepted: nothing is ever shown

// CryptImportKey flags.
inline constexpr DWORD CRYPT_EXPORTABLE = 0x00000001;  // the private key may be exported again

// Key blob types and version.
inline constexpr BYTE PUBLICKEYBLOB = 0x06;
inline constexpr BYTE PRIVATEKEYBLOB = 0x07;
inline constexpr BYTE CUR_BLOB_VERSION = 0x02;

// Algorithms of RSA key pairs.
inline constexpr ALG_ID CALG_RSA_SIGN = 0x00002400;
inline constexpr ALG_ID CALG_RSA_KEYX = 0x0000A400;

// Magic numbers of RSAPUBKEY: "RSA1" for a public key, "RSA2" for a private key.
inline constexpr DWORD RSA1_MAGIC = 0x31415352;
inline constexpr DWORD RSA2_MAGIC = 0x32415352;

// Error codes the provider sets as the last error (HRESULT values, as Windows sets them).
inline constexpr DWORD NTE_BAD_UID = 0x80090001;
inline constexpr DWORD NTE_BAD_KEY = 0x80090003;
inline constexpr DWORD NTE_BAD_LEN = 0x80090004;
inline constexpr DWORD NTE_BAD_DATA = 0x80090005;
inline constexpr DWORD NTE_FAIL = 0x80090020;
inline constexpr DWORD NTE_BAD_VER = 0x80090007;
inline constexpr DWORD NTE_BAD_ALGID = 0x80090008;
inline constexpr DWORD NTE_BAD_FLAGS = 0x80090009;
inline constexpr DWORD NTE_BAD_TYPE = 0x8009000A;
inline constexpr DWORD NTE_BAD_KEY_STATE = 0x8009000B;
inline constexpr DWORD NTE_NO_KEY = 0x8009000D;
inline constexpr DWORD NTE_NO_MEMORY = 0x8009000E;
inline constexpr DWORD NTE_BAD_PROV_TYPE = 0x80090014;
inline constexpr DWORD NTE_BAD_KEYSET = 0x80090016;
inline constexpr DWORD NTE_KEYSET_NOT_DEF = 0x80090019;
inline constexpr DWORD NTE_PROV_TYPE_NO_MATCH = 0x8009001B;

// The header of every key blob.
struct BLOBHEADER {
    BYTE bType;       // PUBLICKEYBLOB, PRIVATEKEYBLOB
    BYTE bVersion;    // CUR_BLOB_VERSION
    WORD reserved;    // 0
    ALG_ID aiKeyAlg;  // CALG_RSA_KEYX or CALG_RSA_SIGN
};
using PUBLICKEYSTRUC = BLOBHEADER;

// Follows BLOBHEADER in RSA key blobs. A public blob continues with the modulus (bitlen / 8
// bytes); a private blob with the modulus, prime1, prime2, exponent1, exponent2, coefficient
// (bitlen / 16 bytes each) and the private exponent (bitlen / 8 bytes). Every number is
// little-endian.
struct RSAPUBKEY {
    DWORD magic;   // RSA1_MAGIC or RSA2_MAGIC
    DWORD bitlen;  // modulus length in bits
    DWORD pubexp;  // public exponent
};

static_assert(sizeof(BLOBHEADER) == 8 && sizeof(RSAPUBKEY) == 12);

// Opens a provider context. Only ephemeral contexts exist: dwFlags must hold CRYPT_VERIFYCONTEXT
// (CRYPT_SILENT may be added), the provider name must be null or one of the names above and the
// type PROV_RSA_FULL. Fails with NTE_BAD_FLAGS, NTE_KEYSET_NOT_DEF (unknown provider),
// NTE_BAD_PROV_TYPE, NTE_BAD_KEYSET (a key container asked for) or ERROR_INVALID_PARAMETER (null
// out pointer); *phProv is 0 then.
BOOL CryptAcquireContextW(HCRYPTPROV* phProv, LPCWSTR szContainer, LPCWSTR szProvider,
                          DWORD dwProvType, DWORD dwFlags) noexcept;

// Adds a reference to a context; each reference is released by its own CryptReleaseContext.
// pdwReserved must be null and dwFlags 0 (ERROR_INVALID_PARAMETER, NTE_BAD_FLAGS);
// NTE_BAD_UID for an unknown context.
BOOL CryptContextAddRef(HCRYPTPROV hProv, DWORD* pdwReserved, DWORD dwFlags) noexcept;

// Releases one reference; the last one closes the context and destroys the keys still made in
// it (their handles become invalid). NTE_BAD_UID for an unknown or closed context, NTE_BAD_FLAGS
// for dwFlags other than 0.
BOOL CryptReleaseContext(HCRYPTPROV hProv, DWORD dwFlags) noexcept;

// Imports a PUBLICKEYBLOB or PRIVATEKEYBLOB of an RSA key (no import key: hPubKey 0). A blob
// longer than its key needs is accepted; a shorter one, a bad magic, bit length or exponent, an
// even modulus, or a private key whose primes do not give the modulus fails with NTE_BAD_DATA;
// other blob types with NTE_BAD_TYPE, other versions with NTE_BAD_VER, other algorithms with
// NTE_BAD_ALGID.
// dwFlags: 0 or CRYPT_EXPORTABLE.
BOOL CryptImportKey(HCRYPTPROV hProv, const BYTE* pbData, DWORD dwDataLen, HCRYPTKEY hPubKey,
                    DWORD dwFlags, HCRYPTKEY* phKey) noexcept;

// RSA encryption with PKCS #1 v1.5 padding (Final TRUE, hHash 0, dwFlags 0). pbData holds
// *pdwDataLen clear bytes in a buffer of dwBufLen bytes; on success it holds the cipher text
// (the key's length in bytes, least significant byte first) and *pdwDataLen its length. With
// pbData null only the cipher length is stored. Fails with ERROR_MORE_DATA (*pdwDataLen set to
// the length needed) for a short buffer, NTE_BAD_LEN for more than the key length minus 11 clear
// bytes, NTE_BAD_DATA for Final FALSE.
BOOL CryptEncrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen, DWORD dwBufLen) noexcept;

// RSA decryption in place with a private key: *pdwDataLen must be the key's length in bytes
// (NTE_BAD_LEN), the cipher text least significant byte first; on success *pdwDataLen is the
// clear length. NTE_NO_KEY without a private key, NTE_BAD_DATA for bad padding.
BOOL CryptDecrypt(HCRYPTKEY hKey, HCRYPTHASH hHash, BOOL Final, DWORD dwFlags, BYTE* pbData,
                  DWORD* pdwDataLen) noexcept;

// Exports a key as a PUBLICKEYBLOB, or as a PRIVATEKEYBLOB when it was imported as a private key
// with CRYPT_EXPORTABLE (NTE_BAD_KEY_STATE otherwise). With pbData null only the length is
// stored; a buffer shorter than *pdwDataLen needs fails with ERROR_MORE_DATA and the length
// needed in *pdwDataLen. hExpKey must be 0 and dwFlags 0.
BOOL CryptExportKey(HCRYPTKEY hKey, HCRYPTKEY hExpKey, DWORD dwBlobType, DWORD dwFlags,
                    BYTE* pbData, DWORD* pdwDataLen) noexcept;

// Destroys a key handle; NTE_BAD_KEY for an unknown or destroyed one.
BOOL CryptDestroyKey(HCRYPTKEY hKey) noexcept;
