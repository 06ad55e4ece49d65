// SIDs over the system's user and group database: users and groups by the S-1-22 convention,
// names from getpwuid_r and getgrgid_r, and a table of the well-known SIDs.
#include "kernel/sid.h"

#include "com/remoting/account_lookup.h"
#include "crt/wide_compare.h"
#include "kernel/computer_name.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid_text.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"

#include <grp.h>
#include <pwd.h>
#include <unistd.h>

#include <cstddef>
#include <cstring>
#include <cwchar>
#include <optional>
#include <string>
#include <vector>

namespace {

// Converts SIDs between text, bytes and account names, for the descriptor code and for the public
// Win32-style calls. Text goes through ParseSid and bytes through ReadSid into a SidValue, and
// SidText and SidBytes turn that back into either form. A lookup by SID or by name tries the fixed
// table first, then the passwd and group databases, where user 1000 is S-1-22-1-1000 and group
// 1000 is S-1-22-2-1000. Lookups for another computer go to the remoting layer and rejoin the
// local path where results are copied out. No state is kept between calls.
constexpr std::size_t kSidHeaderSize = 8;  // revision, count, authority
// The authority field has six bytes, so a larger number could not be stored by SidBytes.
constexpr std::uint64_t kMaxAuthority = 0xFFFFFFFFFFFFull;
constexpr DWORD kUnixAuthority = 22;  // S-1-22-1-<uid>, S-1-22-2-<gid>

// The form in which both parsers meet. ParseSid keeps authority within 48 bits and subs between 1
// and SID_MAX_SUB_AUTHORITIES entries; ReadSid takes the count from the bytes as it stands, so its
// callers check the SID first.
struct SidValue {
    std::uint64_t authority = 0;
    std::vector<DWORD> subs;
};

// The table is read both ways: ParseSid matches name without regard to case, SidAlias matches sid
// exactly. The sid text must therefore be spelled just as SidText would write it, in decimal and
// without leading zeros.
struct Alias {
    const wchar_t* name;
    const wchar_t* sid;
};
constexpr Alias kAliases[] = {
    {L"WD", L"S-1-1-0"},      {L"CO", L"S-1-3-0"},      {L"CG", L"S-1-3-1"},
    {L"OW", L"S-1-3-4"},      {L"NU", L"S-1-5-2"},      {L"IU", L"S-1-5-4"},
    {L"SU", L"S-1-5-6"},      {L"AN", L"S-1-5-7"},      {L"AU", L"S-1-5-11"},
    {L"SY", L"S-1-5-18"},     {L"LS", L"S-1-5-19"},     {L"NS", L"S-1-5-20"},
    {L"BA", L"S-1-5-32-544"}, {L"BU", L"S-1-5-32-545"}, {L"BG", L"S-1-5-32-546"},
    {L"PU", L"S-1-5-32-547"}, {L"AO", L"S-1-5-32-548"}, {L"SO", L"S-1-5-32-549"},
    {L"PO", L"S-1-5-32-550"}, {L"BO", L"S-1-5-32-551"}, {L"RE", L"S-1-5-32-552"},
};

// FindAccount compares sid exactly with SidText output, so an entry in any other spelling would
// never be found by SID. An empty domain means that the name stands alone.
struct WellKnown {
    const wchar_t* sid;
    const wchar_t* domain;
    const wchar_t* name;
    SID_NAME_USE use;
};
// The entry S-1-5-32 is the only one of type SidTypeDomain. It can be found by its SID, but
// FindAccountByName passes over it.
constexpr WellKnown kWellKnown[] = {
    {L"S-1-1-0", L"", L"Everyone", SidTypeWellKnownGroup},
    {L"S-1-3-0", L"", L"CREATOR OWNER", SidTypeWellKnownGroup},
    {L"S-1-3-1", L"", L"CREATOR GROUP", SidTypeWellKnownGroup},
    {L"S-1-3-4", L"", L"OWNER RIGHTS", SidTypeWellKnownGroup},
    {L"S-1-5-2", L"NT AUTHORITY", L"NETWORK", SidTypeWellKnownGroup},
    {L"S-1-5-4", L"NT AUTHORITY", L"INTERACTIVE", SidTypeWellKnownGroup},
    {L"S-1-5-6", L"NT AUTHORITY", L"SERVICE", SidTypeWellKnownGroup},
    {L"S-1-5-7", L"NT AUTHORITY", L"ANONYMOUS LOGON", SidTypeWellKnownGroup},
    {L"S-1-5-11", L"NT AUTHORITY", L"Authenticated Users", SidTypeWellKnownGroup},
    {L"S-1-5-18", L"NT AUTHORITY", L"SYSTEM", SidTypeWellKnownGroup},
    {L"S-1-5-19", L"NT AUTHORITY", L"LOCAL SERVICE", SidTypeWellKnownGroup},
    {L"S-1-5-20", L"NT AUTHORITY", L"NETWORK SERVICE", SidTypeWellKnownGroup},
    {L"S-1-5-32", L"BUILTIN", L"BUILTIN", SidTypeDomain},
    {L"S-1-5-32-544", L"BUILTIN", L"Administrators", SidTypeAlias},
    {L"S-1-5-32-545", L"BUILTIN", L"Users", SidTypeAlias},
    {L"S-1-5-32-546", L"BUILTIN", L"Guests", SidTypeAlias},
    {L"S-1-5-32-547", L"BUILTIN", L"Power Users", SidTypeAlias},
    {L"S-1-5-32-548", L"BUILTIN", L"Account Operators", SidTypeAlias},
    {L"S-1-5-32-549", L"BUILTIN", L"Server Operators", SidTypeAlias},
    {L"S-1-5-32-550", L"BUILTIN", L"Print Operators", SidTypeAlias},
    {L"S-1-5-32-551", L"BUILTIN", L"Backup Operators", SidTypeAlias},
    {L"S-1-5-32-552", L"BUILTIN", L"Replicator", SidTypeAlias},
};

// A decimal number of at most max; the position after it, or nullopt.
std::optional<std::uint64_t> ReadNumber(const wchar_t*& at, std::uint64_t max) {
    // A "0x" prefix switches to base 16. SidText writes large authorities that way, so its output
    // can be read back here.
    int base = 10;
    if (at[0] == L'0' && (at[1] == L'x' || at[1] == L'X')) {
        base = 16;
        at += 2;
    }
    const wchar_t* start = at;
    std::uint64_t value = 0;
    // A dash ends the number without being consumed; the caller looks at it to decide whether
    // another part follows.
    for (; *at != L'\0' && *at != L'-'; ++at) {
        int digit = -1;
        if (*at >= L'0' && *at <= L'9') digit = *at - L'0';
        if (base == 16 && *at >= L'a' && *at <= L'f') digit = *at - L'a' + 10;
        if (base == 16 && *at >= L'A' && *at <= L'F') digit = *at - L'A' + 10;
        if (digit < 0) return std::nullopt;
        value = value * static_cast<std::uint64_t>(base) + static_cast<std::uint64_t>(digit);
        // Testing after each digit keeps value from wrapping: it is at most 48 bits before the
        // next step, and multiplying by 16 and adding a digit still fits 64 bits.
        if (value > max) return std::nullopt;
    }
    // No digits at all is an error, which refuses "S-1--5" and a bare "0x". The start was set
    // after the prefix for this reason.
    if (at == start) return std::nullopt;
    return value;
}

// Tries the aliases, then reads revision, authority and sub-authorities in turn. "S-1-22-1-1000"
// gives authority 22 and subs {1, 1000}; "BA" gives authority 5 and subs {32, 544}. The text must
// not be null.
std::optional<SidValue> ParseSid(const wchar_t* text) {
    for (const Alias& alias : kAliases) {
        // The recursion is one level deep, since the table's texts start with "S-" and match no
        // alias.
        if (_wcsicmp(text, alias.name) == 0) return ParseSid(alias.sid);
    }
    if ((text[0] != L'S' && text[0] != L's') || text[1] != L'-') return std::nullopt;
    const wchar_t* at = text + 2;
    const std::optional<std::uint64_t> revision = ReadNumber(at, 0xFF);
    if (!revision || *revision != SID_REVISION || *at != L'-') return std::nullopt;
    ++at;
    const std::optional<std::uint64_t> authority = ReadNumber(at, kMaxAuthority);
    if (!authority) return std::nullopt;
    SidValue sid;
    sid.authority = *authority;
    while (*at == L'-') {
        ++at;
        const std::optional<std::uint64_t> sub = ReadNumber(at, 0xFFFFFFFFull);
        // The size is tested before the push, so a sub-authority beyond SID_MAX_SUB_AUTHORITIES
        // refuses the whole text instead of being dropped. That also keeps the count within the
        // single byte SidBytes has for it.
        if (!sub || sid.subs.size() == SID_MAX_SUB_AUTHORITIES) return std::nullopt;
        sid.subs.push_back(static_cast<DWORD>(*sub));
    }
    // At least one sub-authority is required, so "S-1-5" alone is refused.
    if (*at != L'\0' || sid.subs.empty()) return std::nullopt;
    return sid;
}

// The authority is stored with its high byte first, so the bytes 0 0 0 0 0 5 shift up to 5.
// Sub-authorities are in the machine's own byte order. The SID must have passed IsValidSid,
// because its count decides how far this reads.
SidValue ReadSid(const SID* sid) {
    SidValue value;
    for (const BYTE byte : sid->IdentifierAuthority.Value)
        value.authority = value.authority << 8 | byte;
    const auto* subs = reinterpret_cast<const BYTE*>(sid) + kSidHeaderSize;
    for (BYTE i = 0; i < sid->SubAuthorityCount; ++i) {
        DWORD sub = 0;
        // Copied rather than read through a DWORD pointer, because a SID inside a larger block
        // need not be aligned.
        std::memcpy(&sub, subs + i * sizeof(DWORD), sizeof sub);
        value.subs.push_back(sub);
    }
    return value;
}

// Gives one spelling for each value, which the exact table comparisons rely on. The revision is
// written as 1, the only one that ParseSid and IsValidSid accept.
std::wstring SidText(const SidValue& sid) {
    std::wstring text = L"S-1-";
    // An authority that needs more than 32 bits is written as twelve hex digits: 4294967296
    // becomes 0x000100000000. With the prefix and the terminator that takes 15 of the 20
    // characters.
    if (sid.authority >> 32 != 0) {
        wchar_t hex[20];
        std::swprintf(hex, 20, L"0x%012llX", static_cast<unsigned long long>(sid.authority));
        text += hex;
    } else {
        text += std::to_wstring(sid.authority);
    }
    for (const DWORD sub : sid.subs) text += L"-" + std::to_wstring(sub);
    return text;
}

struct Account {
    std::wstring domain;
    std::wstring name;
    SID_NAME_USE use;
};

// Empty when the name cannot be read; callers then carry on with an empty domain. On success size
// holds the length without the terminator, so it serves as the string's length.
std::wstring ThisComputer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// getpwuid_r reports a missing user by returning 0 with found set to null, so both results are
// tested. The entry's strings lie in buffer, so the name is converted before the buffer goes away.
std::optional<std::wstring> UserName(uid_t uid) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(uid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return platform::Utf8ToWide(found->pw_name);
}

// Works as UserName does, over the group database.
std::optional<std::wstring> GroupName(gid_t gid) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrgid_r(gid, &entry, buffer.data(), buffer.size(), &found) != 0 || found == nullptr) {
        return std::nullopt;
    }
    return platform::Utf8ToWide(found->gr_name);
}

