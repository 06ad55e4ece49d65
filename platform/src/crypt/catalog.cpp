// Catalogs found by reading every ".cat" file of the catalog folder; nothing is cached, so a
// catalog added or removed counts at the next search.
#include "signed_file.h"

#include "crypt/mscat.h"
#include "kernel/descriptor.h"
#include "kernel/environment.h"
#include "kernel/file.h"
#include "kernel/last_error.h"
#include "kernel/winerror.h"

#include <openssl/evp.h>
#include <openssl/objects.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <vector>

namespace {

using platform::detail::DerReader;

constexpr const char* kTrustListOid = "1.3.6.1.4.1.311.10.1";

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

struct Admin {
    std::wstring folder;  // Windows path of the subsystem's catalog folder
};

struct CatalogInfo {
    HCATADMIN admin;
    std::wstring path;  // Windows path
    std::wstring name;  // file name, for the order
};

// A handle given to callers is the address of the object its map owns. Looking it up as a key
// rejects an unknown handle without reading through it; lock guards both maps.
struct Tables {
    std::mutex lock;
    std::map<const void*, std::unique_ptr<Admin>> admins;
    std::map<const void*, std::unique_ptr<CatalogInfo>> catalogs;
};

// Never deleted, so calls made while static objects are destroyed at exit still find the mutex and
// maps.
Tables& Handles() {
    static auto* tables = new Tables;  // used until exit
    return *tables;
}

std::wstring GuidText(const GUID& guid) {
    wchar_t text[40];
    StringFromGUID2(guid, text, 40);
    return text;
}

// Reads four bytes, lowest first: 50 45 00 00 gives 0x00004550. The index is not checked here, so
// the caller must know that at + 3 lies inside b.
std::uint32_t Dword(const std::vector<BYTE>& b, std::uint64_t at) {
    return std::uint32_t{b[at]} | (std::uint32_t{b[at + 1]} << 8) |
           (std::uint32_t{b[at + 2]} << 16) | (std::uint32_t{b[at + 3]} << 24);
}

// Up to count bytes of the open file from offset; ERROR_SUCCESS or the read's error.
DWORD ReadAt(HANDLE file, std::uint64_t offset, std::size_t count, std::vector<BYTE>& out) {
    LARGE_INTEGER at{};
    at.QuadPart = static_cast<LONGLONG>(offset);
    if (!SetFilePointerEx(file, at, nullptr, FILE_BEGIN)) return GetLastError();
    out.resize(count);
    std::size_t done = 0;
    // ReadFile may give fewer bytes than asked, so the loop goes on until count is reached or a
    // read of zero marks the end. A short result is still a success, which callers see from the
    // size of out.
    while (done < count) {
        DWORD got = 0;
        if (!ReadFile(file, out.data() + done, static_cast<DWORD>(count - done), &got, nullptr)) {
            return GetLastError();
        }
        if (got == 0) break;
        done += got;
    }
    out.resize(done);
    return ERROR_SUCCESS;
}

// Feeds the bytes [start, start + length) of the open file to the digest, a block at a time.
DWORD DigestRange(HANDLE file, std::uint64_t start, std::uint64_t length, EVP_MD_CTX* context) {
    constexpr std::uint64_t kBlock = 1u << 20;
    std::vector<BYTE> block;
    for (std::uint64_t done = 0; done < length;) {
        const auto count = static_cast<std::size_t>(std::min(kBlock, length - done));
        if (const DWORD error = ReadAt(file, start + done, count, block); error != ERROR_SUCCESS) {
            return error;
        }
        // The ranges come from the file's size, so a short block means the file ended early and
        // the digest would be incomplete.
        if (block.size() != count) return ERROR_HANDLE_EOF;
        if (EVP_DigestUpdate(context, block.data(), count) != 1) return ERROR_NOT_ENOUGH_MEMORY;
        done += count;
    }
    return ERROR_SUCCESS;
}

// The ranges of an Authenticode image hash of a file of size bytes that begins with b (its
// headers); the whole file when it is no PE image.
std::vector<std::pair<std::uint64_t, std::uint64_t>> ImageRanges(const std::vector<BYTE>& b,
                                                                 std::uint64_t size) {
    const std::vector<std::pair<std::uint64_t, std::uint64_t>> whole = {{0, size}};
    if (b.size() < 64 || b[0] != 'M' || b[1] != 'Z') return whole;
    // Offset 60 of the DOS header holds the PE header's position. The bound pe + 26 below covers
    // both the signature and the two magic bytes read after it.
    const std::uint64_t pe = Dword(b, 60);
    if (pe + 26 > b.size() || Dword(b, pe) != 0x00004550) return whole;
    const WORD magic = static_cast<WORD>(b[pe + 24] | (b[pe + 25] << 8));
    // The optional header starts at pe + 24, and its data directories lie 96 bytes into it for
    // PE32 (0x010B) or 112 for PE32+ (0x020B). The 40 below is five directories of 8 bytes, the
    // fifth being the certificate entry.
    const std::uint64_t directories = pe + 24 + (magic == 0x020B ? 112 : 96);
    if ((magic != 0x010B && magic != 0x020B) || directories + 40 > b.size()) return whole;
    // The checksum, the certificate entry and the certificate table are left out of the hash
    // because signing a file changes them.
    const std::uint64_t checksum = pe + 88;
    const std::uint64_t entry = directories + 32;
    std::uint64_t table = Dword(b, entry);
    std::uint64_t table_size = Dword(b, entry + 4);
    // A missing or impossible table is put at the end of the file with no length, so the third
    // range then runs to the end.
    if (table == 0 || table > size || table_size > size - table) {
        table = size;
        table_size = 0;
    }
    // A table inside the headers would make the third length below wrap round to a huge unsigned
    // value.
    if (table < entry + 8) return whole;
    // With pe = 128 and PE32+, checksum is 216 and entry 296. For a 10000-byte file whose table is
    // 600 bytes at 9000, the ranges are {0, 216}, {220, 76}, {304, 8696} and, from the push below,
    // {9600, 400}. They must stay in file order, as they feed one digest.
    std::vector<std::pair<std::uint64_t, std::uint64_t>> ranges = {
        {0, checksum}, {checksum + 4, entry - (checksum + 4)}, {entry + 8, table - (entry + 8)}};
    if (table + table_size < size)
        ranges.push_back({table + table_size, size - table - table_size});
    return ranges;
}

// The member tags that stand for hash: the bytes, and their hex text in UTF-16 (either case).
std::vector<std::vector<BYTE>> TagsOf(const BYTE* hash, DWORD size) {
    // A hash byte 3A gives the three tags 3A, 33 00 41 00 and 33 00 61 00, so ListsTag can compare
    // bytes without knowing which form a catalog uses.
    std::vector<std::vector<BYTE>> tags = {std::vector<BYTE>(hash, hash + size)};
    for (const char* digits : {"0123456789ABCDEF", "0123456789abcdef"}) {
        std::vector<BYTE> text;
        for (DWORD i = 0; i < size; ++i) {
            for (const int nibble : {hash[i] >> 4, hash[i] & 0xF}) {
                text.push_back(static_cast<BYTE>(digits[nibble]));
                text.push_back(0);
            }
        }
        tags.push_back(text);
    }
    return tags;
}

// Whether the trust list (DER) has a member with one of the tags.
bool ListsTag(DerReader list, const std::vector<std::vector<BYTE>>& tags) {
    BYTE tag = 0;
    DerReader body(nullptr, 0);
    if (!list.Next(tag, body) || tag != 0x30) return false;
    int sequences = 0;
    while (!body.AtEnd()) {
        DerReader field(nullptr, 0);
        if (!body.Next(tag, field)) return false;
        // The subjects are the third SEQUENCE of the list. Counting only sequences lets optional
        // fields of other types be present or absent without shifting that position.
        if (tag != 0x30 || ++sequences != 3) continue;
        // The trusted subjects: each a sequence of its tag and its attributes.
        while (!field.AtEnd()) {
            DerReader subject(nullptr, 0), id(nullptr, 0);
            if (!field.Next(tag, subject) || tag != 0x30) return false;
            if (!subject.Next(tag, id) || tag != 0x04) return false;
            std::vector<BYTE> value(id.data(), id.data() + id.size());
            while (value.size() >= 2 && value[value.size() - 1] == 0 &&
                   value[value.size() - 2] == 0 && value.size() % 2 == 0) {
                value.resize(value.size() - 2);
            }
            if (std::find(tags.begin(), tags.end(), value) != tags.end()) return true;
        }
        return false;
    }
    return false;
}

bool CatalogListsHash(const std::wstring& path, const std::vector<std::vector<BYTE>>& tags) {
    std::vector<BYTE> der;
    std::uint64_t size = 0;
    // 64 MiB; a larger file counts as not listing the hash, the same result as an unreadable one.
    constexpr std::uint64_t kMaxCatalog = 64u << 20;
    if (platform::detail::ReadFileBytes(path, 0, kMaxCatalog, der, &size) != ERROR_SUCCESS ||
        size > kMaxCatalog) {
        return false;
    }
    const platform::detail::Pkcs7 message = platform::detail::ParseSignedData(der);
    if (!message) return false;
    // Only a trust list is a catalog's content.
    const PKCS7* content = message->d.sign->contents;
    // The final argument 1 asks OBJ_obj2txt for dotted digits even when OpenSSL has a name for the
    // type; a name would not match kTrustListOid.
    char oid[64];
    if (content == nullptr || content->type == nullptr ||
        OBJ_obj2txt(oid, sizeof(oid), content->type, 1) <= 0 ||
        std::strcmp(oid, kTrustListOid) != 0) {
        return false;
    }
    // PKCS #7 carries the list itself (kept whole, tag and length included), CMS wraps it in an
    // octet string; either way the bytes are the list's DER.
    const ASN1_TYPE* other = content->d.other;
    if (other == nullptr ||
        (other->type != V_ASN1_SEQUENCE && other->type != V_ASN1_OCTET_STRING)) {
        return false;
    }
    // Points into message, which therefore has to live until ListsTag returns.
    const ASN1_STRING* value = other->value.asn1_string;
    return ListsTag(DerReader(ASN1_STRING_get0_data(value),
                              static_cast<std::size_t>(ASN1_STRING_length(value))),
                    tags);
}

}  // namespace

