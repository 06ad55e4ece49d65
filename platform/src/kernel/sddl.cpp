// Descriptors as text: a reader that turns the text into a descriptor value (every token
// checked, nothing read past the text's end) and a writer of the value's parts.
#include "kernel/sddl.h"

#include "kernel/codepage.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/security_model.h"
#include "kernel/sid_text.h"
#include "kernel/winerror.h"

#include <cstring>
#include <cwchar>
#include <new>
#include <optional>
#include <string>
#include <vector>

namespace {

using platform::detail::AceValue;
using platform::detail::AclValue;
using platform::detail::DescriptorValue;

// Both directions share these tables. The reader searches by name and takes the value, the writer
// compares values and takes the name, so a code added to a table is at once readable and writable.
struct Code {
    const wchar_t* name;
    DWORD value;
};

// A type field is matched as a whole, so one-letter and two-letter names can stand side by side,
// unlike the flag and rights fields, which are cut into pairs.
constexpr Code kAceTypes[] = {
    {L"A", ACCESS_ALLOWED_ACE_TYPE},
    {L"D", ACCESS_DENIED_ACE_TYPE},
    {L"AU", SYSTEM_AUDIT_ACE_TYPE},
    {L"AL", SYSTEM_ALARM_ACE_TYPE},
};

// Each entry is a single bit, and the table order is the order of writing: flags 0x3 come out as
// "OICI". "FA" also names a whole mask below; the two never clash because each field is looked up
// in its own tables.
constexpr Code kAceFlags[] = {
    {L"OI", OBJECT_INHERIT_ACE},
    {L"CI", CONTAINER_INHERIT_ACE},
    {L"NP", NO_PROPAGATE_INHERIT_ACE},
    {L"IO", INHERIT_ONLY_ACE},
    {L"ID", INHERITED_ACE},
    {L"SA", SUCCESSFUL_ACCESS_ACE_FLAG},
    {L"FA", FAILED_ACCESS_ACE_FLAG},
};

// Whole masks, written when the mask is exactly one of them.
constexpr Code kRightSets[] = {
    {L"FA", 0x1F01FF}, {L"FR", 0x120089}, {L"FW", 0x120116}, {L"FX", 0x1200A0},
    {L"KA", 0xF003F},  {L"KR", 0x20019},  {L"KW", 0x20006},  {L"KX", 0x20019},
};

// Single rights, in the order they are written.
constexpr Code kRights[] = {
    {L"GA", GENERIC_ALL},  {L"GR", GENERIC_READ}, {L"GW", GENERIC_WRITE}, {L"GX", GENERIC_EXECUTE},
    {L"RC", READ_CONTROL}, {L"SD", DELETE},       {L"WD", WRITE_DAC},     {L"WO", WRITE_OWNER},
    {L"CC", 0x1},          {L"DC", 0x2},          {L"LC", 0x4},           {L"SW", 0x8},
    {L"RP", 0x10},         {L"WP", 0x20},         {L"DT", 0x40},          {L"LO", 0x80},
    {L"CR", 0x100},
};

// A failure of the reader, as the error code the caller gets.
struct Bad {
    // Passed to Fail by the catch blocks of the wide entry points, which makes it the thread's
    // last error.
    DWORD code;
};

// Walks the text once, front to back, deciding from the next one or two characters. Errors leave
// as a thrown Bad from any depth, so the methods need no error returns. An object is good for one
// Read, which uses up the position.
class Reader {
public:
    // Keeps the pointer without copying, so the text must stay alive and zero-terminated until
    // Read is done.
    explicit Reader(const wchar_t* text) : at_(text) {}