// The table comes first and needs no system call. After that only S-1-22-1-<uid> and
// S-1-22-2-<gid> with exactly two sub-authorities can match, and an id without a database entry
// has no account.
std::optional<Account> FindAccount(const SidValue& sid) {
    const std::wstring text = SidText(sid);
    for (const WellKnown& known : kWellKnown) {
        if (text == known.sid) return Account{known.domain, known.name, known.use};
    }
    if (sid.authority != kUnixAuthority || sid.subs.size() != 2) return std::nullopt;
    if (sid.subs[0] == 1) {
        if (std::optional<std::wstring> name = UserName(static_cast<uid_t>(sid.subs[1]))) {
            return Account{ThisComputer(), *name, SidTypeUser};
        }
    } else if (sid.subs[0] == 2) {
        if (std::optional<std::wstring> name = GroupName(static_cast<gid_t>(sid.subs[1]))) {
            return Account{ThisComputer(), *name, SidTypeGroup};
        }
    }
    return std::nullopt;
}

std::optional<std::string> Narrow(const std::wstring& text) { return platform::WideToUtf8(text); }

// The reverse of UserName. The name is passed on unchanged, so unlike the table's names it is
// matched by the database's own rules on case.
std::optional<uid_t> UserId(const std::string& name) {
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return found->pw_uid;
}