// Computes a SHA-1 over what ImageRanges selects, moving the handle's file position without
// putting it back. The function-level try turns a failed allocation into an error code, as an
// exception leaving a noexcept function would end the process.
BOOL CryptCATAdminCalcHashFromFileHandle(HANDLE hFile, DWORD* pcbHash, BYTE* pbHash, DWORD) noexcept
    try {
    if (pcbHash == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    constexpr DWORD kSize = 20;
    // A null pbHash only asks for the size, and hFile is not touched.
    if (pbHash == nullptr) {
        *pcbHash = kSize;
        return TRUE;
    }
    if (*pcbHash < kSize) {
        *pcbHash = kSize;
        return Fail(ERROR_INSUFFICIENT_BUFFER);
    }
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(hFile, &size)) return FALSE;
    std::vector<BYTE> head;
    constexpr std::size_t kHeaderBytes = 4096;
    if (const DWORD error = ReadAt(hFile, 0, kHeaderBytes, head); error != ERROR_SUCCESS) {
        return Fail(error);
    }
    EVP_MD_CTX* context = EVP_MD_CTX_new();
    if (context == nullptr) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    DWORD error = EVP_DigestInit_ex(context, EVP_sha1(), nullptr) == 1 ? ERROR_SUCCESS
                                                                       : ERROR_NOT_ENOUGH_MEMORY;
    for (const auto& [start, length] :
         ImageRanges(head, static_cast<std::uint64_t>(size.QuadPart))) {
        // After a failure the remaining ranges are passed over instead of returning, so that the
        // context is freed in one place below.
        if (error == ERROR_SUCCESS) error = DigestRange(hFile, start, length, context);
    }
    bool done = error == ERROR_SUCCESS;
    unsigned int written = 0;
    done = done && EVP_DigestFinal_ex(context, pbHash, &written) == 1;
    EVP_MD_CTX_free(context);
    // If only the final step failed, error is still ERROR_SUCCESS and needs a real code.
    if (!done) return Fail(error != ERROR_SUCCESS ? error : ERROR_NOT_ENOUGH_MEMORY);
    *pcbHash = written;
    return TRUE;
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL CryptCATAdminAcquireContext(HCATADMIN* phCatAdmin, const GUID* pgSubsystem,
                                 DWORD dwFlags) noexcept try {
    if (phCatAdmin == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    *phCatAdmin = nullptr;
    if (dwFlags != 0) return Fail(ERROR_INVALID_PARAMETER);
    auto admin = std::make_unique<Admin>();
    admin->folder = platform::ExpandEnvironmentText(L"%SystemRoot%\\System32\\CatRoot\\") +
                    GuidText(pgSubsystem != nullptr ? *pgSubsystem : DRIVER_ACTION_VERIFY);
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    *phCatAdmin = admin.get();
    // std::move only casts, so admin.get() still yields the key whichever argument is evaluated
    // first.
    tables.admins.emplace(admin.get(), std::move(admin));
    return TRUE;
} catch (...) {
    return Fail(ERROR_NOT_ENOUGH_MEMORY);
}

BOOL CryptCATAdminReleaseContext(HCATADMIN hCatAdmin, DWORD) noexcept {
    // Declared before the lock and so destroyed after it: the Admin is freed with the mutex
    // already released.
    std::unique_ptr<Admin> released;
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.admins.find(hCatAdmin);
    if (found == tables.admins.end()) return Fail(ERROR_INVALID_PARAMETER);
    released = std::move(found->second);
    tables.admins.erase(found);
    return TRUE;
}

// Returns one match per call. The handle in phPrevCatInfo is consumed: its entry is erased and the
// caller's variable set to null. The search then continues after its name; a null or unknown
// handle starts from the beginning.
HCATINFO CryptCATAdminEnumCatalogFromHash(HCATADMIN hCatAdmin, BYTE* pbHash, DWORD cbHash, DWORD,
                                          HCATINFO* phPrevCatInfo) noexcept try {
    std::wstring folder;
    std::wstring after;
    {
        // The lock covers only the table work; folder is copied out so that the slow reading of
        // files runs without it.
        Tables& tables = Handles();
        std::scoped_lock lock(tables.lock);
        const auto found = tables.admins.find(hCatAdmin);
        if (found == tables.admins.end() || pbHash == nullptr || cbHash == 0) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return nullptr;
        }
        folder = found->second->folder;
        if (phPrevCatInfo != nullptr && *phPrevCatInfo != nullptr) {
            const auto previous = tables.catalogs.find(*phPrevCatInfo);
            if (previous != tables.catalogs.end()) {
                after = previous->second->name;
                tables.catalogs.erase(previous);
            }
            *phPrevCatInfo = nullptr;
        }
    }
    std::string native;
    // A directory gives its entries in no set order, so the set sorts them to make the previous
    // name a fixed place to resume from.
    std::set<std::wstring> names;
    if (platform::detail::NativePath(folder.c_str(), &native) == ERROR_SUCCESS) {
        std::error_code error;
        // An error on opening leaves the loop empty, so a missing folder ends as ERROR_NOT_FOUND.
        for (const auto& entry : std::filesystem::directory_iterator(native, error)) {
            const std::wstring name = entry.path().filename().wstring();
            if (name.size() > 4 && entry.is_regular_file(error)) {
                std::wstring extension = name.substr(name.size() - 4);
                for (wchar_t& c : extension) c = static_cast<wchar_t>(std::towlower(c));
                if (extension == L".cat") names.insert(name);
            }
        }
    }
    const std::vector<std::vector<BYTE>> tags = TagsOf(pbHash, cbHash);
    for (const std::wstring& name : names) {
        // With a.cat, b.cat and c.cat all matching and b.cat returned last, the search resumes at
        // c.cat, even if b.cat has since been deleted.
        if (!after.empty() && name <= after) continue;
        std::wstring path = folder;
        path += L'\\';
        path += name;
        if (!CatalogListsHash(path, tags)) continue;
        auto info = std::make_unique<CatalogInfo>(CatalogInfo{hCatAdmin, path, name});
        Tables& tables = Handles();
        std::scoped_lock lock(tables.lock);
        const HCATINFO handle = info.get();
        tables.catalogs.emplace(handle, std::move(info));
        return handle;
    }
    SetLastError(ERROR_NOT_FOUND);
    return nullptr;
} catch (...) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
}

