// The signer calls on a PKCS #7 file signed here with OpenSSL: the message and store found in
// it, the signer information in one self-contained buffer, the certificate found by issuer and
// serial, its names and hash; the publisher attribute's decoding from DER; the catalog hash.
#include "crypt/certificates.h"

#include "crypt/mscat.h"
#include "kernel/file.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"
#include "testing/temp_folder.h"

#include <gtest/gtest.h>
#include <openssl/evp.h>
#include <openssl/pkcs7.h>
#include <openssl/x509.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<BYTE>;

// A self-signed certificate with serial 00 FF 01 and the DER of a signed message by it.
struct SignedMessage {
    // The whole PKCS #7 message, with content and certificate embedded; tests write it to disk as
    // the file to query.
    Bytes der;
    // The certificate's own DER, encoded separately so that a test can compare it with what the
    // store returns and hash it independently.
    Bytes certificate;
};

// Builds a key, a self-signed certificate and a signed message in memory, then returns both
// encodings. The key is new on each call, so the bytes differ between runs and expected hashes
// must be computed, not written as constants.
SignedMessage MakeSignedMessage() {
    EVP_PKEY* key = EVP_RSA_gen(2048);
    X509* certificate = X509_new();
    // X.509 versions are stored from zero, so 2 means version 3.
    X509_set_version(certificate, 2);
    BIGNUM* serial = nullptr;
    // FF01 has its top bit set, so DER puts a 00 sign byte before it: 00 FF 01. That is why the
    // signer test expects three serial bytes, not two.
    BN_hex2bn(&serial, "FF01");
    BN_to_ASN1_INTEGER(serial, X509_get_serialNumber(certificate));
    BN_free(serial);
    X509_gmtime_adj(X509_getm_notBefore(certificate), 0);
    X509_gmtime_adj(X509_getm_notAfter(certificate), 3600);
    X509_NAME* name = X509_get_subject_name(certificate);
    // A length of -1 means the value is NUL-terminated; position -1 with set 0 appends a new
    // component. The order of the calls below is therefore the order in the name strings.
    const auto add = [name](const char* field, const char* value) {
        X509_NAME_add_entry_by_txt(name, field, MBSTRING_UTF8,
                                   reinterpret_cast<const unsigned char*>(value), -1, -1, 0);
    };
    add("C", "RU");
    // The comma and the quotes make this value need quoting when the name is turned into text.
    add("O", "Org, \"Quoted\"");
    add("CN", "Имя подписи");
    // Issuer equals subject, so asking for the issuer's name later gives the same text as the
    // subject's.
    X509_set_issuer_name(certificate, name);
    X509_set_pubkey(certificate, key);
    // The signature covers the fields set above, so signing has to come after them.
    X509_sign(certificate, key, EVP_sha256());
    BIO* content = BIO_new_mem_buf("payload", 7);
    // Without the detached or no-attributes flags, the message carries its payload and signed
    // attributes, which the AuthAttrs checks rely on. No further certificates are passed, so the
    // store holds just the signer's.
    PKCS7* message = PKCS7_sign(certificate, key, nullptr, content, PKCS7_BINARY);
    SignedMessage out;
    unsigned char* der = nullptr;
    // Given a null pointer, i2d allocates the buffer itself, and the caller frees it with
    // OPENSSL_free.
    const int length = i2d_PKCS7(message, &der);
    out.der.assign(der, der + length);
    OPENSSL_free(der);
    // Must be null again, or i2d_X509 would write through the pointer just freed instead of
    // allocating.
    der = nullptr;
    const int certificate_length = i2d_X509(certificate, &der);
    out.certificate.assign(der, der + certificate_length);
    OPENSSL_free(der);
    PKCS7_free(message);
    BIO_free(content);
    X509_free(certificate);
    EVP_PKEY_free(key);
    return out;
}