    // Takes the parts "O:", "G:", "D:" and "S:" in any order, each at most once. Empty text is
    // accepted and gives a value with no parts. The optional that comes back always holds a value,
    // because failures are thrown; the caller relies on that and dereferences it untested.
    std::optional<DescriptorValue> Read() {
        DescriptorValue value;
        // One slot for each letter of tags, at the same index.
        bool seen[4] = {};
        for (SkipBlanks(); *at_ != L'\0'; SkipBlanks()) {
            const wchar_t tag = *at_;
            const wchar_t* tags = L"OGDS";
            // wcschr would also find the terminator, but the loop condition has ruled out a zero
            // tag, so the index stays within 0 to 3.
            const wchar_t* which = std::wcschr(tags, tag);
            // Looking one character ahead is allowed because the current one is not the
            // terminator.
            if (which == nullptr || at_[1] != L':') throw Bad{ERROR_INVALID_PARAMETER};
            const auto index = static_cast<std::size_t>(which - tags);
            // A repeated part is an error; it does not replace the first one.
            if (seen[index]) throw Bad{ERROR_INVALID_PARAMETER};
            seen[index] = true;
            at_ += 2;
            SkipBlanks();
            switch (tag) {
                case L'O':
                    value.owner = ReadSid();
                    break;
                case L'G':
                    value.group = ReadSid();
                    break;
                case L'D':
                    ReadAcl(value, true);
                    break;
                // Only 'S' is left here, since wcschr has already refused other letters.
                default:
                    ReadAcl(value, false);
                    break;
            }
        }
        return value;
    }

private:
    // The terminator is not a blank, so the loop stops there at the latest.
    void SkipBlanks() {
        while (*at_ == L' ' || *at_ == L'\t' || *at_ == L'\r' || *at_ == L'\n') ++at_;
    }

    // Moves on only after a full match, so ReadAcl can try one word after another from the same
    // place. wcsncmp stops at the terminator, which lets the rest of the text be shorter than the
    // word.
    bool Take(const wchar_t* word) {
        const std::size_t length = std::wcslen(word);
        if (std::wcsncmp(at_, word, length) != 0) return false;
        at_ += length;
        return true;
    }

    // An "S-1-..." SID (components of digits or 0x and hexadecimal digits) or a two-letter
    // alias.
    std::vector<BYTE> ReadSid() {
        // The scan only finds where the SID ends and collects its characters. Whether they form a
        // SID is left to SidFromText.
        std::wstring text;
        if ((at_[0] == L'S' || at_[0] == L's') && at_[1] == L'-') {
            text.assign(at_, 2);
            at_ += 2;
            // One component per pass. A component without digits, as in "S-1-", gets through the
            // scan and reaches SidFromText as it stands.
            for (;;) {
                if (at_[0] == L'0' && (at_[1] == L'x' || at_[1] == L'X')) {
                    text.append(at_, 2);
                    at_ += 2;
                    while ((*at_ >= L'0' && *at_ <= L'9') || (*at_ >= L'a' && *at_ <= L'f') ||
                           (*at_ >= L'A' && *at_ <= L'F')) {
                        text.push_back(*at_++);
                    }
                } else {
                    while (*at_ >= L'0' && *at_ <= L'9') text.push_back(*at_++);
                }
                // Without another '-' the SID is over and what follows stays unread for the
                // caller: in "S-1-5-32-544G:" the scan stops at 'G'.
                if (*at_ != L'-') break;
                text.push_back(*at_++);
            }
        } else if (at_[0] >= L'A' && at_[0] <= L'Z' && at_[1] >= L'A' && at_[1] <= L'Z') {
            // Exactly two letters are taken, which is what splits "O:BAG:SY" into the alias "BA"
            // and the next tag "G:".
            text.assign(at_, 2);
            at_ += 2;
        } else {
            throw Bad{ERROR_INVALID_SID};
        }
        std::optional<std::vector<BYTE>> sid = platform::detail::SidFromText(text.c_str());
        // Malformed SIDs and pairs of letters that are no known alias both end here.
        if (!sid) throw Bad{ERROR_INVALID_SID};
        return std::move(*sid);
    }

    // Up to the next ';' (or ')' when last): the token without blanks around it.
    std::wstring Field(wchar_t end) {
        SkipBlanks();
        std::wstring field;
        while (*at_ != L'\0' && *at_ != L';' && *at_ != L')') field.push_back(*at_++);
        while (!field.empty() && field.back() == L' ') field.pop_back();
        // The field must stop at the separator the caller expects. A ')' that comes too early, or
        // the end of the text, is refused when ';' is due.
        if (*at_ != end) throw Bad{end == L')' ? ERROR_INVALID_ACL : ERROR_INVALID_PARAMETER};
        // Steps over the separator, so the next call begins with the next field.
        ++at_;
        return field;
    }

