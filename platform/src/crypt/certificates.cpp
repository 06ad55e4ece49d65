// Messages, stores and certificate contexts over OpenSSL's PKCS #7 and X.509 objects. Handles
// are kept in tables, so a handle of another kind or one already closed is refused.
#include "crypt/certificates.h"

#include "signed_file.h"

#include "crypt/wincrypt.h"
#include "kernel/last_error.h"
#include "kernel/text_conversion.h"
#include "kernel/utf16.h"
#include "kernel/winerror.h"

#include <openssl/evp.h>
#include <openssl/objects.h>
#include <openssl/x509.h>

#include <cstddef>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include <vector>

namespace {

using platform::detail::DerReader;
using platform::detail::Pkcs7;

// Records the code for GetLastError and returns FALSE, so an error exit fits in one return
// statement.
BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

struct X509Free {
    void operator()(X509* certificate) const { X509_free(certificate); }
};
using X509Ptr = std::unique_ptr<X509, X509Free>;
struct NameFree {
    void operator()(X509_NAME* name) const { X509_NAME_free(name); }
};
using NamePtr = std::unique_ptr<X509_NAME, NameFree>;

// Owns the parsed PKCS #7 object behind an HCRYPTMSG. The handle is the address of this struct, so
// the struct has to stay on the heap at one place for as long as it is in the table.
struct Message {
    Pkcs7 pkcs7;
};

// Holds one reference to each certificate, in the order they had in the message.
// CertFindCertificateInStore relies on that order staying fixed to resume a search by index.
struct Store {
    std::vector<X509Ptr> certificates;
};

// A certificate context and the bytes its CERT_INFO points to.
struct Context {
    // The address of this member is what callers receive as PCCERT_CONTEXT, and it is also the key
    // in the contexts table.
    CERT_CONTEXT context{};
    CERT_INFO info{};
    X509Ptr certificate;
    // CERT_INFO and CERT_CONTEXT point into these buffers and into the strings below. They must
    // not be resized or reassigned once MakeContext has stored the pointers. A short string may
    // keep its characters inside the object itself, so a Context must not be moved either; moving
    // the unique_ptr that owns it is fine.
    std::vector<BYTE> encoded, serial, issuer, subject, key, key_parameters;
    std::string signature_oid, key_oid;
};

// One mutex guards all three maps. Messages and stores are keyed by their own address, contexts by
// the address of their inner CERT_CONTEXT. A lookup compares the handle's value without
// dereferencing it, which is how an unknown pointer can be refused.
struct Tables {
    std::mutex lock;
    std::map<const void*, std::unique_ptr<Message>> messages;
    std::map<const void*, std::unique_ptr<Store>> stores;
    std::map<const void*, std::unique_ptr<Context>> contexts;
};

// The object is allocated once and not deleted, so calls made while static objects are being
// destroyed still find the mutex and the maps.
Tables& Handles() {
    static auto* tables = new Tables;  // used until exit
    return *tables;
}

// Encodes in two passes: with a null output the i2d function only reports the length, then it
// writes into a buffer of that size. A length of zero or less gives an empty vector, which callers
// take as a failure or as an absent value.
std::vector<BYTE> Der(const void* object, int (*encode)(const void*, unsigned char**)) {
    const int length = encode(object, nullptr);
    if (length <= 0) return {};
    std::vector<BYTE> out(static_cast<std::size_t>(length));
    // The encoder advances the pointer it is given past the written bytes, so it gets a copy and
    // not the vector's own pointer.
    unsigned char* at = out.data();
    encode(object, &at);
    return out;
}

// T is deduced from both arguments, so pairing an object with the encoder of another type does not
// compile, although Der itself sees only void pointers.
template <class T>
std::vector<BYTE> DerOf(const T* object, int (*encode)(const T*, unsigned char**)) {
    return Der(object, reinterpret_cast<int (*)(const void*, unsigned char**)>(encode));
}

template <class T>
std::vector<BYTE> DerOfMutable(T* object, int (*encode)(T*, unsigned char**)) {
    return Der(object, reinterpret_cast<int (*)(const void*, unsigned char**)>(encode));
}

// The content octets of a DER element (after its tag and length).
std::vector<BYTE> Contents(const std::vector<BYTE>& der) {
    // The smallest element is a one-byte tag and a one-byte length. The code assumes a one-byte
    // tag, which holds for the INTEGER it is used on.
    if (der.size() < 2) return {};
    std::size_t at = 1;
    std::size_t length = der[at++];
    // A set top bit marks the long form, where the low seven bits count the length octets that
    // follow. For 30 82 01 0A the count is 2, the length becomes 0x010A = 266 and the contents
    // start at offset 4.
    if (length & 0x80) {
        const std::size_t count = length & 0x7F;
        // A count of zero would be the indefinite form, which DER does not allow. More than four
        // octets is refused, so the shifts below stay within 32 bits.
        if (count == 0 || count > 4 || at + count > der.size()) return {};
        length = 0;
        for (std::size_t i = 0; i < count; ++i) length = (length << 8) | der[at++];
    }
    // Compared by subtraction, since at is no larger than the size here and at + length is formed
    // only once the length is known to fit.
    if (length > der.size() - at) return {};
    return std::vector<BYTE>(der.begin() + static_cast<std::ptrdiff_t>(at),
                             der.begin() + static_cast<std::ptrdiff_t>(at + length));
}

// An INTEGER as CryptoAPI keeps it: its two's complement octets, least significant first.
std::vector<BYTE> LittleEndianInteger(const ASN1_INTEGER* value) {
    // Serial 128 is encoded as 02 02 00 80. Its contents 00 80 come back reversed as 80 00, so the
    // sign octet stays, now at the end. Serials in signer infos, contexts and store searches all
    // pass through here, which makes them comparable byte by byte.
    std::vector<BYTE> octets = Contents(DerOf(value, i2d_ASN1_INTEGER));
    return std::vector<BYTE>(octets.rbegin(), octets.rend());
}

std::string OidText(const ASN1_OBJECT* object) {
    char text[128];
    // The last argument asks for the dotted number even when OpenSSL knows a name, so common name
    // gives 2.5.4.3. The return value is the full length even if the text was cut, so an
    // identifier that does not fit in 128 characters with its terminator becomes an empty string
    // and not a shortened, different one.
    const int length = OBJ_obj2txt(text, sizeof(text), object, 1);
    return length > 0 && length < static_cast<int>(sizeof(text)) ? std::string(text) : "";
}

// FILETIME of an ASN.1 time; zero when it cannot be read.
FILETIME FileTimeOf(const ASN1_TIME* time) {
    FILETIME out{};
    struct tm parts {};
    // The null test has to come first, because ASN1_TIME_to_tm takes a null time to mean the
    // current time.
    if (time == nullptr || ASN1_TIME_to_tm(time, &parts) != 1) return out;
    // The broken-down time is in UTC, hence timegm and not mktime, which would apply the local
    // time zone.
    const long long seconds = timegm(&parts);
    // FILETIME counts 100-nanosecond ticks from 1601, while timegm counts seconds from 1970.
    // Second 0 becomes 116444736000000000 ticks, or 0x019DB1DED53E8000, which is split into a low
    // half of 0xD53E8000 and a high half of 0x019DB1DE.
    const unsigned long long ticks =
        (static_cast<unsigned long long>(seconds) + 11644473600ull) * 10000000ull;
    out.dwLowDateTime = static_cast<DWORD>(ticks);
    out.dwHighDateTime = static_cast<DWORD>(ticks >> 32);
    return out;
}

// The blob borrows the vector's memory, so the vector must outlive it and keep its size. An empty
// vector gives a null pointer with a zero count.
CRYPT_INTEGER_BLOB Blob(std::vector<BYTE>& bytes) {
    return {static_cast<DWORD>(bytes.size()), bytes.empty() ? nullptr : bytes.data()};
}

// Builds the context of a certificate; null when it cannot be encoded.
std::unique_ptr<Context> MakeContext(X509* certificate, HCERTSTORE store) {
    auto made = std::make_unique<Context>();
    // The context takes its own reference, so it stays usable after the store it was found in is
    // closed.
    X509_up_ref(certificate);
    made->certificate.reset(certificate);
    made->encoded = DerOf(certificate, i2d_X509);
    if (made->encoded.empty()) return nullptr;
    made->serial = LittleEndianInteger(X509_get0_serialNumber(certificate));
    made->issuer = DerOf(X509_get_issuer_name(certificate), i2d_X509_NAME);
    made->subject = DerOf(X509_get_subject_name(certificate), i2d_X509_NAME);
    const X509_ALGOR* signature = nullptr;
    X509_get0_signature(nullptr, &signature, certificate);
    // The accessor hands back a pointer owned by the certificate, so nothing is freed here. The
    // text is copied into the context because pszObjId needs a terminated string that lives as
    // long as the context does.
    if (signature != nullptr) {
        const ASN1_OBJECT* oid = nullptr;
        X509_ALGOR_get0(&oid, nullptr, nullptr, signature);
        made->signature_oid = OidText(oid);
    }
    if (X509_PUBKEY* key = X509_get_X509_PUBKEY(certificate)) {
        const unsigned char* key_bytes = nullptr;
        int key_length = 0;
        X509_ALGOR* algorithm = nullptr;
        ASN1_OBJECT* oid = nullptr;
        // If the key's parts cannot be read, key and key_oid stay empty. The context is still
        // made, with an empty identifier and a key blob of zero bytes.
        if (X509_PUBKEY_get0_param(&oid, &key_bytes, &key_length, &algorithm, key) == 1) {
            made->key_oid = OidText(oid);
            made->key.assign(key_bytes, key_bytes + key_length);
        }
    }
    // From here on only pointers and counts are stored, which is why the buffers above had to be
    // filled first.
    CERT_INFO& info = made->info;
    // The number is zero-based, as in the encoding: a version 3 certificate gives 2, which is also
    // how CERT_INFO counts.
    info.dwVersion = static_cast<DWORD>(X509_get_version(certificate));
    info.SerialNumber = Blob(made->serial);
    info.SignatureAlgorithm.pszObjId = made->signature_oid.data();
    info.Issuer = Blob(made->issuer);
    info.NotBefore = FileTimeOf(X509_get0_notBefore(certificate));
    info.NotAfter = FileTimeOf(X509_get0_notAfter(certificate));
    info.Subject = Blob(made->subject);
    info.SubjectPublicKeyInfo.Algorithm.pszObjId = made->key_oid.data();
    info.SubjectPublicKeyInfo.PublicKey = {static_cast<DWORD>(made->key.size()),
                                           made->key.empty() ? nullptr : made->key.data(), 0};
    made->context.dwCertEncodingType = X509_ASN_ENCODING;
    made->context.pbCertEncoded = made->encoded.data();
    made->context.cbCertEncoded = static_cast<DWORD>(made->encoded.size());
    made->context.pCertInfo = &made->info;
    made->context.hCertStore = store;
    return made;
}

// One buffer holding a structure and everything it points to: pointers are kept as offsets
// until the buffer is delivered.
class FlatLayout {
public:
    // Starts a block for a structure or an array at the strictest alignment, so that its fields
    // are aligned once it sits in an equally aligned caller buffer. The new bytes are zero, so
    // fields that are not written later are delivered as zero or null.
    std::size_t Reserve(std::size_t size) {
        Align(alignof(std::max_align_t));
        const std::size_t at = bytes_.size();
        bytes_.resize(at + size);
        return at;
    }
    // Adds bytes without any alignment and returns their offset. Callers keep offsets and not
    // addresses, because a later resize may move the buffer.
    std::size_t Append(const void* data, std::size_t size) {
        const std::size_t at = bytes_.size();
        bytes_.resize(at + size);
        if (size > 0) std::memcpy(bytes_.data() + at, data, size);
        return at;
    }
    template <class T>
    void Put(std::size_t at, const T& value) {
        std::memcpy(bytes_.data() + at, &value, sizeof(T));
    }
    // The pointer at field will point to target.
    void Point(std::size_t field, std::size_t target) { pointers_.push_back({field, target}); }
    // A blob (count, then pointer) at field that holds data.
    void PutBlob(std::size_t field, const std::vector<BYTE>& data) {
        // Relies on the blob types sharing one layout, a DWORD count followed by a pointer. For
        // empty data no pointer is recorded, so the field keeps the null that Reserve left there.
        Put(field, static_cast<DWORD>(data.size()));
        if (!data.empty()) {
            Point(field + offsetof(CRYPT_INTEGER_BLOB, pbData), Append(data.data(), data.size()));
        }
    }
    void PutText(std::size_t field, const std::string& text) {
        // The extra byte copies the terminator, so an empty text is still delivered as a valid
        // pointer to an empty string.
        Point(field, Append(text.c_str(), text.size() + 1));
    }
    void PutWide(std::size_t field, const std::wstring& text) {
        // Text appended before may have left the end at an odd offset, and wide characters need
        // their own alignment.
        Align(alignof(wchar_t));
        Point(field, Append(text.c_str(), (text.size() + 1) * sizeof(wchar_t)));
    }
    void Align(std::size_t alignment) {
        // Rounds the size up to a multiple of the alignment: 13 with an alignment of 4 gives 16 /
        // 4 * 4 = 16, while 16 stays 16.
        bytes_.resize((bytes_.size() + alignment - 1) / alignment * alignment);
    }
    // Copies into out (or only tells the size), patching every pointer.
    BOOL Deliver(void* out, DWORD* size) {
        // The size is reported in a DWORD, so a larger layout has to be refused before the cast
        // would cut it.
        if (bytes_.size() > 0xFFFFFFFFu) return Fail(ERROR_NOT_ENOUGH_MEMORY);
        const auto needed = static_cast<DWORD>(bytes_.size());
        // A null out is a query for the size and succeeds. A buffer that is too small fails with
        // ERROR_MORE_DATA, leaves the buffer untouched and still reports the size needed. The size
        // pointer is dereferenced in either case, so callers check it for null beforehand.
        if (out == nullptr) {
            *size = needed;
            return TRUE;
        }
        if (*size < needed) {
            *size = needed;
            return Fail(ERROR_MORE_DATA);
        }
        auto* base = static_cast<BYTE*>(out);
        std::memcpy(base, bytes_.data(), bytes_.size());
        // The final addresses are known only now. Each recorded pair turns into base + target,
        // written at base + field, so the delivered structure points into the caller's own buffer
        // and must not be moved by a plain copy.
        for (const auto& [field, target] : pointers_) {
            BYTE* pointer = base + target;
            std::memcpy(base + field, &pointer, sizeof(pointer));
        }
        *size = needed;
        return TRUE;
    }

private:
    std::vector<BYTE> bytes_;
    std::vector<std::pair<std::size_t, std::size_t>> pointers_;
};

// Fills an algorithm identifier whose space the caller has already reserved at field. The text and
// the parameter bytes go to the end of the layout.
void PutAlgorithm(FlatLayout& layout, std::size_t field, const X509_ALGOR* algorithm) {
    const ASN1_OBJECT* oid = nullptr;
    int parameter_type = 0;
    const void* parameter = nullptr;
    X509_ALGOR_get0(&oid, &parameter_type, &parameter, algorithm);
    layout.PutText(field + offsetof(CRYPT_ALGORITHM_IDENTIFIER, pszObjId), OidText(oid));
    std::vector<BYTE> parameters;
    // Absent parameters give an empty blob, while an explicit ASN.1 NULL gives its two-byte
    // encoding 05 00, so the two cases stay distinct.
    if (parameter_type != V_ASN1_UNDEF) {
        ASN1_TYPE* type = ASN1_TYPE_new();
        // ASN1_TYPE_set1 copies the value, so the temporary object can be freed without touching
        // the message that owns the parameter.
        if (type != nullptr &&
            ASN1_TYPE_set1(type, parameter_type,
                           parameter_type == V_ASN1_NULL ? nullptr : parameter) == 1) {
            parameters = DerOf(type, i2d_ASN1_TYPE);
        }
        ASN1_TYPE_free(type);
    }
    layout.PutBlob(field + offsetof(CRYPT_ALGORITHM_IDENTIFIER, Parameters), parameters);
}

// Lays out a count and an array of attributes, each with its own array of encoded values. A
// missing or empty list leaves a count of zero and a null array.
void PutAttributes(FlatLayout& layout, std::size_t field, const STACK_OF(X509_ATTRIBUTE) * list) {
    const int count = list == nullptr ? 0 : sk_X509_ATTRIBUTE_num(list);
    layout.Put(field + offsetof(CRYPT_ATTRIBUTES, cAttr), static_cast<DWORD>(count));
    if (count == 0) return;
    // The whole array is reserved before any attribute's text or values, since its entries must be
    // contiguous and the loop appends to the same buffer.
    const std::size_t array = layout.Reserve(sizeof(CRYPT_ATTRIBUTE) * count);
    layout.Point(field + offsetof(CRYPT_ATTRIBUTES, rgAttr), array);
    for (int i = 0; i < count; ++i) {
        X509_ATTRIBUTE* attribute = sk_X509_ATTRIBUTE_value(list, i);
        const std::size_t at = array + sizeof(CRYPT_ATTRIBUTE) * i;
        layout.PutText(at + offsetof(CRYPT_ATTRIBUTE, pszObjId),
                       OidText(X509_ATTRIBUTE_get0_object(attribute)));
        const int values = X509_ATTRIBUTE_count(attribute);
        layout.Put(at + offsetof(CRYPT_ATTRIBUTE, cValue), static_cast<DWORD>(values));
        // An attribute without values keeps the null rgValue from Reserve.
        if (values <= 0) continue;
        const std::size_t blobs = layout.Reserve(sizeof(CRYPT_ATTR_BLOB) * values);
        layout.Point(at + offsetof(CRYPT_ATTRIBUTE, rgValue), blobs);
        for (int j = 0; j < values; ++j) {
            layout.PutBlob(blobs + sizeof(CRYPT_ATTR_BLOB) * j,
                           DerOf(X509_ATTRIBUTE_get0_type(attribute, j), i2d_ASN1_TYPE));
        }
    }
}

// Builds a CMSG_SIGNER_INFO for one signer in a FlatLayout and delivers it. The signer and its
// fields are borrowed from the message, so the caller must keep the message alive, which
// CryptMsgGetParam does by holding the table lock.
BOOL SignerInfo(PKCS7* message, DWORD index, void* out, DWORD* size) {
    STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(message);
    // The list is null when the message has no signer infos to offer. Valid indexes run from 0 to
    // the count minus one.
    if (signers == nullptr || index >= static_cast<DWORD>(sk_PKCS7_SIGNER_INFO_num(signers))) {
        return Fail(CRYPT_E_INVALID_INDEX);
    }
    PKCS7_SIGNER_INFO* signer = sk_PKCS7_SIGNER_INFO_value(signers, static_cast<int>(index));
    FlatLayout layout;
    // Reserved first so that the structure lands at offset 0, where the caller expects it in the
    // buffer.
    const std::size_t root = layout.Reserve(sizeof(CMSG_SIGNER_INFO));
    layout.Put(root + offsetof(CMSG_SIGNER_INFO, dwVersion),
               static_cast<DWORD>(ASN1_INTEGER_get(signer->version)));
    layout.PutBlob(root + offsetof(CMSG_SIGNER_INFO, Issuer),
                   DerOf(signer->issuer_and_serial->issuer, i2d_X509_NAME));
    // Issuer and serial number get the same encoding that CertFindCertificateInStore produces for
    // store certificates, so these two blobs can be copied into a CERT_INFO to find the signer's
    // certificate.
    layout.PutBlob(root + offsetof(CMSG_SIGNER_INFO, SerialNumber),
                   LittleEndianInteger(signer->issuer_and_serial->serial));
    PutAlgorithm(layout, root + offsetof(CMSG_SIGNER_INFO, HashAlgorithm), signer->digest_alg);
    PutAlgorithm(layout, root + offsetof(CMSG_SIGNER_INFO, HashEncryptionAlgorithm),
                 signer->digest_enc_alg);
    const ASN1_OCTET_STRING* digest = signer->enc_digest;
    layout.PutBlob(root + offsetof(CMSG_SIGNER_INFO, EncryptedHash),
                   std::vector<BYTE>(ASN1_STRING_get0_data(digest),
                                     ASN1_STRING_get0_data(digest) + ASN1_STRING_length(digest)));
    PutAttributes(layout, root + offsetof(CMSG_SIGNER_INFO, AuthAttrs), signer->auth_attr);
    PutAttributes(layout, root + offsetof(CMSG_SIGNER_INFO, UnauthAttrs), signer->unauth_attr);
    return layout.Deliver(out, size);
}

std::wstring Wide(const ASN1_STRING* value) {
    unsigned char* utf8 = nullptr;
    const int length = ASN1_STRING_to_UTF8(&utf8, value);
    // On a negative length no buffer was handed over, so there is nothing to free.
    if (length < 0) return L"";
    const std::string text(reinterpret_cast<const char*>(utf8), static_cast<std::size_t>(length));
    OPENSSL_free(utf8);
    return platform::Utf8ToWide(text).value_or(L"");
}

// The first value of the attribute nid in name; empty when it has none.
std::wstring FirstValue(const X509_NAME* name, int nid) {
    const int index = X509_NAME_get_index_by_NID(name, nid, -1);
    if (index < 0) return L"";
    return Wide(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
}

// Returns the number of characters including the terminator. For "abcdef", a null buffer gives 7,
// while a buffer of 4 receives "abc" plus the terminator and the result is 4. A cut text is
// therefore not reported as an error.
DWORD DeliverText(const std::wstring& text, LPWSTR out, DWORD size) {
    const std::size_t needed = text.size() + 1;
    if (out == nullptr || size == 0) return static_cast<DWORD>(needed);
    // Size is at least 1 here, so the subtraction cannot wrap, and one place is left for the
    // terminator.
    const std::size_t copied = std::min<std::size_t>(text.size(), size - 1);
    std::wmemcpy(out, text.c_str(), copied);
    out[copied] = L'\0';
    return static_cast<DWORD>(copied + 1);
}

// Maps an attribute to its X.500 short key. Null tells NameText to write the dotted identifier
// instead.
const wchar_t* X500Key(int nid) {
    switch (nid) {
        case NID_commonName:
            return L"CN";
        case NID_localityName:
            return L"L";
        case NID_organizationName:
            return L"O";
        case NID_organizationalUnitName:
            return L"OU";
        case NID_pkcs9_emailAddress:
            return L"E";
        case NID_countryName:
            return L"C";
        case NID_stateOrProvinceName:
            return L"S";
        case NID_streetAddress:
            return L"STREET";
        case NID_title:
            return L"T";
        case NID_givenName:
            return L"G";
        case NID_initials:
            return L"I";
        case NID_surname:
            return L"SN";
        case NID_domainComponent:
            return L"DC";
        default:
            return nullptr;
    }
}

bool NeedsQuotes(const std::wstring& value) {
    // An empty value is quoted so that it shows as "". This test also has to precede front and
    // back, which need at least one character.
    if (value.empty()) return true;
    if (value.front() == L' ' || value.back() == L' ') return true;
    return value.find_first_of(L",+=\"\n<>#;") != std::wstring::npos;
}

// Joins the name's entries into one string. With the X.500 kind, a country US followed by an
// organization a,b gives C=US, O="a,b" and with the reverse flag O="a,b", C=US.
std::wstring NameText(const X509_NAME* name, DWORD type) {
    const bool semicolons = (type & CERT_NAME_STR_SEMICOLON_FLAG) != 0;
    const bool quoting = (type & CERT_NAME_STR_NO_QUOTING_FLAG) == 0;
    const bool reverse = (type & CERT_NAME_STR_REVERSE_FLAG) != 0;
    // The low 16 bits select the kind of string, and the flags tested above lie in the upper bits.
    const DWORD kind = type & 0xFFFF;
    const int count = X509_NAME_entry_count(name);
    std::wstring text;
    int previous_set = -1;
    for (int n = 0; n < count; ++n) {
        const int i = reverse ? count - 1 - n : n;
        const X509_NAME_ENTRY* entry = X509_NAME_get_entry(name, i);
        const int set = X509_NAME_ENTRY_set(entry);
        // Entries of one relative distinguished name share a set number and are joined with a plus
        // sign; a change of set starts a new part with a comma or semicolon. This works in reverse
        // order too, as entries of one set are neighbours.
        if (n > 0) text += set == previous_set ? L" + " : (semicolons ? L"; " : L", ");
        previous_set = set;
        const ASN1_OBJECT* oid = X509_NAME_ENTRY_get_object(entry);
        // The simple kind writes values without keys. The X.500 kind writes a short key, or OID.
        // and the dotted number if there is none; other kinds write the bare dotted number.
        if (kind != CERT_SIMPLE_NAME_STR) {
            const wchar_t* key = kind == CERT_X500_NAME_STR ? X500Key(OBJ_obj2nid(oid)) : nullptr;
            if (key != nullptr) {
                text += key;
            } else {
                const std::string dotted = OidText(oid);
                text += (kind == CERT_X500_NAME_STR ? L"OID." : L"") +
                        std::wstring(dotted.begin(), dotted.end());
            }
            text += L'=';
        }
        std::wstring value = Wide(X509_NAME_ENTRY_get_data(entry));
        if (quoting && NeedsQuotes(value)) {
            std::wstring quoted = L"\"";
            for (wchar_t c : value) {
                // A quote inside a quoted value is doubled, so a"b becomes "a""b".
                if (c == L'"') quoted += L'"';
                quoted += c;
            }
            value = quoted + L"\"";
        }
        text += value;
    }
    return text;
}

// Context-specific tags 0 to 2 with the constructed bit set (0x80 | 0x20 | number). The plain 0x80
// and 0x81 used below are the primitive forms of tags 0 and 1, as implicit tagging of a string
// gives.
constexpr BYTE kContext0 = 0xA0, kContext1 = 0xA1, kContext2 = 0xA2;

// SpcString: [0] IMPLICIT BMPString or [1] IMPLICIT IA5String.
bool ReadSpcString(DerReader& in, std::wstring& out) {
    BYTE tag = 0;
    DerReader value(nullptr, 0);
    if (!in.Next(tag, value)) return false;
    out.clear();
    if (tag == 0x80) {
        // BMPString units are two bytes, so an odd length is malformed. This also keeps the i + 1
        // in the loop inside the value.
        if (value.size() % 2 != 0) return false;
        std::u16string units;
        for (std::size_t i = 0; i < value.size(); i += 2) {
            // The units are big-endian: bytes 20 AC give 0x20AC, the euro sign.
            units += static_cast<char16_t>((value.data()[i] << 8) | value.data()[i + 1]);
        }
        out = platform::Utf16ToWide(units);
        return true;
    }
    if (tag == 0x81) {
        for (std::size_t i = 0; i < value.size(); ++i) {
            // IA5String is seven-bit, so a higher byte is refused rather than guessed at in some
            // code page.
            if (value.data()[i] >= 0x80) return false;
            out += static_cast<wchar_t>(value.data()[i]);
        }
        return true;
    }
    return false;
}

// The choice tells which members count: text for a URL or a file, the two vectors for a moniker.
struct Link {
    DWORD choice = 0;
    std::wstring text;  // URL or file
    std::vector<BYTE> moniker_class, moniker_data;
};

// SpcLink: url [0] IMPLICIT IA5String, moniker [1] IMPLICIT SpcSerializedObject, file [2]
// EXPLICIT SpcString.
bool ReadSpcLink(DerReader& in, Link& link) {
    BYTE tag = 0;
    DerReader value(nullptr, 0);
    if (!in.Next(tag, value)) return false;
    if (tag == 0x80) {
        link.choice = SPC_URL_LINK_CHOICE;
        for (std::size_t i = 0; i < value.size(); ++i) {
            if (value.data()[i] >= 0x80) return false;
            link.text += static_cast<wchar_t>(value.data()[i]);
        }
        return true;
    }
    if (tag == kContext1) {
        link.choice = SPC_MONIKER_LINK_CHOICE;
        BYTE inner = 0;
        DerReader class_id(nullptr, 0), data(nullptr, 0);
        // The class identifier must be exactly 16 bytes, because PutLink later copies 16 without
        // checking again.
        if (!value.Next(inner, class_id) || inner != 0x04 || class_id.size() != 16) return false;
        if (!value.Next(inner, data) || inner != 0x04) return false;
        link.moniker_class.assign(class_id.data(), class_id.data() + 16);
        link.moniker_data.assign(data.data(), data.data() + data.size());
        return true;
    }
    if (tag == kContext2) {
        link.choice = SPC_FILE_LINK_CHOICE;
        // The file's tag is explicit, so value still holds a complete SpcString with a tag of its
        // own.
        return ReadSpcString(value, link.text);
    }
    return false;
}

void PutLink(FlatLayout& layout, std::size_t field, const Link& link) {
    const std::size_t at = layout.Reserve(sizeof(SPC_LINK));
    // The link is a separate block that the field points to, unlike a blob, whose count and
    // pointer are stored in the field itself.
    layout.Point(field, at);
    layout.Put(at + offsetof(SPC_LINK, dwLinkChoice), link.choice);
    if (link.choice == SPC_MONIKER_LINK_CHOICE) {
        const std::size_t moniker = at + offsetof(SPC_LINK, Moniker);
        for (std::size_t i = 0; i < 16; ++i) layout.Put(moniker + i, link.moniker_class[i]);
        layout.PutBlob(moniker + offsetof(SPC_SERIALIZED_OBJECT, SerializedData),
                       link.moniker_data);
        return;
    }
    // The URL and file pointers share a place in the structure's union, so this one write serves
    // both choices.
    layout.PutWide(at + offsetof(SPC_LINK, pwszUrl), link.text);
}

BOOL DecodeOpusInfo(const BYTE* encoded, DWORD size, void* out, DWORD* out_size) {
    DerReader whole(encoded, size);
    BYTE tag = 0;
    DerReader sequence(nullptr, 0);
    // The input must be a single SEQUENCE that fills it completely; trailing bytes are an error.
    if (!whole.Next(tag, sequence) || tag != 0x30 || !whole.AtEnd()) {
        return Fail(CRYPT_E_ASN1_BADTAG);
    }
    bool has_name = false, has_more = false, has_publisher = false;
    std::wstring name;
    Link more, publisher;
    BYTE last = 0;
    while (!sequence.AtEnd()) {
        DerReader field(nullptr, 0);
        // Tags must strictly increase, which refuses both repeated and misordered fields. A0 then
        // A2 passes, while A1 then A0 or A0 twice fails.
        if (!sequence.Next(tag, field) || tag <= last) return Fail(CRYPT_E_ASN1_BADTAG);
        last = tag;
        bool read = false;
        if (tag == kContext0) {
            // The chained assignment notes both that the field is present and that it was read. An
            // unknown tag matches no branch, so read stays false and decoding fails below.
            read = has_name = ReadSpcString(field, name);
        } else if (tag == kContext1) {
            read = has_more = ReadSpcLink(field, more);
        } else if (tag == kContext2) {
            read = has_publisher = ReadSpcLink(field, publisher);
        }
        // Bytes left after the inner element make the field invalid, just as an unreadable one
        // does.
        if (!read || !field.AtEnd()) return Fail(CRYPT_E_ASN1_BADTAG);
    }
    FlatLayout layout;
    // Fields that were absent keep a null pointer from Reserve, so an empty sequence delivers a
    // structure of null pointers.
    const std::size_t root = layout.Reserve(sizeof(SPC_SP_OPUS_INFO));
    if (has_name) layout.PutWide(root + offsetof(SPC_SP_OPUS_INFO, pwszProgramName), name);
    if (has_more) PutLink(layout, root + offsetof(SPC_SP_OPUS_INFO, pMoreInfo), more);
    if (has_publisher) {
        PutLink(layout, root + offsetof(SPC_SP_OPUS_INFO, pPublisherInfo), publisher);
    }
    return layout.Deliver(out, out_size);
}

}  // namespace

BOOL CryptQueryObject(DWORD dwObjectType, const void* pvObject, DWORD dwExpectedContentTypeFlags,
                      DWORD dwExpectedFormatTypeFlags, DWORD, DWORD* pdwMsgAndCertEncodingType,
                      DWORD* pdwContentType, DWORD* pdwFormatType, HCERTSTORE* phCertStore,
                      HCRYPTMSG* phMsg, const void** ppvContext) noexcept try {
    // The outputs are cleared before any check, so a caller that fails an early test does not see
    // stale handles.
    if (phCertStore != nullptr) *phCertStore = nullptr;
    if (phMsg != nullptr) *phMsg = nullptr;
    if (ppvContext != nullptr) *ppvContext = nullptr;
    if (dwObjectType != CERT_QUERY_OBJECT_FILE || pvObject == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if ((dwExpectedFormatTypeFlags & CERT_QUERY_FORMAT_FLAG_BINARY) == 0) {
        return Fail(CRYPT_E_NO_MATCH);
    }
    const std::wstring path(static_cast<const wchar_t*>(pvObject));
    const bool embedded_wanted =
        (dwExpectedContentTypeFlags & CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED_EMBED) != 0;
    const bool signed_wanted =
        (dwExpectedContentTypeFlags & CERT_QUERY_CONTENT_FLAG_PKCS7_SIGNED) != 0;
    if (!embedded_wanted && !signed_wanted) return Fail(CRYPT_E_NO_MATCH);

    std::vector<BYTE> der;
    DWORD error = ERROR_SUCCESS;
    DWORD content = 0;
    Pkcs7 message;
    if (platform::detail::ReadPeSignature(path, der, error)) {
        // If only plain messages were asked for, the message stays empty here and the check after
        // the branches reports CRYPT_E_NO_MATCH.
        if (embedded_wanted) message = platform::detail::ParseSignedData(der);
        content = CERT_QUERY_CONTENT_PKCS7_SIGNED_EMBED;
    } else if (error != ERROR_SUCCESS) {
        return Fail(error);
    } else {
        // A DER message begins with a sequence; other files are not read whole.
        constexpr std::uint64_t kMaxMessage = 64u << 20;
        std::uint64_t size = 0;
        // The first read asks for one byte, enough to test the leading tag and learn the size, so
        // a large unrelated file is turned away cheaply. The limit of 64u << 20 is 67108864 bytes.
        error = platform::detail::ReadFileBytes(path, 0, 1, der, &size);
        if (error != ERROR_SUCCESS) return Fail(error);
        if (size <= kMaxMessage && !der.empty() && der[0] == 0x30) {
            error = platform::detail::ReadFileBytes(path, 0, kMaxMessage, der, &size);
            if (error != ERROR_SUCCESS) return Fail(error);
            message = platform::detail::ParseSignedData(der);
        }
        content = CERT_QUERY_CONTENT_PKCS7_SIGNED;
    }
    if (!message) return Fail(CRYPT_E_NO_MATCH);

    auto store = std::make_unique<Store>();
    // The member d is a union, so reading d.sign depends on ParseSignedData returning signed data
    // and nothing else. The certificate list may be null, which gives an empty store.
    if (STACK_OF(X509)* certificates = message->d.sign->cert) {
        for (int i = 0; i < sk_X509_num(certificates); ++i) {
            X509* certificate = sk_X509_value(certificates, i);
            // The list keeps its own reference. The additional one lets the store and the message
            // be closed in either order.
            X509_up_ref(certificate);
            store->certificates.emplace_back(certificate);
        }
    }
    auto held = std::make_unique<Message>();
    // Moved only after the certificates were collected, because message is empty from here on.
    held->pkcs7 = std::move(message);
    if (pdwMsgAndCertEncodingType != nullptr) {
        *pdwMsgAndCertEncodingType = X509_ASN_ENCODING | PKCS_7_ASN_ENCODING;
    }
    if (pdwContentType != nullptr) *pdwContentType = content;
    if (pdwFormatType != nullptr) *pdwFormatType = CERT_QUERY_FORMAT_BINARY;
    Tables& tables = Handles();
    // The file work is done by now, so the lock covers just the insertions. It is declared after
    // store and held, so an object the caller did not ask for is freed after the lock is released.
    std::scoped_lock lock(tables.lock);
    if (phCertStore != nullptr) {
        *phCertStore = store.get();
        // The map takes ownership while the key stays the raw address. std::move is only a cast,
        // so store.get() yields the address whichever argument is evaluated first.
        tables.stores.emplace(store.get(), std::move(store));
    }
    if (phMsg != nullptr) {
        *phMsg = held.get();
        tables.messages.emplace(held.get(), std::move(held));
    }
    return TRUE;
} catch (...) {
    // The function is noexcept, so an exception must not leave it; whatever was thrown is reported
    // as a lack of memory. The lock has already been released when this handler runs.
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL CryptMsgGetParam(HCRYPTMSG hCryptMsg, DWORD dwParamType, DWORD dwIndex, void* pvData,
                      DWORD* pcbData) noexcept try {
    if (pcbData == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    Tables& tables = Handles();
    // Held until the answer is written, so another thread cannot close the message while its
    // signers are being read.
    std::scoped_lock lock(tables.lock);
    const auto found = tables.messages.find(hCryptMsg);
    if (found == tables.messages.end()) return Fail(ERROR_INVALID_HANDLE);
    PKCS7* message = found->second->pkcs7.get();
    if (dwParamType == CMSG_SIGNER_COUNT_PARAM) {
        STACK_OF(PKCS7_SIGNER_INFO)* signers = PKCS7_get_signer_info(message);
        const DWORD count = signers == nullptr ? 0 : sk_PKCS7_SIGNER_INFO_num(signers);
        // Follows the same size rules as FlatLayout::Deliver, so callers can use one
        // query-then-fetch pattern for both parameters.
        if (pvData == nullptr) {
            *pcbData = sizeof(DWORD);
            return TRUE;
        }
        if (*pcbData < sizeof(DWORD)) {
            *pcbData = sizeof(DWORD);
            return Fail(ERROR_MORE_DATA);
        }
        std::memcpy(pvData, &count, sizeof(count));
        *pcbData = sizeof(DWORD);
        return TRUE;
    }
    if (dwParamType != CMSG_SIGNER_INFO_PARAM) return Fail(CRYPT_E_INVALID_MSG_TYPE);
    return SignerInfo(message, dwIndex, pvData, pcbData);
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL CryptMsgClose(HCRYPTMSG hCryptMsg) noexcept {
    if (hCryptMsg == nullptr) return TRUE;
    // Declared before the lock, so it is destroyed after it: the table entry goes away under the
    // lock and the message is freed outside it. CertFreeCertificateContext and CertCloseStore do
    // the same.
    std::unique_ptr<Message> closed;
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.messages.find(hCryptMsg);
    if (found == tables.messages.end()) return Fail(ERROR_INVALID_HANDLE);
    closed = std::move(found->second);
    tables.messages.erase(found);
    return TRUE;
}

PCCERT_CONTEXT CertFindCertificateInStore(HCERTSTORE hCertStore, DWORD, DWORD, DWORD dwFindType,
                                          const void* pvFindPara,
                                          PCCERT_CONTEXT pPrevCertContext) noexcept try {
    Tables& tables = Handles();
    std::unique_lock lock(tables.lock);
    // The previous context is freed, and the search goes on after its certificate.
    std::size_t start = 0;
    const auto store_found = tables.stores.find(hCertStore);
    // This comes before the checks of the store and the search type, so the previous context is
    // released even when the call then fails. The caller must not use or free it again.
    if (pPrevCertContext != nullptr) {
        const auto previous = tables.contexts.find(pPrevCertContext);
        if (previous != tables.contexts.end()) {
            if (store_found != tables.stores.end()) {
                auto& certificates = store_found->second->certificates;
                for (std::size_t i = 0; i < certificates.size(); ++i) {
                    // The context shares the very X509 object held by the store, so comparing
                    // pointers is enough. If the previous one was certificate 0, the search starts
                    // at 1; if it is not in this store, the search starts at 0.
                    if (certificates[i].get() == previous->second->certificate.get()) start = i + 1;
                }
            }
            tables.contexts.erase(previous);
        }
    }
    if (store_found == tables.stores.end()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return nullptr;
    }
    if (dwFindType != CERT_FIND_SUBJECT_CERT || pvFindPara == nullptr) {
        SetLastError(dwFindType != CERT_FIND_SUBJECT_CERT ? ERROR_NOT_SUPPORTED
                                                          : ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    const auto* wanted = static_cast<const CERT_INFO*>(pvFindPara);
    // Sizes are compared first, so memcmp reads no further than either side reaches, and it is
    // skipped for empty values, whose pointer may be null.
    const auto same = [](const CRYPT_INTEGER_BLOB& blob, const std::vector<BYTE>& bytes) {
        return blob.cbData == bytes.size() &&
               (bytes.empty() || std::memcmp(blob.pbData, bytes.data(), bytes.size()) == 0);
    };
    auto& certificates = store_found->second->certificates;
    for (std::size_t i = start; i < certificates.size(); ++i) {
        X509* certificate = certificates[i].get();
        const std::vector<BYTE> issuer = DerOf(X509_get_issuer_name(certificate), i2d_X509_NAME);
        const std::vector<BYTE> serial = LittleEndianInteger(X509_get0_serialNumber(certificate));
        // Only issuer and serial number are compared; the other fields of the caller's CERT_INFO
        // are not read.
        if (!same(wanted->Issuer, issuer) || !same(wanted->SerialNumber, serial)) continue;
        std::unique_ptr<Context> context = MakeContext(certificate, hCertStore);
        if (!context) continue;
        // The address is taken before the move, and it stays valid because the map takes over the
        // pointer while the Context itself does not move.
        const CERT_CONTEXT* result = &context->context;
        tables.contexts.emplace(result, std::move(context));
        return result;
    }
    SetLastError(CRYPT_E_NOT_FOUND);
    return nullptr;
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

BOOL CertFreeCertificateContext(PCCERT_CONTEXT pCertContext) noexcept {
    if (pCertContext == nullptr) return TRUE;
    std::unique_ptr<Context> freed;
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.contexts.find(pCertContext);
    // A context has no count of users: one call ends it, and a second call with the same pointer
    // fails here.
    if (found == tables.contexts.end()) return Fail(ERROR_INVALID_PARAMETER);
    freed = std::move(found->second);
    tables.contexts.erase(found);
    return TRUE;
}

BOOL CertCloseStore(HCERTSTORE hCertStore, DWORD) noexcept {
    if (hCertStore == nullptr) return TRUE;
    std::unique_ptr<Store> closed;
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.stores.find(hCertStore);
    if (found == tables.stores.end()) return Fail(ERROR_INVALID_HANDLE);
    // Contexts found in this store hold their own certificate references and remain usable; their
    // hCertStore then names a handle that is no longer accepted.
    closed = std::move(found->second);
    tables.stores.erase(found);
    return TRUE;
}

DWORD CertGetNameStringW(PCCERT_CONTEXT pCertContext, DWORD dwType, DWORD dwFlags, void* pvTypePara,
                         LPWSTR pszNameString, DWORD cchNameString) noexcept try {
    if (pCertContext == nullptr) return DeliverText(L"", pszNameString, cchNameString);
    X509Ptr certificate;
    {
        Tables& tables = Handles();
        std::scoped_lock lock(tables.lock);
        const auto found = tables.contexts.find(pCertContext);
        if (found == tables.contexts.end()) return DeliverText(L"", pszNameString, cchNameString);
        // The additional reference keeps the certificate, and the name pointer taken from it,
        // alive after the lock is released, even if another thread frees the context meanwhile.
        X509_up_ref(found->second->certificate.get());
        certificate.reset(found->second->certificate.get());
    }
    const X509_NAME* name = (dwFlags & CERT_NAME_ISSUER_FLAG) != 0
                                ? X509_get_issuer_name(certificate.get())
                                : X509_get_subject_name(certificate.get());
    std::wstring text;
    if (dwType == CERT_NAME_SIMPLE_DISPLAY_TYPE) {
        // Tried in this order until one gives a non-empty text, so a certificate without a common
        // name shows its organizational unit, then its organization, then its e-mail address.
        for (const int nid : {NID_commonName, NID_organizationalUnitName, NID_organizationName,
                              NID_pkcs9_emailAddress}) {
            text = FirstValue(name, nid);
            if (!text.empty()) break;
        }
    } else if (dwType == CERT_NAME_ATTR_TYPE && pvTypePara != nullptr) {
        // The parameter is read as a dotted identifier only; the 1 stops OpenSSL from accepting
        // names. The object is allocated, so it is freed below.
        ASN1_OBJECT* oid = OBJ_txt2obj(static_cast<const char*>(pvTypePara), 1);
        if (oid != nullptr) {
            const int index = X509_NAME_get_index_by_OBJ(name, oid, -1);
            if (index >= 0) text = Wide(X509_NAME_ENTRY_get_data(X509_NAME_get_entry(name, index)));
            ASN1_OBJECT_free(oid);
        }
    }
    // An unsupported type or a missing attribute leaves the text empty, and the result is then 1,
    // for the terminator alone.
    return DeliverText(text, pszNameString, cchNameString);
} catch (...) {
    return DeliverText(L"", pszNameString, cchNameString);
}

DWORD CertNameToStrW(DWORD, PCERT_NAME_BLOB pName, DWORD dwStrType, LPWSTR psz, DWORD csz) noexcept
    try {
    NamePtr name;
    // The length is limited to what a signed 32-bit number holds, because the decoder takes a
    // long.
    if (pName != nullptr && pName->pbData != nullptr && pName->cbData > 0 &&
        pName->cbData <= 0x7FFFFFFF) {
        // The decoder advances its input pointer, so it works on a copy and the caller's blob
        // keeps its own.
        const unsigned char* at = pName->pbData;
        name.reset(d2i_X509_NAME(nullptr, &at, static_cast<long>(pName->cbData)));
    }
    if (!name) {
        // On failure the caller's buffer still becomes a terminated empty string. The result 0
        // differs from the 1 that an empty name gives.
        if (psz != nullptr && csz > 0) psz[0] = L'\0';
        SetLastError(CRYPT_E_ASN1_BADTAG);
        return 0;
    }
    return DeliverText(NameText(name.get(), dwStrType), psz, csz);
} catch (...) {
    if (psz != nullptr && csz > 0) psz[0] = L'\0';
    return 0;
}

BOOL CryptHashCertificate(HCRYPTPROV_LEGACY, UINT Algid, DWORD, const BYTE* pbEncoded,
                          DWORD cbEncoded, BYTE* pbComputedHash, DWORD* pcbComputedHash) noexcept {
    // A null input is accepted only with a length of zero, which hashes the empty message.
    if (pcbComputedHash == nullptr || (pbEncoded == nullptr && cbEncoded != 0)) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    // An algorithm of 0 selects SHA-1. The sizes reported below are 20 bytes for SHA-1, 16 for MD5
    // and 32 for SHA-256.
    const EVP_MD* digest = Algid == 0 || Algid == CALG_SHA1 ? EVP_sha1()
                           : Algid == CALG_MD5              ? EVP_md5()
                           : Algid == CALG_SHA_256          ? EVP_sha256()
                                                            : nullptr;
    if (digest == nullptr) return Fail(NTE_BAD_ALGID);
    const auto size = static_cast<DWORD>(EVP_MD_get_size(digest));
    if (pbComputedHash == nullptr) {
        *pcbComputedHash = size;
        return TRUE;
    }
    if (*pcbComputedHash < size) {
        *pcbComputedHash = size;
        return Fail(ERROR_MORE_DATA);
    }
    unsigned int written = 0;
    if (EVP_Digest(pbEncoded, cbEncoded, pbComputedHash, &written, digest, nullptr) != 1) {
        return Fail(NTE_BAD_DATA);
    }
    *pcbComputedHash = written;
    return TRUE;
}

BOOL CryptDecodeObject(DWORD, LPCSTR lpszStructType, const BYTE* pbEncoded, DWORD cbEncoded, DWORD,
                       void* pvStructInfo, DWORD* pcbStructInfo) noexcept try {
    if (pcbStructInfo == nullptr || pbEncoded == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // The structure type is either a small integer stored in the pointer or a real string. Values
    // up to 0xFFFF shift to zero, so strcmp is not reached for them and never reads from such an
    // address.
    const bool opus = lpszStructType == SPC_SP_OPUS_INFO_STRUCT ||
                      (reinterpret_cast<ULONG_PTR>(lpszStructType) >> 16 != 0 &&
                       std::strcmp(lpszStructType, SPC_SP_OPUS_INFO_OBJID) == 0);
    if (!opus) return Fail(CRYPT_E_OID_FORMAT);
    return DecodeOpusInfo(pbEncoded, cbEncoded, pvStructInfo, pcbStructInfo);
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}