// Needed for a handle not passed back to CryptCATAdminEnumCatalogFromHash, which erases the one it
// is given. The admin handle is ignored, so this also works after the context's release.
BOOL CryptCATAdminReleaseCatalogContext(HCATADMIN, HCATINFO hCatInfo, DWORD) noexcept {
    std::unique_ptr<CatalogInfo> released;
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.catalogs.find(hCatInfo);
    if (found == tables.catalogs.end()) return Fail(ERROR_INVALID_PARAMETER);
    released = std::move(found->second);
    tables.catalogs.erase(found);
    return TRUE;
}

BOOL CryptCATCatalogInfoFromContext(HCATINFO hCatInfo, CATALOG_INFO* psCatInfo, DWORD) noexcept {
    if (psCatInfo == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    // Held until the copy ends, since path refers to the table's own string and a release on
    // another thread would free it.
    Tables& tables = Handles();
    std::scoped_lock lock(tables.lock);
    const auto found = tables.catalogs.find(hCatInfo);
    if (found == tables.catalogs.end()) return Fail(ERROR_INVALID_PARAMETER);
    const std::wstring& path = found->second->path;
    // At most 259 characters are copied, leaving room for the terminator in the 260 places; a
    // longer path is cut.
    const std::size_t length = std::min<std::size_t>(path.size(), 259);
    std::wmemcpy(psCatInfo->wszCatalogFile, path.c_str(), length);
    psCatInfo->wszCatalogFile[length] = L'\0';
    return TRUE;
}