    // The result is optional because zero is a real value: "A" stands for ACCESS_ALLOWED_ACE_TYPE,
    // which is 0. The comparison is exact and case-sensitive.
    static std::optional<DWORD> CodeOf(const Code* codes, std::size_t count,
                                       const std::wstring& name) {
        for (std::size_t i = 0; i < count; ++i) {
            if (name == codes[i].name) return codes[i].value;
        }
        return std::nullopt;
    }

    // Two-letter codes of the tables one after another.
    static DWORD Codes(const std::wstring& field, const Code* codes, std::size_t count,
                       const Code* more = nullptr, std::size_t more_count = 0) {
        // An odd length cannot be cut into pairs. An empty field passes and gives 0.
        if (field.size() % 2 != 0) throw Bad{ERROR_INVALID_ACL};
        DWORD value = 0;
        // "OICI" is read as "OI" and "CI", giving 0x1 | 0x2 = 0x3. Since values are joined with
        // OR, the order does not matter and a repeated code changes nothing.
        for (std::size_t i = 0; i < field.size(); i += 2) {
            const std::wstring name = field.substr(i, 2);
            std::optional<DWORD> code = CodeOf(codes, count, name);
            // The second table is asked only when the first has no such name. For rights this lets
            // whole masks be mixed with single bits or each other: "FRFW" gives 0x120089 |
            // 0x120116 = 0x12019F.
            if (!code && more != nullptr) code = CodeOf(more, more_count, name);
            if (!code) throw Bad{ERROR_INVALID_ACL};
            value |= *code;
        }
        return value;
    }

    // The first character decides between number and codes, which works because no code begins
    // with a digit. An empty field is a mask of 0.
    static DWORD Rights(const std::wstring& field) {
        if (field.empty()) return 0;
        if (field[0] < L'0' || field[0] > L'9')
            return Codes(field, kRights, std::size(kRights), kRightSets, std::size(kRightSets));
        // A bare "0x" does not count as hexadecimal, so it goes through the decimal path and fails
        // at the 'x'. A leading zero alone does not mean octal: "010" is ten.
        const bool hex =
            field.size() > 2 && field[0] == L'0' && (field[1] == L'x' || field[1] == L'X');
        // Wider than the mask so that the range check can come after each digit: a value within 32
        // bits, times 16 plus 15, still fits here and the overflow is seen.
        std::uint64_t value = 0;
        for (std::size_t i = hex ? 2 : 0; i < field.size(); ++i) {
            const wchar_t c = field[i];
            int digit = -1;
            if (c >= L'0' && c <= L'9') digit = c - L'0';
            if (hex && c >= L'a' && c <= L'f') digit = c - L'a' + 10;
            if (hex && c >= L'A' && c <= L'F') digit = c - L'A' + 10;
            // Still -1 when the character is no digit of the chosen base, such as 'a' in a decimal
            // number.
            if (digit < 0) throw Bad{ERROR_INVALID_ACL};
            value = value * (hex ? 16 : 10) + static_cast<std::uint64_t>(digit);
            if (value > 0xFFFFFFFFull) throw Bad{ERROR_INVALID_ACL};
        }
        return static_cast<DWORD>(value);
    }

    // Starts just after the '(' that ReadAcl consumed and takes type, flags, rights, two GUID
    // fields and the SID, including the closing ')'. The Field calls must stay in this order, as
    // each one moves the shared position.
    AceValue ReadAce(bool dacl) {
        AceValue ace;
        const std::optional<DWORD> type = CodeOf(kAceTypes, std::size(kAceTypes), Field(L';'));
        // Allow and deny entries belong to the DACL, audit and alarm entries to the SACL.
        if (!type || (dacl != (*type <= ACCESS_DENIED_ACE_TYPE))) throw Bad{ERROR_INVALID_ACL};
        ace.type = static_cast<BYTE>(*type);
        ace.flags = static_cast<BYTE>(Codes(Field(L';'), kAceFlags, std::size(kAceFlags)));
        ace.mask = Rights(Field(L';'));
        // Object entries are not supported: both GUIDs must be empty.
        if (!Field(L';').empty() || !Field(L';').empty()) throw Bad{ERROR_INVALID_ACL};
        SkipBlanks();
        // Read straight from the text, not through Field, because ReadSid finds the end of the SID
        // itself.
        ace.sid = ReadSid();
        SkipBlanks();
        // A ';' here means that the entry has more fields than it may have; anything else is a
        // leftover of the SID text, hence the two error codes.
        if (*at_ != L')') throw Bad{*at_ == L';' ? ERROR_INVALID_ACL : ERROR_INVALID_SID};
        ++at_;
        return ace;
    }

