/*
 * Finds the certificate a file was signed with and copies its details into a trustee_info.
 * get_trustee calls ReadTrustee, which first looks for a signature in the file itself and, when
 * there is none, asks find_catalog_file for a catalog listing the file's hash and reads the signer
 * of that catalog instead. From the signed message it takes the signer's issuer and serial number,
 * uses them to find the certificate in the store that came with the message, and reads names,
 * serial number and thumbprint from it. Win32 failures travel as exceptions up to get_trustee,
 * which logs them and returns a default record.
 */
#include "trustee_provider/trustee_provider.h"

#include "logging/log_manager.h"
#include "logging/logger.h"
#include "tool/system/process_once.h"
#include "tool/system/win32exception.h"
#include "trustee_provider/crypto_provider.h"

#include "crypt/certificates.h"
#include "crypt/mscat.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <cstring>
#include <exception>
#include <memory>
#include <vector>

namespace {

constexpr const char* kSource = "tool\\trustee_provider\\trustee_provider";
// Reported as the line of a thrown error to tell which step failed; they do not follow the
// position of the code.
constexpr int kOpenLine = 212;
constexpr int kHashLine = 220;
constexpr int kAcquireLine = 228;
constexpr int kEnumLine = 234;
constexpr int kInfoLine = 240;
constexpr int kNameLine = 151;
constexpr int kHashCertificateLine = 176;
constexpr int kCloseLine = 118;
constexpr int kQueryLine = 64;
constexpr int kErrorPriority = 200;
constexpr DWORD kEncoding = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;

[[noreturn]] void Throw(DWORD code, int line) { error::ThrowWin32Error(code, kSource, line); }

// Shared by all calls in the process: made is the flag handed to process_once, whose lambda fills
// log before it is dereferenced.
logging::logger& TrusteeLog() {
    static volatile LONG made = 0;
    static std::unique_ptr<logging::logger> log;
    winapi::process_once(
        [] {
            log = std::make_unique<logging::logger>(
                logging::log_manager::default_manager().get_logger("trustee"));
        },
        made);
    return *log;
}

// The handler around the whole body swallows anything thrown while logging, so reporting a failure
// cannot break get_trustee's promise not to throw. The enabled_ test comes first and avoids
// creating the logger when logging is off. A path that cannot be converted is logged as "?".
void LogFailure(const std::wstring& path, const char* what) noexcept try {
    if (logging::log_manager::enabled_.load() == 0) return;
    logging::logger& log = TrusteeLog();
    if (!log.enabled(kErrorPriority)) return;
    const std::string file = platform::WideToAnsi(path).value_or("?");
    log.log(kErrorPriority, "for file '" + file + "' failed with error: " + what);
} catch (...) {
}

// Owners of what the signer search opens; each closes on every path.
struct FileCloser {
    void operator()(HANDLE file) const { CloseHandle(file); }
};
struct AdminRelease {
    void operator()(HCATADMIN admin) const { CryptCATAdminReleaseContext(admin, 0); }
};

// Filled step by step by ReadTrustee; members not reached stay null. The destructor covers early
// returns and exceptions and ignores the results of the closing calls.
struct Opened {
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    PCCERT_CONTEXT certificate = nullptr;
    ~Opened() {
        CertFreeCertificateContext(certificate);
        CryptMsgClose(message);
        CertCloseStore(store, 0);
    }
    // The closing calls of the normal path, whose failures count.
    void Close() {
        // The members are emptied before anything is closed, so when this function throws, the
        // destructor finds nulls and does not close the same handles again.
        const PCCERT_CONTEXT certificate_now = std::exchange(certificate, nullptr);
        const HCRYPTMSG message_now = std::exchange(message, nullptr);
        const HCERTSTORE store_now = std::exchange(store, nullptr);
        const bool freed = CertFreeCertificateContext(certificate_now) != FALSE;
        const bool closed = CryptMsgClose(message_now) != FALSE;
        // CertCloseStore stands first in the condition, so an earlier failure cannot short-circuit
        // it away.
        if (!CertCloseStore(store_now, 0) || !closed || !freed) Throw(GetLastError(), kCloseLine);
    }
};

// On success the store and message belong to opened. On failure the reason is left in the thread's
// last error, which the caller must read before making another Windows call.
bool QueryFile(const std::wstring& path, DWORD content, DWORD format, Opened& opened) {
    DWORD encoding = 0, content_type = 0, format_type = 0;
    return CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), content, format, 0, &encoding,
                            &content_type, &format_type, &opened.store, &opened.message,
                            nullptr) != FALSE;
}