std::optional<gid_t> GroupId(const std::string& name) {
    std::vector<char> buffer(16384);
    group entry{};
    group* found = nullptr;
    if (getgrnam_r(name.c_str(), &entry, buffer.data(), buffer.size(), &found) != 0 ||
        found == nullptr) {
        return std::nullopt;
    }
    return found->gr_gid;
}

// The SID is kept as text because the table and the remote lookup both supply text;
// LookupAccountNameW parses it for all sources alike.
struct Named {
    std::wstring sid;
    std::wstring domain;
    SID_NAME_USE use;
};

// The account of "name" or "DOMAIN\name" on this computer.
std::optional<Named> FindAccountByName(const std::wstring& text) {
    // Splits at the first backslash, and a second one in the name is refused below.
    // "BUILTIN\Users" gives domain "BUILTIN" and name "Users".
    const std::size_t slash = text.find(L'\\');
    const bool has_domain = slash != std::wstring::npos;
    const std::wstring domain = has_domain ? text.substr(0, slash) : std::wstring();
    const std::wstring name = has_domain ? text.substr(slash + 1) : text;
    if (name.empty() || name.find(L'\\') != std::wstring::npos) return std::nullopt;
    for (const WellKnown& known : kWellKnown) {
        // The domain entry is not an account, so "BUILTIN" finds nothing in the table.
        if (known.use == SidTypeDomain) continue;
        // Without a domain the name alone decides, so a plain "Users" gives S-1-5-32-545 even if
        // the system has a group that is called the same. The computer's name as domain passes
        // over the table's entries and reaches the databases.
        if (has_domain && _wcsicmp(domain.c_str(), known.domain) != 0) continue;
        if (_wcsicmp(name.c_str(), known.name) == 0) {
            return Named{known.sid, known.domain, known.use};
        }
    }
    const std::wstring computer = ThisComputer();
    // Once the table has failed, the only domain left that can match is this computer's name.
    if (has_domain && _wcsicmp(domain.c_str(), computer.c_str()) != 0) return std::nullopt;
    const std::optional<std::string> narrow = Narrow(name);
    if (!narrow) return std::nullopt;
    // Users are tried before groups, so where a user and a group share a name, the user's SID is
    // returned.
    if (const std::optional<uid_t> uid = UserId(*narrow)) {
        return Named{L"S-1-22-1-" + std::to_wstring(*uid), computer, SidTypeUser};
    }
    if (const std::optional<gid_t> gid = GroupId(*narrow)) {
        return Named{L"S-1-22-2-" + std::to_wstring(*gid), computer, SidTypeGroup};
    }
    return std::nullopt;
}