    void ReadAcl(DescriptorValue& value, bool dacl) {
        const WORD present = dacl ? SE_DACL_PRESENT : SE_SACL_PRESENT;
        const WORD protect = dacl ? SE_DACL_PROTECTED : SE_SACL_PROTECTED;
        const WORD inherited = dacl ? SE_DACL_AUTO_INHERITED : SE_SACL_AUTO_INHERITED;
        const WORD required = dacl ? SE_DACL_AUTO_INHERIT_REQ : SE_SACL_AUTO_INHERIT_REQ;
        // Set even when no entry follows. It is how the writers tell a list that is there but null
        // from one that is absent.
        value.control |= present;
        bool null_list = false;
        // The words may come in any order and may repeat, but with no blanks between them: the
        // first position where no word matches ends the loop.
        for (;;) {
            if (Take(L"NO_ACCESS_CONTROL")) {
                null_list = true;
            } else if (Take(L"AI")) {
                value.control |= inherited;
            } else if (Take(L"AR")) {
                value.control |= required;
            } else if (Take(L"P")) {
                value.control |= protect;
            } else {
                break;
            }
        }
        AclValue acl;
        // Anything other than '(' ends the list and is left for Read, which expects a tag or the
        // end of the text there.
        for (SkipBlanks(); *at_ == L'('; SkipBlanks()) {
            ++at_;
            acl.aces.push_back(ReadAce(dacl));
        }
        // A null list has no place to keep entries, so the two cannot be combined.
        if (null_list && !acl.aces.empty()) throw Bad{ERROR_INVALID_ACL};
        // The size the binary list will have, where 8 is the entry header plus the mask.
        std::size_t size = sizeof(ACL);
        for (const AceValue& ace : acl.aces) size += 8 + ace.sid.size();
        // AclSize is a 16-bit field and 0xFFFC is the largest multiple of four it holds. WriteAcl
        // narrows the size without a check, so the limit has to be kept here.
        if (size > 0xFFFC) throw Bad{ERROR_INVALID_ACL};
        // "D:" alone stores an empty list, which grants nobody access, while "D:NO_ACCESS_CONTROL"
        // leaves the optional empty with the present bit set, which is a null list and grants
        // everybody access.
        if (!null_list) (dacl ? value.dacl : value.sacl) = std::move(acl);
    }