// A name of the certificate, asked twice (length, then text).
std::wstring NameString(PCCERT_CONTEXT certificate, DWORD type, DWORD flags, void* parameter) {
    // The length counts the terminating null. A name the certificate lacks gives length 1, not 0,
    // so it comes back as an empty string and does not throw.
    const DWORD length = CertGetNameStringW(certificate, type, flags, parameter, nullptr, 0);
    if (length == 0) Throw(GetLastError(), kNameLine);
    std::vector<wchar_t> text(length);
    if (CertGetNameStringW(certificate, type, flags, parameter, text.data(), length) == 0) {
        Throw(GetLastError(), kNameLine);
    }
    // Builds the string up to the terminating null, which is thus not part of the result.
    return text.data();
}

std::wstring DistinguishedName(CERT_NAME_BLOB& name) {
    // Parts are separated by semicolons, and values with special characters are not put in quotes,
    // so the text is meant for display and comparison and cannot always be split back into its
    // parts.
    constexpr DWORD kType =
        CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG;
    const DWORD length = CertNameToStrW(X509_ASN_ENCODING, &name, kType, nullptr, 0);
    if (length == 0) Throw(GetLastError(), kNameLine);
    std::vector<wchar_t> text(length);
    if (CertNameToStrW(X509_ASN_ENCODING, &name, kType, text.data(), length) == 0) {
        Throw(GetLastError(), kNameLine);
    }
    return text.data();
}

std::wstring Attribute(PCCERT_CONTEXT certificate, const char* oid) {
    return NameString(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>(oid));
}

// The link's text fields share one union, so dwLinkChoice has to be checked before either is read.
std::wstring LinkText(const SPC_LINK* link) {
    if (link == nullptr) return L"";
    if (link->dwLinkChoice == SPC_URL_LINK_CHOICE && link->pwszUrl != nullptr) {
        return link->pwszUrl;
    }
    if (link->dwLinkChoice == SPC_FILE_LINK_CHOICE && link->pwszFile != nullptr) {
        return link->pwszFile;
    }
    return L"";
}

// The publisher attribute of the signer; the strings stay empty when it cannot be decoded.
void ReadOpusInfo(const CMSG_SIGNER_INFO& signer, trustee_info& info) {
    // Uses the first attribute with this identifier, and of that its first value; later ones are
    // not looked at.
    for (DWORD i = 0; i < signer.AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer.AuthAttrs.rgAttr[i];
        if (std::strcmp(attribute.pszObjId, SPC_SP_OPUS_INFO_OBJID) != 0) continue;
        if (attribute.cValue == 0) return;
        const CRYPT_ATTR_BLOB& value = attribute.rgValue[0];
        DWORD size = 0;
        if (!CryptDecodeObject(kEncoding, SPC_SP_OPUS_INFO_OBJID, value.pbData, value.cbData, 0,
                               nullptr, &size)) {
            return;
        }
        // Elements of max_align_t give the decoded structure proper alignment. The + 1 makes up
        // for the division rounding down: with 8-byte elements, 44 bytes give 5 + 1 elements, or
        // 48 bytes. A size of 0 still gives one element.
        std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
        if (!CryptDecodeObject(kEncoding, SPC_SP_OPUS_INFO_OBJID, value.pbData, value.cbData, 0,
                               buffer.data(), &size)) {
            return;
        }
        // The structure's pointers lead into buffer, so the texts are copied into info before it
        // is freed.
        const auto* opus = reinterpret_cast<const SPC_SP_OPUS_INFO*>(buffer.data());
        if (opus->pwszProgramName != nullptr) info.program_name = opus->pwszProgramName;
        info.publisher_link = LinkText(opus->pPublisherInfo);
        info.more_info_link = LinkText(opus->pMoreInfo);
        return;
    }
}