// Supplies real files on disk, since the query and hash calls under test work from a path or a
// file handle.
class Certificates : public platform::testing::TempFolderTest {
protected:
    // The stream is a temporary, so it is flushed and closed at the end of that statement, before
    // a caller can open the returned path. Binary mode keeps DER bytes unchanged.
    std::wstring Write(const std::string& name, const Bytes& bytes) {
        std::ofstream(root() / name, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()),
                   static_cast<std::streamsize>(bytes.size()));
        return Path(name);
    }
};

// True when the whole range lies within the vector's current size, not its capacity. The vector
// must first be cut to the size the call reported, or slack at its end would count as inside.
bool InsideBuffer(const void* pointer, std::size_t length, const std::vector<BYTE>& buffer) {
    const auto* p = static_cast<const BYTE*>(pointer);
    return p >= buffer.data() && p + length <= buffer.data() + buffer.size();
}

// Follows one message from file to signer information, uses the signer's issuer and serial to find
// the certificate, then checks its names and hash. The handles are closed before the last name
// query to show what the certificate context still depends on.
TEST_F(Certificates, SignerOfAPkcs7File) {
    const SignedMessage signed_message = MakeSignedMessage();
    const std::wstring path = Write("message.p7b", signed_message.der);
    DWORD encoding = 0, content = 0, format = 0;
    HCERTSTORE store = nullptr;
    HCRYPTMSG message = nullptr;
    ASSERT_TRUE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, path.c_str(), CERT_QUERY_CONTENT_FLAG_ALL,
                                 CERT_QUERY_FORMAT_FLAG_ALL, 0, &encoding, &content, &format,
                                 &store, &message, nullptr))
        << std::hex << GetLastError();
    EXPECT_EQ(content, CERT_QUERY_CONTENT_PKCS7_SIGNED);
    EXPECT_EQ(format, CERT_QUERY_FORMAT_BINARY);
    EXPECT_EQ(encoding, X509_ASN_ENCODING | PKCS_7_ASN_ENCODING);

    DWORD size = 0;
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, nullptr, &size));
    // The 16 spare bytes keep the vector larger than needed, so the failure below comes from the
    // size passed in, not from the vector.
    std::vector<BYTE> buffer(size + 16);
    DWORD short_size = size - 1;
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &short_size));
    EXPECT_EQ(GetLastError(), ERROR_MORE_DATA);
    // The failed call still reports the full size needed, so a caller can retry with it.
    EXPECT_EQ(short_size, size);
    // Signer indexes start at zero and the message has one signer, so index 1 is already past the
    // end.
    EXPECT_FALSE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 1, nullptr, &short_size));
    EXPECT_EQ(GetLastError(), CRYPT_E_INVALID_INDEX);
    ASSERT_TRUE(CryptMsgGetParam(message, CMSG_SIGNER_INFO_PARAM, 0, buffer.data(), &size));
    // Shrinking a vector does not reallocate, so pointers stored inside the structure stay valid
    // while the spare bytes leave the range InsideBuffer accepts.
    buffer.resize(size);
    const auto* signer = reinterpret_cast<const CMSG_SIGNER_INFO*>(buffer.data());
    // Everything the structure points to lies in the one buffer.
    EXPECT_TRUE(InsideBuffer(signer->Issuer.pbData, signer->Issuer.cbData, buffer));
    EXPECT_TRUE(InsideBuffer(signer->HashAlgorithm.pszObjId, 1, buffer));
    // This is SHA-256, which PKCS7_sign takes as the RSA key's default digest because
    // MakeSignedMessage names none.
    EXPECT_STREQ(signer->HashAlgorithm.pszObjId, "2.16.840.1.101.3.4.2.1");
    // Without at least one attribute the loop would pass having checked nothing.
    ASSERT_GT(signer->AuthAttrs.cAttr, 0u);
    for (DWORD i = 0; i < signer->AuthAttrs.cAttr; ++i) {
        const CRYPT_ATTRIBUTE& attribute = signer->AuthAttrs.rgAttr[i];
        EXPECT_TRUE(InsideBuffer(&attribute, sizeof(attribute), buffer));
        ASSERT_GT(attribute.cValue, 0u);
        EXPECT_TRUE(InsideBuffer(attribute.rgValue[0].pbData, attribute.rgValue[0].cbData, buffer));
    }
    // The serial is least significant byte first, its sign byte kept.
    ASSERT_EQ(signer->SerialNumber.cbData, 3u);
    // DER holds 00 FF 01; reversed, that is 01 FF 00.
    EXPECT_EQ(Bytes(signer->SerialNumber.pbData, signer->SerialNumber.pbData + 3),
              (Bytes{0x01, 0xFF, 0x00}));

    // The search by subject certificate uses the issuer and serial. Both blobs point into the
    // signer buffer, which must outlive every search made with them.
    CERT_INFO wanted{};
    wanted.Issuer = signer->Issuer;
    wanted.SerialNumber = signer->SerialNumber;
    const DWORD any = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    PCCERT_CONTEXT certificate =
        CertFindCertificateInStore(store, any, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    ASSERT_NE(certificate, nullptr);
    EXPECT_EQ(
        Bytes(certificate->pbCertEncoded, certificate->pbCertEncoded + certificate->cbCertEncoded),
        signed_message.certificate);
    // The next search starts after it and frees it.
    EXPECT_EQ(
        CertFindCertificateInStore(store, any, 0, CERT_FIND_SUBJECT_CERT, &wanted, certificate),
        nullptr);
    EXPECT_EQ(GetLastError(), CRYPT_E_NOT_FOUND);
    // The previous search released the context passed to it, even though it found nothing, so the
    // certificate is fetched again for the checks below.
    certificate =
        CertFindCertificateInStore(store, any, 0, CERT_FIND_SUBJECT_CERT, &wanted, nullptr);
    // Differs from the real serial in one byte, 02 for 01, so a matching issuer alone must not be
    // enough.
    BYTE other_serial[3] = {0x02, 0xFF, 0x00};
    CERT_INFO other = wanted;
    other.SerialNumber.pbData = other_serial;
    EXPECT_EQ(CertFindCertificateInStore(store, any, 0, CERT_FIND_SUBJECT_CERT, &other, nullptr),
              nullptr);

    wchar_t text[128];
    // With no buffer the call returns the length needed: 11 characters plus the NUL.
    EXPECT_EQ(
        CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, nullptr, 0),
        12u);
    CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, CERT_NAME_ISSUER_FLAG, nullptr,
                       text, 128);
    EXPECT_STREQ(text, L"Имя подписи");
    // Room for 4 characters gives a shortened name, three letters and the NUL, and the count
    // returned is 4.
    EXPECT_EQ(CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 4),
              4u);
    EXPECT_STREQ(text, L"Имя");
    CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>("2.5.4.6"), text,
                       128);
    EXPECT_STREQ(text, L"RU");
    EXPECT_EQ(CertGetNameStringW(certificate, CERT_NAME_ATTR_TYPE, 0, const_cast<char*>("2.5.4.7"),
                                 text, 128),
              1u);
    EXPECT_STREQ(text, L"");

    // Each flag set with its exact text. With quoting on, a value holding separators or quotes is
    // wrapped in quotes and its inner quotes are doubled; reversing changes the order of the
    // components, not their contents.
    struct NameCase {
        DWORD type;
        const wchar_t* text;
    } names[] = {
        {CERT_X500_NAME_STR, L"C=RU, O=\"Org, \"\"Quoted\"\"\", CN=Имя подписи"},
        {CERT_X500_NAME_STR | CERT_NAME_STR_SEMICOLON_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG,
         L"C=RU; O=Org, \"Quoted\"; CN=Имя подписи"},
        {CERT_X500_NAME_STR | CERT_NAME_STR_REVERSE_FLAG | CERT_NAME_STR_NO_QUOTING_FLAG,
         L"CN=Имя подписи, O=Org, \"Quoted\", C=RU"},
    };
    for (const NameCase& c : names) {
        CERT_NAME_BLOB name = certificate->pCertInfo->Subject;
        const DWORD length = CertNameToStrW(X509_ASN_ENCODING, &name, c.type, nullptr, 0);
        EXPECT_EQ(length, std::wcslen(c.text) + 1) << c.type;
        CertNameToStrW(X509_ASN_ENCODING, &name, c.type, text, 128);
        EXPECT_STREQ(text, c.text);
    }
    // A sequence that claims 5 content bytes but has 1. Failure returns 0, distinct from any
    // success here, where the count includes the NUL.
    BYTE junk[3] = {0x30, 0x05, 0x01};
    CERT_NAME_BLOB bad{3, junk};
    EXPECT_EQ(CertNameToStrW(X509_ASN_ENCODING, &bad, CERT_X500_NAME_STR, text, 128), 0u);

    DWORD hash_size = 0;
    // Algorithm 0 selects SHA-1, hence 20 bytes.
    ASSERT_TRUE(CryptHashCertificate(0, 0, 0, certificate->pbCertEncoded,
                                     certificate->cbCertEncoded, nullptr, &hash_size));
    EXPECT_EQ(hash_size, 20u);
    BYTE hash[20];
    ASSERT_TRUE(CryptHashCertificate(0, 0, 0, certificate->pbCertEncoded,
                                     certificate->cbCertEncoded, hash, &hash_size));
    BYTE expected[20];
    // Hashes the DER saved at signing, so the expected value does not depend on the context under
    // test.
    EVP_Digest(signed_message.certificate.data(), signed_message.certificate.size(), expected,
               nullptr, EVP_sha1(), nullptr);
    EXPECT_EQ(std::memcmp(hash, expected, 20), 0);

    // The context outlives the store it came from.
    EXPECT_TRUE(CertCloseStore(store, 0));
    EXPECT_TRUE(CryptMsgClose(message));
    EXPECT_EQ(CertGetNameStringW(certificate, CERT_NAME_SIMPLE_DISPLAY_TYPE, 0, nullptr, text, 128),
              12u);
    EXPECT_TRUE(CertFreeCertificateContext(certificate));
    // Closing a second time must be recognised and refused with an error.
    EXPECT_FALSE(CryptMsgClose(message));
    EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