// True for a null or empty name and for this computer's name, with or without "\\\\".
bool IsThisComputer(LPCWSTR system) {
    if (system == nullptr) return true;
    // The second character is read only if the first is a backslash, so a one-character or empty
    // name is not read past its end.
    if (system[0] == L'\\' && system[1] == L'\\') system += 2;
    return *system == L'\0' || _wcsicmp(system, ThisComputer().c_str()) == 0;
}

// The inverse of ReadSid. S-1-5-32-544 takes 8 + 2 * 4 = 16 bytes, beginning 1, 2, 0, 0, 0, 0, 0,
// 5.
std::vector<BYTE> SidBytes(const SidValue& value) {
    std::vector<BYTE> bytes(kSidHeaderSize + value.subs.size() * sizeof(DWORD));
    bytes[0] = SID_REVISION;
    bytes[1] = static_cast<BYTE>(value.subs.size());
    // High byte first: byte 0 is the authority shifted right by 40, byte 5 the authority
    // unshifted.
    for (int i = 0; i < 6; ++i) bytes[2 + i] = static_cast<BYTE>(value.authority >> (8 * (5 - i)));
    if (!value.subs.empty()) {
        std::memcpy(bytes.data() + kSidHeaderSize, value.subs.data(),
                    value.subs.size() * sizeof(DWORD));
    }
    return bytes;
}

}  // namespace

