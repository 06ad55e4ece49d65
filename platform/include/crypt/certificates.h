// The CRYPT32 subset that reads a signer: signed messages and certificate stores found in files
// (the certificate table of a PE image or a PKCS #7 file), the signer information in its flat
// layout, certificates found by issuer and serial number, their names and hashes, and the
// decoding of the Authenticode publisher attribute. Backed by OpenSSL.
#pragma once

#include "crypt/dpapi.h"
#include "kernel/filetime.h"
#include "kernel/types.h"

using HCERTSTORE = void*;
using HCRYPTMSG = void*;
using HCRYPTPROV_LEGACY = ULONG_PTR;

inline constexpr DWORD X509_ASN_ENCODING = 0x00000001;
inline constexpr DWORD PKCS_7_ASN_ENCODING = 0x00010000;

// Error codes (HRESULT values, set as the last error).
inline constexpr DWORD CRYPT_E_NOT_FOUND = 0x80092004;
inline constexpr DWORD CRYPT_E_NO_MATCH = 0x80091001;
inline constexpr DWORD CRYPT_E_ASN1_BADTAG = 0x8009310B;
inline constexpr DWORD CRYPT_E_BAD_ENCODE = 0x80092002;
inline constexpr DWORD CRYPT_E_INVALID_MSG_TYPE = 0x80091004;
inline constexpr DWORD CRYPT_E_UNKNOWN_ALGO = 0x80091002;
inline constexpr DWORD CRYPT_E_OID_FORMAT = 0x80091003;

// CRYPT_INTEGER_BLOB (count and bytes) is the data protection's blob.
using CRYPT_DATA_BLOB = CRYPT_INTEGER_BLOB;
using CERT_NAME_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_OBJID_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_ATTR_BLOB = CRYPT_INTEGER_BLOB;
using CRYPT_HASH_BLOB = CRYPT_INTEGER_BLOB;
using PCRYPT_ATTR_BLOB = CRYPT_ATTR_BLOB*;
using PCERT_NAME_BLOB = CERT_NAME_BLOB*;

struct CRYPT_BIT_BLOB {
    DWORD cbData;
    BYTE* pbData;
    DWORD cUnusedBits;
};

struct CRYPT_ALGORITHM_IDENTIFIER {
    LPSTR pszObjId;
    CRYPT_OBJID_BLOB Parameters;
};

struct CRYPT_ATTRIBUTE {
    LPSTR pszObjId;
    DWORD cValue;
    PCRYPT_ATTR_BLOB rgValue;
};
using PCRYPT_ATTRIBUTE = CRYPT_ATTRIBUTE*;

struct CRYPT_ATTRIBUTES {
    DWORD cAttr;
    PCRYPT_ATTRIBUTE rgAttr;
};

// The signer of a message; CryptMsgGetParam writes it with everything it points to in one
// buffer. Serial numbers are least significant byte first; names are their DER encoding.
struct CMSG_SIGNER_INFO {
    DWORD dwVersion;
    CERT_NAME_BLOB Issuer;
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER HashAlgorithm;
    CRYPT_ALGORITHM_IDENTIFIER HashEncryptionAlgorithm;
    CRYPT_DATA_BLOB EncryptedHash;
    CRYPT_ATTRIBUTES AuthAttrs;
    CRYPT_ATTRIBUTES UnauthAttrs;
};
using PCMSG_SIGNER_INFO = CMSG_SIGNER_INFO*;

struct CERT_PUBLIC_KEY_INFO {
    CRYPT_ALGORITHM_IDENTIFIER Algorithm;
    CRYPT_BIT_BLOB PublicKey;
};

struct CERT_EXTENSION {
    LPSTR pszObjId;
    BOOL fCritical;
    CRYPT_OBJID_BLOB Value;
};

// The decoded certificate; serial number least significant byte first, names DER. Extensions
// are not decoded here (cExtension 0).
struct CERT_INFO {
    DWORD dwVersion;
    CRYPT_INTEGER_BLOB SerialNumber;
    CRYPT_ALGORITHM_IDENTIFIER SignatureAlgorithm;
    CERT_NAME_BLOB Issuer;
    FILETIME NotBefore;
    FILETIME NotAfter;
    CERT_NAME_BLOB Subject;
    CERT_PUBLIC_KEY_INFO SubjectPublicKeyInfo;
    CRYPT_BIT_BLOB IssuerUniqueId;
    CRYPT_BIT_BLOB SubjectUniqueId;
    DWORD cExtension;
    CERT_EXTENSION* rgExtension;
};
using PCERT_INFO = CERT_INFO*;