// Files without a signed message, a missing file, a PE image whose table lies past its end.
TEST_F(Certificates, QueryRefusesOtherFiles) {
    // Just enough of a PE32 image to reach its certificate table: the header offset at byte 60,
    // the signature at 0x80, then the optional header 24 bytes later.
    Bytes image(1024, 0);
    image[0] = 'M';
    image[1] = 'Z';
    image[60] = 0x80;
    std::memcpy(image.data() + 0x80, "PE\0\0", 4);
    image[0x80 + 24] = 0x0B;
    image[0x80 + 25] = 0x01;
    image[0x80 + 24 + 92] = 16;                      // data directories
    // In 32 bits, 0x300 + 0xFFFFFF00 wraps to 0x200, which lies inside the 1024-byte file. The
    // bounds check has to hold without that wrap.
    const DWORD table = 0x300, length = 0xFFFFFF00;  // past the end
    // Directories start 96 bytes into a PE32 optional header, and the certificate table is entry
    // 4: 24 + 96 + 4 * 8 = 152.
    std::memcpy(image.data() + 0x80 + 152, &table, 4);
    std::memcpy(image.data() + 0x80 + 156, &length, 4);
    struct Case {
        const char* label;
        std::wstring path;
        DWORD error;
    } cases[] = {
        {"text", Write("text.txt", {'h', 'i'}), CRYPT_E_NO_MATCH},
        {"image with a table past its end", Write("bad.exe", image), CRYPT_E_NO_MATCH},
        {"missing", Path("missing.exe"), ERROR_FILE_NOT_FOUND},
    };
    for (const Case& c : cases) {
        // Starting from non-null values proves that a failed query clears both outputs.
        HCERTSTORE store = reinterpret_cast<HCERTSTORE>(1);
        HCRYPTMSG message = reinterpret_cast<HCRYPTMSG>(1);
        EXPECT_FALSE(CryptQueryObject(CERT_QUERY_OBJECT_FILE, c.path.c_str(),
                                      CERT_QUERY_CONTENT_FLAG_ALL, CERT_QUERY_FORMAT_FLAG_ALL, 0,
                                      nullptr, nullptr, nullptr, &store, &message, nullptr))
            << c.label;
        EXPECT_EQ(GetLastError(), c.error) << c.label;
        EXPECT_EQ(store, nullptr) << c.label;
        EXPECT_EQ(message, nullptr) << c.label;
    }
}