trustee_info ReadTrustee(const std::wstring& path) {
    trustee_info info;
    Opened opened;
    if (!QueryFile(path, CERT_QUERY_CONTENT_FLAG_ALL, CERT_QUERY_FORMAT_FLAG_ALL, opened)) {
        // A file that cannot be read gives the default record too, and the reason is logged.
        const DWORD code = GetLastError();
        // CRYPT_E_NO_MATCH means that the file was read but holds nothing recognized, and only
        // then is a catalog worth trying. Other errors, such as a missing file, go to get_trustee.
        if (code != CRYPT_E_NO_MATCH) Throw(code, kQueryLine);
        // Throws when no catalog lists the file, so an unsigned file leaves this function here.
        const std::wstring catalog = trustee_provider().find_catalog_file(path).first;
        if (!QueryFile(catalog, CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED,
                       CERT_QUERY_FORMAT_FLAG_BINARY, opened)) {
            return info;
        }
        info.embedded = false;
    }
    // The first query accepts any content type, so it also succeeds for a file such as a bare
    // certificate, which has a store but no signed message.
    if (opened.message == nullptr) return info;

    DWORD size = 0;
    if (!CryptMsgGetParam(opened.message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size)) return info;
    // Must live until ReadOpusInfo is done: the signer's issuer, serial number and attributes are
    // pointers into it, and wanted borrows them too.
    std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
    if (!CryptMsgGetParam(opened.message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size)) {
        return info;
    }
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    // CERT_FIND_SUBJECT_CERT compares issuer and serial number, so the other fields can stay zero.
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    opened.certificate = CertFindCertificateInStore(opened.store, kEncoding, 0,
                                                    CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    if (opened.certificate == nullptr) return info;

    // Records that the signer's certificate was found; it is not the result of a verification.
    info.is_signed = true;
    ReadOpusInfo(*signer, info);
    const PCCERT_CONTEXT certificate = opened.certificate;
    // A missing part keeps its label: without a locality the text reads "O=..., L=, S=..., C=...".
    info.publisher =
        L"O=" + Attribute(certificate, "2.5.4.10") + L", L=" + Attribute(certificate, "2.5.4.7") +
        L", S=" + Attribute(certificate, "2.5.4.8") + L", C=" + Attribute(certificate, "2.5.4.6");
    const CRYPT_INTEGER_BLOB& serial = certificate->pCertInfo->SerialNumber;
    // Windows stores the number with its lowest byte first, and the text keeps that order: serial
    // number 0x0102 becomes "0201".
    info.serial_number = tool::crypt::hex_text(serial.pbData, serial.cbData);
    info.issuer_name =
        NameString(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr);
    info.signer_name = NameString(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr);
    info.issuer_dn = DistinguishedName(certificate->pCertInfo->Issuer);
    info.subject_dn = DistinguishedName(certificate->pCertInfo->Subject);
    DWORD hash_size = 0;
    // Algorithm 0 selects SHA-1. This call asks for the size, 20 bytes, and the next one fills the
    // buffer, which gives 40 hex digits.
    if (!CryptHashCertificate(0, 0, 0, certificate->pbCertEncoded, certificate->cbCertEncoded,
                              nullptr, &hash_size)) {
        Throw(GetLastError(), kHashCertificateLine);
    }
    std::vector<BYTE> hash(hash_size);
    if (!CryptHashCertificate(0, 0, 0, certificate->pbCertEncoded, certificate->cbCertEncoded,
                              hash.data(), &hash_size)) {
        Throw(GetLastError(), kHashCertificateLine);
    }
    info.thumbprint = tool::crypt::hex_text(hash.data(), hash_size);
    info.has_thumbprint = true;
    // Comes last because it frees the certificate that the lines above read from; info holds
    // copies by now. If closing fails, the exception discards the completed record.
    opened.Close();
    return info;
}

}  // namespace

trustee_info trustee_provider::get_trustee(const std::wstring& path) const {
    try {
        return ReadTrustee(path);
    } catch (const std::exception& e) {
        LogFailure(path, e.what());
    } catch (...) {
        LogFailure(path, "unknown error");
    }
    // A failure halfway returns a fresh record, never a partly filled one.
    return trustee_info();
}

std::pair<std::wstring, std::wstring> trustee_provider::find_catalog_file(
    const std::wstring& path) const {
    const HANDLE raw = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    // Has to be tested before the owner takes the handle: INVALID_HANDLE_VALUE is not null, so
    // FileCloser would be run on it.
    if (raw == INVALID_HANDLE_VALUE) Throw(GetLastError(), kOpenLine);
    const std::unique_ptr<void, FileCloser> file(raw);

    BYTE hash[100];
    // Goes in as the room in hash and comes back as the bytes used; the hex text and the catalog
    // search below depend on that second value.
    DWORD hash_size = sizeof(hash);
    if (!CryptCATAdminCalcHashFromFileHandle(file.get(), &hash_size, hash, 0)) {
        Throw(GetLastError(), kHashLine);
    }
    const std::wstring hash_text = tool::crypt::hex_text(hash, hash_size);

    HCATADMIN raw_admin = nullptr;
    if (!CryptCATAdminAcquireContext(&raw_admin, &DRIVER_ACTION_VERIFY, 0)) {
        Throw(GetLastError(), kAcquireLine);
    }
    const std::unique_ptr<void, AdminRelease> admin(raw_admin);
    // The null last argument starts a new search, so this is the first catalog found; further ones
    // are not asked for.
    const HCATINFO raw_catalog =
        CryptCATAdminEnumCatalogFromHash(admin.get(), hash, hash_size, 0, nullptr);
    if (raw_catalog == nullptr) Throw(GetLastError(), kEnumLine);
    const auto release = [&admin](HCATINFO catalog) {
        CryptCATAdminReleaseCatalogContext(admin.get(), catalog, 0);
    };
    // Declared after admin and so released before it, as giving back a catalog context needs the
    // admin context still open.
    const std::unique_ptr<void, decltype(release)> catalog(raw_catalog, release);
    CATALOG_INFO catalog_info{};
    // The call below requires the structure's size to be set beforehand.
    catalog_info.cbStruct = sizeof(catalog_info);
    if (!CryptCATCatalogInfoFromContext(catalog.get(), &catalog_info, 0)) {
        Throw(GetLastError(), kInfoLine);
    }
    return {catalog_info.wszCatalogFile, hash_text};
}