struct CERT_CONTEXT {
    DWORD dwCertEncodingType;
    BYTE* pbCertEncoded;
    DWORD cbCertEncoded;
    PCERT_INFO pCertInfo;
    HCERTSTORE hCertStore;
};
using PCCERT_CONTEXT = const CERT_CONTEXT*;

// CryptQueryObject: object kinds, content and format flags, content types.
inline constexpr DWORD CERT_QUERY_OBJECT_FILE = 1;
inline constexpr DWORD CERT_QUERY_OBJECT_BLOB = 2;
inline constexpr DWORD CERT_QUERY_CONTENT_PKCS7_SIGNED = 8;
inline constexpr DWORD CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED = 10;
inline constexpr DWORD CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED = 1u << 8;
inline constexpr DWORD CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED = 1u << 10;
inline constexpr DWORD CERT_QUERY_CONTENT_FLAG_ALL = 0x00003FFE;
inline constexpr DWORD CERT_QUERY_FORMAT_BINARY = 1;
inline constexpr DWORD CERT_QUERY_FORMAT_FLAG_BINARY = 1u << 1;
inline constexpr DWORD CERT_QUERY_FORMAT_FLAG_ALL = 0x0000000E;

// Finds a signed message in the file (pvObject a wide path; CERT_QUERY_OBJECT_FILE only): the
// PKCS #7 signed data of a PE image's certificate table (content type
// CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED) or a file that is PKCS #7 signed data in DER
// (CERT_QUERY_CONTENT_PKCS7_SIGNED; also accepted when only the embedded flag is asked for).
// Gives the store of the message's certificates and the message, each to be closed by the
// caller; every out pointer may be null. CRYPT_E_NO_MATCH for any other file, the file's error
// when it cannot be read, ERROR_INVALID_PARAMETER for another object kind. *ppvContext is null.
BOOL CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                      DWORD dwExpectedFormatTypeFlags, DWORD dwFlags,
                      DWORD* pdwMsgAndCertEncodingType, DWORD* pdwContentType, DWORD* pdwFormatType,
                      HCERTSTORE* phCertStore, HCRYPTMSG* phMsg, const void** ppvContext) noexcept;

inline constexpr DWORD CMSG_SIGNER_COUNT_PARAM = 5;
inline constexpr DWORD CMSG_SIGNER_INFO_PARAM = 6;

// CMSG_SIGNER_COUNT_PARAM: a DWORD. CMSG_SIGNER_INFO_PARAM: the signer dwIndex as a
// CMSG_SIGNER_INFO and its data in one buffer. pvData null asks for the size; a short buffer
// fails with ERROR_MORE_DATA and the size needed in *pcbData. CRYPT_E_INVALID_INDEX for a
// signer that is not there, CRYPT_E_INVALID_MSG_TYPE for another parameter.
BOOL CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData,
                      DWORD* pcbData) noexcept;
inline constexpr DWORD CRYPT_E_INVALID_INDEX = 0x80091008;
// Closes the message; TRUE for null, FALSE with ERROR_INVALID_HANDLE for no message.
BOOL CryptMsgClose(HCRYPTMSG hCryptMsg) noexcept;

inline constexpr DWORD CERT_FIND_SUBJECT_CERT = 0x000B0000;

// The first certificate after pPrevCertContext (which is freed) whose issuer and serial number
// equal those of the CERT_INFO in pvFindPara (CERT_FIND_SUBJECT_CERT only); null with
// CRYPT_E_NOT_FOUND when none follows. The result is the caller's to free.
PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD dwCertEncodingType,
                                          DWORD dwFindFlags, DWORD dwFindType,
                                          const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext) noexcept;
// Frees a context; TRUE for null.
BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) noexcept;
// Closes a store; its certificates' contexts stay valid. TRUE for null.
BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD dwFlags) noexcept;

inline constexpr DWORD CERT_NAME_ATTR_TYPE = 3;
inline constexpr DWORD CERT_NAME_SIMPLE_DISPLAY_TYPE = 4;
inline constexpr DWORD CERT_NAME_ISSUER_FLAG = 0x1;