// Writes the short length form, one byte, so contents must stay under 128 bytes. Nested calls
// build a value from the inside out.
Bytes Der(BYTE tag, const Bytes& contents) {
    Bytes out = {tag, static_cast<BYTE>(contents.size())};
    out.insert(out.end(), contents.begin(), contents.end());
    return out;
}

// Joins encoded fields in the order given, as the contents of a sequence.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts) out.insert(out.end(), part.begin(), part.end());
    return out;
}

// The publisher attribute: program names in both string kinds, links of each kind, and bytes
// that are no such value.
TEST(OpusInfo, DecodesEveryLinkKind) {
    // BMP strings are big-endian pairs: 04 1F is the Cyrillic letter and 00 78 is x. Inner tag
    // 0x80 marks this kind of string, 0x81 the ASCII kind.
    const Bytes bmp_name = Der(0xA0, Der(0x80, {0x04, 0x1F, 0x00, 'x'}));  // "Пx"
    const Bytes url = Der(0xA1, Der(0x80, {'h', 't', 't', 'p', ':', '/', '/', 'a'}));
    // The outer A2 is the publisher field and the inner A2 is the file choice of link, which wraps
    // a string.
    const Bytes file = Der(0xA2, Der(0xA2, Der(0x81, {'f', '.', 't', 'x', 't'})));
    // The moniker holds a 16-byte class id, all sevens, then 2 data bytes, matching the
    // ClassId[15] and cbData checks below.
    const Bytes moniker = Der(0xA2, Der(0xA1, Cat({Der(0x04, Bytes(16, 7)), Der(0x04, {1, 2})})));
    struct Case {
        const char* label;
        Bytes der;
        const wchar_t* name;   // null: absent
        const wchar_t* more;   // URL or file of the more-information link; null: absent
        DWORD publisher_kind;  // 0: absent
    } cases[] = {
        {"name and url", Der(0x30, Cat({bmp_name, url})), L"Пx", L"http://a", 0},
        {"ascii name, file publisher", Der(0x30, Cat({Der(0xA0, Der(0x81, {'a', 'b'})), file})),
         L"ab", nullptr, SPC_FILE_LINK_CHOICE},
        {"moniker publisher", Der(0x30, moniker), nullptr, nullptr, SPC_MONIKER_LINK_CHOICE},
        {"empty", Der(0x30, {}), nullptr, nullptr, 0},
    };
    for (const Case& c : cases) {
        DWORD size = 0;
        // The size query names the type by its OID string and the decode below by its numeric
        // constant, so both forms must reach the same decoder.
        ASSERT_TRUE(CryptDecodeObject(X509_ASN_ENCODING, SPC_SP_OPUS_INFO_OBJID, c.der.data(),
                                      static_cast<DWORD>(c.der.size()), 0, nullptr, &size))
            << c.label;
        // The structure holds pointers, so the storage needs their alignment. Dividing rounds down
        // and the added element covers the remainder: with 16-byte elements, size 40 gives 3
        // elements, or 48 bytes.
        std::vector<std::max_align_t> buffer(size / sizeof(std::max_align_t) + 1);
        ASSERT_TRUE(CryptDecodeObject(X509_ASN_ENCODING, SPC_SP_OPUS_INFO_STRUCT, c.der.data(),
                                      static_cast<DWORD>(c.der.size()), 0, buffer.data(), &size))
            << c.label;
        const auto* info = reinterpret_cast<const SPC_SP_OPUS_INFO*>(buffer.data());
        if (c.name == nullptr) {
            EXPECT_EQ(info->pwszProgramName, nullptr) << c.label;
        } else {
            EXPECT_STREQ(info->pwszProgramName, c.name) << c.label;
        }
        if (c.more == nullptr) {
            EXPECT_EQ(info->pMoreInfo, nullptr) << c.label;
        } else {
            ASSERT_NE(info->pMoreInfo, nullptr) << c.label;
            EXPECT_EQ(info->pMoreInfo->dwLinkChoice, SPC_URL_LINK_CHOICE) << c.label;
            EXPECT_STREQ(info->pMoreInfo->pwszUrl, c.more) << c.label;
        }
        if (c.publisher_kind == 0) {
            EXPECT_EQ(info->pPublisherInfo, nullptr) << c.label;
            // The checks below read through the publisher pointer, which is null here.
            continue;
        }
        ASSERT_NE(info->pPublisherInfo, nullptr) << c.label;
        EXPECT_EQ(info->pPublisherInfo->dwLinkChoice, c.publisher_kind) << c.label;
        if (c.publisher_kind == SPC_FILE_LINK_CHOICE) {
            EXPECT_STREQ(info->pPublisherInfo->pwszFile, L"f.txt");
        } else {
            EXPECT_EQ(info->pPublisherInfo->Moniker.SerializedData.cbData, 2u);
            EXPECT_EQ(info->pPublisherInfo->Moniker.ClassId[15], 7);
        }
    }

    const Bytes bad[] = {
        {},
        {0x30},
        {0x30, 0x05, 0xA0, 0x03},                       // cut short
        {0x31, 0x00},                                   // not a sequence
        Der(0x30, Cat({url, bmp_name})),                // fields out of order
        Der(0x30, Der(0xA0, Der(0x80, {0x04}))),        // odd BMP length
        Der(0x30, Der(0xA1, Der(0x80, {0xC3, 0xA9}))),  // URL not ASCII
    };
    for (const Bytes& der : bad) {
        DWORD size = 0;
        // An empty vector may return a null data pointer, so a non-null pointer with length 0 is
        // passed instead.
        EXPECT_FALSE(CryptDecodeObject(X509_ASN_ENCODING, SPC_SP_OPUS_INFO_OBJID,
                                       der.empty() ? reinterpret_cast<const BYTE*>("") : der.data(),
                                       static_cast<DWORD>(der.size()), 0, nullptr, &size));
        EXPECT_EQ(GetLastError(), CRYPT_E_ASN1_BADTAG) << der.size();
    }
    DWORD size = 0;
    // The same bytes gave a bad-tag error in the loop above; here the unknown type must be
    // reported instead.
    EXPECT_FALSE(
        CryptDecodeObject(X509_ASN_ENCODING, "1.2.3", bad[3].data(), 2, 0, nullptr, &size));
    EXPECT_EQ(GetLastError(), CRYPT_E_OID_FORMAT);
}