    // The next unread character. It moves only over characters already seen to be non-zero, so it
    // never passes the terminator.
    const wchar_t* at_;
};

// An alias is preferred, so a SID that was read in its "S-1-..." form may be written back as two
// letters.
std::wstring WriteSid(const std::vector<BYTE>& sid) {
    if (const wchar_t* alias = platform::detail::SidAlias(sid.data())) return alias;
    return platform::detail::SidToText(sid.data());
}

// Bits that have no entry are dropped without notice, so both callers check for them first. The
// table must hold single bits, because one shared bit is enough for a name to be written.
std::wstring WriteCodes(DWORD value, const Code* codes, std::size_t count) {
    std::wstring text;
    for (std::size_t i = 0; i < count; ++i) {
        if ((value & codes[i].value) != 0) text += codes[i].name;
    }
    return text;
}

std::wstring WriteRights(ACCESS_MASK mask) {
    // The first equal value wins: 0x20019 stands in the table as both "KR" and "KX" and is written
    // as "KR".
    for (const Code& set : kRightSets) {
        if (mask == set.value) return set.name;
    }
    DWORD covered = 0;
    for (const Code& right : kRights) covered |= right.value;
    // Codes are used only if they cover the whole mask: 0x3 becomes "CCDC", but 0x100000 has no
    // code and becomes "0x100000". Zero would give an empty text here, so it goes on to be written
    // as "0x0".
    if (mask != 0 && (mask & ~covered) == 0) return WriteCodes(mask, kRights, std::size(kRights));
    // Needs at most 11 places: "0x", eight digits and the terminator.
    wchar_t hex[16];
    std::swprintf(hex, 16, L"0x%x", mask);
    return hex;
}

// Called only when the present bit is set. The control words are written without blanks between
// them, as the reader requires.
std::wstring WriteAcl(const DescriptorValue& value, bool dacl) {
    const WORD control = value.control;
    std::wstring text = dacl ? L"D:" : L"S:";
    if ((control & (dacl ? SE_DACL_PROTECTED : SE_SACL_PROTECTED)) != 0) text += L"P";
    if ((control & (dacl ? SE_DACL_AUTO_INHERITED : SE_SACL_AUTO_INHERITED)) != 0) text += L"AI";
    if ((control & (dacl ? SE_DACL_AUTO_INHERIT_REQ : SE_SACL_AUTO_INHERIT_REQ)) != 0) {
        text += L"AR";
    }
    const std::optional<AclValue>& acl = dacl ? value.dacl : value.sacl;
    // Present but without a value is the null list, which must not be written like an empty one.
    if (!acl) {
        text += L"NO_ACCESS_CONTROL";
        return text;
    }
    for (const AceValue& ace : acl->aces) {
        // Flags without a code cannot be written.
        DWORD known = 0;
        for (const Code& flag : kAceFlags) known |= flag.value;
        if ((ace.flags & ~known) != 0) throw Bad{ERROR_INVALID_ACL};
        text += L"(";
        // A name is always found, because ReadDescriptor lets through only the four types of this
        // table.
        for (const Code& type : kAceTypes) {
            if (type.value == ace.type) text += type.name;
        }
        text += L";" + WriteCodes(ace.flags, kAceFlags, std::size(kAceFlags));
        // The three semicolons enclose the two empty GUID fields, as in "(A;OICI;FA;;;SY)".
        text += L";" + WriteRights(ace.mask) + L";;;" + WriteSid(ace.sid) + L")";
    }
    return text;
}

// Writes a part only if it is both asked for and there. One that is asked for but missing is no
// error, so the result can be an empty text.
std::wstring Write(const DescriptorValue& value, SECURITY_INFORMATION information) {
    std::wstring text;
    if ((information & OWNER_SECURITY_INFORMATION) != 0 && value.owner) {
        text += L"O:" + WriteSid(*value.owner);
    }
    if ((information & GROUP_SECURITY_INFORMATION) != 0 && value.group) {
        text += L"G:" + WriteSid(*value.group);
    }
    // Tests the control bit and not the optional, so that a null list is still written.
    if ((information & DACL_SECURITY_INFORMATION) != 0 && (value.control & SE_DACL_PRESENT) != 0) {
        text += WriteAcl(value, true);
    }
    if ((information & SACL_SECURITY_INFORMATION) != 0 && (value.control & SE_SACL_PRESENT) != 0) {
        text += WriteAcl(value, false);
    }
    return text;
}

BOOL Fail(DWORD code) {
    SetLastError(code);
    return FALSE;
}

}  // namespace