// The certificate's subject (issuer with CERT_NAME_ISSUER_FLAG) as text: for
// CERT_NAME_SIMPLE_DISPLAY_TYPE its common name, else its organizational unit, organization or
// e-mail address; for CERT_NAME_ATTR_TYPE the first value of the attribute whose OID text
// pvTypePara names. Returns the characters written or needed, NUL included (1 for no name); the
// text is cut to cchNameString when shorter.
DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPWSTR pszNameString, DWORD cchNameString) noexcept;

inline constexpr DWORD CERT_SIMPLE_NAME_STR = 1;
inline constexpr DWORD CERT_OID_NAME_STR = 2;
inline constexpr DWORD CERT_X500_NAME_STR = 3;
inline constexpr DWORD CERT_NAME_STR_SEMICOLON_FLAG = 0x40000000;
inline constexpr DWORD CERT_NAME_STR_NO_QUOTING_FLAG = 0x10000000;
inline constexpr DWORD CERT_NAME_STR_REVERSE_FLAG = 0x02000000;

// The DER name as text, its attributes in encoded order: CERT_X500_NAME_STR "CN=a, O=b" (keys CN,
// L, O, OU, E, C, S, STREET, T, G, I, SN, DC, others "OID.n.n"), values quoted when they need it
// unless CERT_NAME_STR_NO_QUOTING_FLAG, "; " between attributes with
// CERT_NAME_STR_SEMICOLON_FLAG. Returns the characters written or needed, NUL included; 0 for
// a name that cannot be decoded (only the NUL is written).
DWORD CertNameToStrW(DWORD dwCertEncodingType, PCERT_NAME_BLOB pName, DWORD dwStrType, LPWSTR psz,
                     DWORD csz) noexcept;

// The hash of the encoded bytes: SHA-1 for Algid 0 or CALG_SHA1, MD5 for CALG_MD5,
// SHA-256 for CALG_SHA_256. pbComputedHash null asks for the size; a short buffer fails with
// ERROR_MORE_DATA. NTE_BAD_ALGID for other algorithms.
BOOL CryptHashCertificate(HCRYPTPROV_LEGACY hCryptProv, UINT Algid, DWORD dwFlags,
                          const BYTE* pbEncoded, DWORD cbEncoded, BYTE* pbComputedHash,
                          DWORD* pcbComputedHash) noexcept;
inline constexpr UINT CALG_MD5 = 0x00008003;
inline constexpr UINT CALG_SHA1 = 0x00008004;
inline constexpr UINT CALG_SHA_256 = 0x0000800C;

// The Authenticode publisher attribute of a signer.
inline constexpr const char* SPC_SP_OPUS_INFO_OBJID = "1.3.6.1.4.1.311.2.1.12";
inline const char* const SPC_SP_OPUS_INFO_STRUCT = reinterpret_cast<const char*>(2007);

inline constexpr DWORD SPC_URL_LINK_CHOICE = 1;
inline constexpr DWORD SPC_MONIKER_LINK_CHOICE = 2;
inline constexpr DWORD SPC_FILE_LINK_CHOICE = 3;

struct SPC_SERIALIZED_OBJECT {
    BYTE ClassId[16];
    CRYPT_DATA_BLOB SerializedData;
};

struct SPC_LINK {
    DWORD dwLinkChoice;
    union {
        LPWSTR pwszUrl;
        SPC_SERIALIZED_OBJECT Moniker;
        LPWSTR pwszFile;
    };
};

struct SPC_SP_OPUS_INFO {
    LPCWSTR pwszProgramName;
    SPC_LINK* pMoreInfo;
    SPC_LINK* pPublisherInfo;
};

// Decodes lpszStructType (SPC_SP_OPUS_INFO_OBJID or SPC_SP_OPUS_INFO_STRUCT) from its DER
// encoding into pvStructInfo, with everything it points to in the same buffer. pvStructInfo null
// asks for the size; a short buffer fails with ERROR_MORE_DATA. CRYPT_E_ASN1_BADTAG for bytes
// that are not such a value, CRYPT_E_OID_FORMAT for another structure.
BOOL CryptDecodeObject(DWORD dwCertEncodingType, LPCSTR lpszStructType, const BYTE* pbEncoded,
                       DWORD cbEncoded, DWORD dwFlags, void* pvStructInfo,
                       DWORD* pcbStructInfo) noexcept;