// A file that is no image is hashed whole; the size query and a short buffer.
TEST_F(Certificates, CatalogHashOfAPlainFile) {
    const Bytes bytes = {'c', 'a', 't', 'a', 'l', 'o', 'g'};
    const std::wstring path = Write("plain.bin", bytes);
    // One handle serves all three hash calls, so an earlier call must not leave a file position
    // that changes a later hash.
    const HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                    OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(file, INVALID_HANDLE_VALUE);
    DWORD size = 0;
    ASSERT_TRUE(CryptCATAdminCalcHashFromFileHandle(file, &size, nullptr, 0));
    EXPECT_EQ(size, 20u);
    BYTE hash[100];
    size = 10;
    EXPECT_FALSE(CryptCATAdminCalcHashFromFileHandle(file, &size, hash, 0));
    EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
    // On input this is the capacity, 100; on success it becomes the bytes written, 20.
    size = sizeof(hash);
    ASSERT_TRUE(CryptCATAdminCalcHashFromFileHandle(file, &size, hash, 0));
    EXPECT_EQ(size, 20u);
    BYTE expected[20];
    EVP_Digest(bytes.data(), bytes.size(), expected, nullptr, EVP_sha1(), nullptr);
    EXPECT_EQ(std::memcmp(hash, expected, 20), 0);
    CloseHandle(file);
}

}  // namespace