namespace platform::detail {

std::optional<std::vector<BYTE>> SidFromText(const wchar_t* text) {
    const std::optional<SidValue> value = ParseSid(text);
    if (!value) return std::nullopt;
    return SidBytes(*value);
}

// Does no check of its own, so the caller must have validated the SID.
std::wstring SidToText(const void* sid) { return SidText(ReadSid(static_cast<const SID*>(sid))); }

// The result points into the static table: it stays valid for the life of the program and must not
// be freed.
const wchar_t* SidAlias(const void* sid) {
    const std::wstring text = SidToText(sid);
    for (const Alias& alias : kAliases) {
        if (text == alias.sid) return alias.name;
    }
    return nullptr;
}

}  // namespace platform::detail

// Looks at the first two bytes only. It cannot tell whether the memory behind them really holds
// the number of sub-authorities they state.
BOOL IsValidSid(PSID pSid) noexcept {
    if (pSid == nullptr) return FALSE;
    const auto* sid = static_cast<const SID*>(pSid);
    return sid->Revision == SID_REVISION && sid->SubAuthorityCount <= SID_MAX_SUB_AUTHORITIES;
}

// Returns 0 for an invalid SID and leaves the last error alone. Otherwise the length follows from
// the count: one sub-authority gives 12 bytes.
DWORD GetLengthSid(PSID pSid) noexcept {
    if (!IsValidSid(pSid)) return 0;
    return static_cast<DWORD>(kSidHeaderSize +
                              static_cast<const SID*>(pSid)->SubAuthorityCount * sizeof(DWORD));
}