// Parses into a value, lays it out as a self-relative block and hands over a LocalAlloc copy,
// which the caller releases with LocalFree. The function is noexcept, so the errors thrown on the
// way have to be caught here.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorW(LPCWSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize) noexcept {
    // Cleared before any check, so that a failed call leaves null and not an old pointer.
    if (SecurityDescriptor != nullptr) *SecurityDescriptor = nullptr;
    if (StringSecurityDescriptor == nullptr || SecurityDescriptor == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (StringSDRevision != SDDL_REVISION_1) return Fail(ERROR_UNKNOWN_REVISION);
    try {
        const std::optional<DescriptorValue> value = Reader(StringSecurityDescriptor).Read();
        const std::vector<BYTE> bytes = platform::detail::WriteSelfRelative(*value);
        void* block = LocalAlloc(LPTR, bytes.size());
        // Does not go through Fail, so the last error stays as LocalAlloc left it.
        if (block == nullptr) return FALSE;
        std::memcpy(block, bytes.data(), bytes.size());
        *SecurityDescriptor = block;
        if (SecurityDescriptorSize != nullptr) {
            *SecurityDescriptorSize = static_cast<ULONG>(bytes.size());
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const Bad& bad) {
        return Fail(bad.code);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Only the input needs converting, as the result is binary. Revision and output pointer are
// checked by the wide function.
BOOL ConvertStringSecurityDescriptorToSecurityDescriptorA(LPCSTR StringSecurityDescriptor,
                                                          DWORD StringSDRevision,
                                                          PSECURITY_DESCRIPTOR* SecurityDescriptor,
                                                          PULONG SecurityDescriptorSize) noexcept {
    if (SecurityDescriptor != nullptr) *SecurityDescriptor = nullptr;
    if (StringSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    try {
        // The length -1 makes the size include the terminator, so the widened buffer ends with
        // one.
        const int size = MultiByteToWideChar(CP_ACP, 0, StringSecurityDescriptor, -1, nullptr, 0);
        if (size <= 0) return FALSE;
        std::wstring wide(static_cast<std::size_t>(size), L'\0');
        MultiByteToWideChar(CP_ACP, 0, StringSecurityDescriptor, -1, wide.data(), size);
        return ConvertStringSecurityDescriptorToSecurityDescriptorW(
            wide.c_str(), StringSDRevision, SecurityDescriptor, SecurityDescriptorSize);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Reads either binary form into a value and writes the requested parts of it. The text is a
// LocalAlloc block that the caller frees, and the reported length counts characters including the
// terminator.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorW(
    PSECURITY_DESCRIPTOR SecurityDescriptor, DWORD RequestedStringSDRevision,
    SECURITY_INFORMATION SecurityInformation, LPWSTR* StringSecurityDescriptor,
    PULONG StringSecurityDescriptorLen) noexcept {
    if (StringSecurityDescriptor != nullptr) *StringSecurityDescriptor = nullptr;
    if (SecurityDescriptor == nullptr || StringSecurityDescriptor == nullptr) {
        return Fail(ERROR_INVALID_PARAMETER);
    }
    if (RequestedStringSDRevision != SDDL_REVISION_1) return Fail(ERROR_UNKNOWN_REVISION);
    try {
        const std::optional<DescriptorValue> value =
            platform::detail::ReadDescriptor(SecurityDescriptor);
        if (!value) return Fail(ERROR_INVALID_SECURITY_DESCR);
        const std::wstring text = Write(*value, SecurityInformation);
        auto* out = static_cast<wchar_t*>(LocalAlloc(LPTR, (text.size() + 1) * sizeof(wchar_t)));
        if (out == nullptr) return FALSE;
        std::wmemcpy(out, text.c_str(), text.size() + 1);
        *StringSecurityDescriptor = out;
        if (StringSecurityDescriptorLen != nullptr) {
            *StringSecurityDescriptorLen = static_cast<ULONG>(text.size() + 1);
        }
        SetLastError(ERROR_SUCCESS);
        return TRUE;
    } catch (const Bad& bad) {
        // Comes from WriteAcl, when an entry has flags that no code can express.
        return Fail(bad.code);
    } catch (const std::bad_alloc&) {
        return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
}

// Lets the wide function do the work and narrows its text into a second block. The wide block
// belongs to this function and is freed on both ways out.
BOOL ConvertSecurityDescriptorToStringSecurityDescriptorA(
    PSECURITY_DESCRIPTOR SecurityDescriptor, DWORD RequestedStringSDRevision,
    SECURITY_INFORMATION SecurityInformation, LPSTR* StringSecurityDescriptor,
    PULONG StringSecurityDescriptorLen) noexcept {
    if (StringSecurityDescriptor != nullptr) *StringSecurityDescriptor = nullptr;
    if (StringSecurityDescriptor == nullptr) return Fail(ERROR_INVALID_PARAMETER);
    LPWSTR wide = nullptr;
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(
            SecurityDescriptor, RequestedStringSDRevision, SecurityInformation, &wide, nullptr)) {
        return FALSE;
    }
    // The text is ASCII: SIDs, codes and numbers.
    const std::size_t length = std::wcslen(wide);
    // LPTR zeroes the block. The copy loop writes only the characters, so the last byte stays as
    // the terminator.
    auto* out = static_cast<char*>(LocalAlloc(LPTR, length + 1));
    if (out == nullptr) {
        LocalFree(wide);
        return FALSE;
    }
    for (std::size_t i = 0; i < length; ++i) out[i] = static_cast<char>(wide[i]);
    LocalFree(wide);
    *StringSecurityDescriptor = out;
    if (StringSecurityDescriptorLen != nullptr) {
        *StringSecurityDescriptorLen = static_cast<ULONG>(length + 1);
    }
    return TRUE;
}