// The caller owns the result and releases it with LocalFree. The output is set to null before
// parsing, so it does not keep an old pointer when the text is refused.
BOOL ConvertStringSidToSidW(LPCWSTR StringSid, PSID* Sid) noexcept {
    if (StringSid == nullptr || Sid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *Sid = nullptr;
    const std::optional<SidValue> value = ParseSid(StringSid);
    if (!value) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    const std::vector<BYTE> sid = SidBytes(*value);
    auto* bytes = static_cast<BYTE*>(LocalAlloc(LPTR, sid.size()));
    if (bytes == nullptr) return FALSE;
    std::memcpy(bytes, sid.data(), sid.size());
    *Sid = bytes;
    return TRUE;
}

// The text is a LocalAlloc block that the caller releases with LocalFree. The output is null
// unless the call succeeds.
BOOL ConvertSidToStringSidW(PSID Sid, LPWSTR* StringSid) noexcept {
    if (Sid == nullptr || StringSid == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *StringSid = nullptr;
    if (!IsValidSid(Sid)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    const std::wstring text = SidText(ReadSid(static_cast<const SID*>(Sid)));
    auto* out = static_cast<wchar_t*>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(wchar_t)));
    if (out == nullptr) return FALSE;
    std::wmemcpy(out, text.c_str(), text.size() + 1);
    *StringSid = out;
    return TRUE;
}

// Usually called twice: first with no buffers to learn the sizes, then with buffers of those
// sizes. For S-1-5-32-544 the first call fails with ERROR_INSUFFICIENT_BUFFER and sets 15 and 8,
// and the second copies "Administrators" and "BUILTIN" and sets 14 and 7.
BOOL LookupAccountSidW(LPCWSTR lpSystemName, PSID Sid, LPWSTR Name, LPDWORD cchName,
                       LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                       SID_NAME_USE* peUse) noexcept {
    if (Sid == nullptr || cchName == nullptr || cchReferencedDomainName == nullptr ||
        peUse == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    if (!IsValidSid(Sid)) {
        SetLastError(ERROR_INVALID_SID);
        return FALSE;
    }
    try {
        std::optional<Account> account;
        if (IsThisComputer(lpSystemName)) {
            account = FindAccount(ReadSid(static_cast<const SID*>(Sid)));
        } else {
            Account remote{};
            const DWORD error = platform::remoting::detail::RemoteLookupSid(
                lpSystemName, SidText(ReadSid(static_cast<const SID*>(Sid))), &remote.name,
                &remote.domain, &remote.use);
            // An unmapped SID is not returned here; it leaves account empty and takes the same
            // exit as a failed local lookup. Other errors are passed on as they are.
            if (error != ERROR_SUCCESS && error != ERROR_NONE_MAPPED) {
                SetLastError(error);
                return FALSE;
            }
            if (error == ERROR_SUCCESS) account = std::move(remote);
        }
        if (!account) {
            SetLastError(ERROR_NONE_MAPPED);
            return FALSE;
        }
        // The sizes include the terminator, which wmemcpy copies along with the text.
        const auto name_size = static_cast<DWORD>(account->name.size() + 1);
        const auto domain_size = static_cast<DWORD>(account->domain.size() + 1);
        // If either buffer is missing or short, both sizes are set and neither buffer is touched,
        // so one failed call tells the caller everything it needs.
        if (Name == nullptr || ReferencedDomainName == nullptr || *cchName < name_size ||
            *cchReferencedDomainName < domain_size) {
            *cchName = name_size;
            *cchReferencedDomainName = domain_size;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::wmemcpy(Name, account->name.c_str(), name_size);
        std::wmemcpy(ReferencedDomainName, account->domain.c_str(), domain_size);
        *cchName = name_size - 1;
        *cchReferencedDomainName = domain_size - 1;
        *peUse = account->use;
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}

// The sizes work as in LookupAccountSidW for the domain: with the terminator when the buffer is
// short, without it on success. The SID's size is in bytes and is the same in both cases, for
// example 16 for "Administrators".
BOOL LookupAccountNameW(LPCWSTR lpSystemName, LPCWSTR lpAccountName, PSID Sid, LPDWORD cbSid,
                        LPWSTR ReferencedDomainName, LPDWORD cchReferencedDomainName,
                        SID_NAME_USE* peUse) noexcept {
    if (lpAccountName == nullptr || cbSid == nullptr || cchReferencedDomainName == nullptr ||
        peUse == nullptr) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    try {
        std::optional<Named> account;
        if (IsThisComputer(lpSystemName)) {
            account = FindAccountByName(lpAccountName);
        } else {
            Named remote{};
            const DWORD error = platform::remoting::detail::RemoteLookupName(
                lpSystemName, lpAccountName, &remote.sid, &remote.domain, &remote.use);
            if (error != ERROR_SUCCESS && error != ERROR_NONE_MAPPED) {
                SetLastError(error);
                return FALSE;
            }
            // SID text from another computer counts as unmapped unless it parses. The dereference
            // of ParseSid below depends on this test; local SIDs come from the table or are built
            // in valid form.
            if (error == ERROR_SUCCESS && ParseSid(remote.sid.c_str())) account = std::move(remote);
        }
        if (!account) {
            SetLastError(ERROR_NONE_MAPPED);
            return FALSE;
        }
        const std::vector<BYTE> sid = SidBytes(*ParseSid(account->sid.c_str()));
        const auto sid_size = static_cast<DWORD>(sid.size());
        const auto domain_size = static_cast<DWORD>(account->domain.size() + 1);
        if (Sid == nullptr || ReferencedDomainName == nullptr || *cbSid < sid_size ||
            *cchReferencedDomainName < domain_size) {
            *cbSid = sid_size;
            *cchReferencedDomainName = domain_size;
            SetLastError(ERROR_INSUFFICIENT_BUFFER);
            return FALSE;
        }
        std::memcpy(Sid, sid.data(), sid.size());
        std::wmemcpy(ReferencedDomainName, account->domain.c_str(), domain_size);
        *cbSid = sid_size;
        *cchReferencedDomainName = domain_size - 1;
        *peUse = account->use;
        // Success clears the last error, so the ERROR_INSUFFICIENT_BUFFER of a sizing call does
        // not linger after the second call.
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const std::bad_alloc&) {
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return FALSE;
    }
}
