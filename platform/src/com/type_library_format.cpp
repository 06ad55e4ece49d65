// Reading the binary form of type libraries: every count is checked against the bytes left and
// every index and code against what the library holds.
#include "com/type_library_format.h"

#include "com/type_info.h"

#include <cstring>
#include <set>
#include <utility>

namespace platform {

namespace {

// A cursor over the bytes; each read fails once past the end, and the first failure is kept.
class Cursor {
public:
    Cursor(const std::uint8_t* bytes, std::size_t size) : at_(bytes), left_(size) {}

    // Take moves at_ past the bytes first, so the copy starts count bytes back from the new
    // position. On failure out is left untouched.
    bool Bytes(std::uint8_t* out, std::size_t count) {
        if (!Take(count)) return false;
        std::memcpy(out, at_ - count, count);
        return true;
    }
    bool Byte(std::uint8_t& out) { return Bytes(&out, 1); }
    bool Word(std::uint16_t& out) {
        std::uint8_t b[2];
        if (!Bytes(b, 2)) return false;
        out = static_cast<std::uint16_t>(b[0] | (b[1] << 8));
        return true;
    }
    bool Dword(std::uint32_t& out) {
        std::uint8_t b[4];
        if (!Bytes(b, 4)) return false;
        // The low byte comes first, so 78 56 34 12 reads as 0x12345678. Widening each byte to 32
        // unsigned bits before the shift keeps the top one from landing in the sign bit of an int.
        out = std::uint32_t{b[0]} | (std::uint32_t{b[1]} << 8) | (std::uint32_t{b[2]} << 16) |
              (std::uint32_t{b[3]} << 24);
        return true;
    }
    bool Text(std::u16string& out) {
        std::uint16_t length = 0;
        // The length counts 16-bit units and is tested before the string is allocated: with 5
        // bytes left, a length of 2 passes and 3 fails.
        if (!Word(length) || left_ / 2 < length) return Fail();
        std::u16string text(length, u'\0');
        for (char16_t& unit : text) {
            std::uint16_t value = 0;
            // The result needs no check, because the length test above already covers these bytes.
            Word(value);
            unit = static_cast<char16_t>(value);
        }
        out = std::move(text);
        return true;
    }
    // Whether count items of at least item_size bytes each can still follow.
    bool Fits(std::size_t count, std::size_t item_size) const { return count <= left_ / item_size; }
    std::size_t left() const { return left_; }
    std::size_t offset(const std::uint8_t* start) const {
        return static_cast<std::size_t>(at_ - start);
    }

private:
    bool Take(std::size_t count) {
        if (count > left_) return Fail();
        at_ += count;
        left_ -= count;
        return true;
    }
    // With left_ at zero, every later read of one or more bytes fails too, so callers can chain
    // reads with || and report the failure once.
    bool Fail() {
        left_ = 0;
        return false;
    }

    const std::uint8_t* at_;
    std::size_t left_;
};

// An empty text still takes its 2-byte length, which gives 2 + 2 + 2 here, 4 + 1 + 2 + 2 + 1 for a
// member and 1 + 16 + 2 + 2 + 2 + 2 + 2 for a type. Keep these in step with the readers below: a
// minimum set too high would refuse valid libraries.
constexpr std::size_t kMinParamSize = 6;    // empty name, type, flags
constexpr std::size_t kMinMemberSize = 10;  // id, kind, two empty texts, count
constexpr std::size_t kMinTypeSize = 27;    // kind, GUID, two empty texts, flags, two counts
constexpr std::size_t kImplSize = 4;

constexpr std::uint16_t kKnownParamFlags =
    PARAMFLAG_FIN | PARAMFLAG_FOUT | PARAMFLAG_FRETVAL | PARAMFLAG_FOPT;

// Needs the complete parameter list, since the retval and put rules depend on which parameter is
// last. It stops at the first broken rule and describes it in error.
bool CheckParams(const TypeLibraryMember& member, std::string& error) {
    for (std::size_t i = 0; i < member.params.size(); ++i) {
        const TypeLibraryParam& param = member.params[i];
        const std::string where =
            "parameter " + std::to_string(i) + " of member " + std::to_string(member.id);
        if (!IsTypeLibraryParamType(param.vt)) {
            error = where + " has the unknown type " + std::to_string(param.vt);
            return false;
        }
        // Besides unknown bits, this refuses a parameter marked neither in nor out; one marked
        // both passes.
        if ((param.flags & ~kKnownParamFlags) != 0 ||
            (param.flags & (PARAMFLAG_FIN | PARAMFLAG_FOUT)) == 0) {
            error = where + " has the flags " + std::to_string(param.flags);
            return false;
        }
        const bool retval = (param.flags & PARAMFLAG_FRETVAL) != 0;
        // The flags must equal out plus retval exactly (2 + 8 = 10), so adding the in or optional
        // bit is refused as well.
        if (retval && (i + 1 != member.params.size() ||
                       param.flags != (PARAMFLAG_FOUT | PARAMFLAG_FRETVAL))) {
            error = where + ": a retval parameter is the last one and out only";
            return false;
        }
        if ((param.flags & PARAMFLAG_FOPT) != 0 &&
            (param.vt != VT_VARIANT || (param.flags & PARAMFLAG_FOUT) != 0)) {
            error = where + ": only an in VARIANT may be optional";
            return false;
        }
    }
    const bool put =
        member.invoke_kind == INVOKE_PROPERTYPUT || member.invoke_kind == INVOKE_PROPERTYPUTREF;
    // The new value travels as the last parameter, which must be an in one. Testing for an empty
    // list first keeps back() valid.
    if (put && (member.params.empty() || (member.params.back().flags & PARAMFLAG_FIN) == 0)) {
        error = "the put of member " + std::to_string(member.id) + " takes no value";
        return false;
    }
    return true;
}

bool ReadMember(Cursor& in, TypeLibraryMember& member, std::string& error) {
    std::uint32_t id = 0;
    std::uint8_t count = 0;
    // Fits comes last so that the count is backed by real bytes before params is resized: 3
    // parameters need at least 18 bytes left.
    if (!in.Dword(id) || !in.Byte(member.invoke_kind) || !in.Text(member.name) ||
        !in.Text(member.help) || !in.Byte(count) || !in.Fits(count, kMinParamSize)) {
        error = "a member is cut short";
        return false;
    }
    // Ids are stored unsigned and reinterpreted as signed, so 0xFFFFFFFC becomes -4.
    member.id = static_cast<std::int32_t>(id);
    const std::uint8_t kind = member.invoke_kind;
    // The kinds are single bits, but a member carries exactly one: a get and put combined (2 | 4 =
    // 6) is refused.
    if (kind != INVOKE_FUNC && kind != INVOKE_PROPERTYGET && kind != INVOKE_PROPERTYPUT &&
        kind != INVOKE_PROPERTYPUTREF) {
        error =
            "member " + std::to_string(member.id) + " has the invoke kind " + std::to_string(kind);
        return false;
    }
    if (member.name.empty()) {
        error = "member " + std::to_string(member.id) + " has no name";
        return false;
    }
    member.params.resize(count);
    for (TypeLibraryParam& param : member.params) {
        if (!in.Text(param.name) || !in.Word(param.vt) || !in.Word(param.flags)) {
            error = "a parameter of member " + std::to_string(member.id) + " is cut short";
            return false;
        }
    }
    return CheckParams(member, error);
}

// Fills type in the order of the bytes: fixed fields, members, then implemented interfaces. A
// failure leaves it half filled, which is harmless because ReadTypeLibrary drops the whole result.
bool ReadType(Cursor& in, TypeLibraryType& type, std::string& error) {
    std::uint16_t members = 0;
    if (!in.Byte(type.kind) || !in.Bytes(type.guid, sizeof type.guid) || !in.Text(type.name) ||
        !in.Text(type.help) || !in.Word(type.flags) || !in.Word(members) ||
        !in.Fits(members, kMinMemberSize)) {
        error = "a type is cut short";
        return false;
    }
    if (type.kind != TKIND_DISPATCH && type.kind != TKIND_COCLASS) {
        error = "a type has the unknown kind " + std::to_string(type.kind);
        return false;
    }
    if (type.name.empty()) {
        error = "a type has no name";
        return false;
    }
    if (type.kind == TKIND_COCLASS && members != 0) {
        error = "a class has members";
        return false;
    }
    type.members.resize(members);
    // The key pairs the id with the invoke kind, so a property's get and put may share an id while
    // two gets with the same id are refused.
    std::set<std::pair<std::int32_t, std::uint8_t>> seen;
    for (TypeLibraryMember& member : type.members) {
        if (!ReadMember(in, member, error)) return false;
        if (!seen.emplace(member.id, member.invoke_kind).second) {
            error = "member " + std::to_string(member.id) + " is declared twice";
            return false;
        }
    }
    std::uint16_t impls = 0;
    // This count follows the members of both kinds of type, so an interface must still store it,
    // as zero.
    if (!in.Word(impls) || !in.Fits(impls, kImplSize)) {
        error = "the interfaces of a type are cut short";
        return false;
    }
    if (type.kind != TKIND_COCLASS && impls != 0) {
        error = "an interface lists interfaces";
        return false;
    }
    type.impls.resize(impls);
    for (TypeLibraryImpl& impl : type.impls) {
        // Both reads are covered by the Fits test above, at 4 bytes for each entry.
        in.Word(impl.type);
        in.Word(impl.flags);
        // Only the flags are checked here. The type index may point to a type that comes later in
        // the bytes, so ReadTypeLibrary checks it once all types are read.
        if ((impl.flags & ~(IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE)) != 0) {
            error = "a class interface has the flags " + std::to_string(impl.flags);
            return false;
        }
    }
    return true;
}

}  // namespace

// Compares the whole value, so a code combined with VT_BYREF or VT_ARRAY is refused: VT_BYREF |
// VT_I4 is 0x4003 and falls to the default.
bool IsTypeLibraryParamType(std::uint16_t vt) {
    switch (vt) {
        case VT_I2:
        case VT_I4:
        case VT_R4:
        case VT_R8:
        case VT_CY:
        case VT_DATE:
        case VT_BSTR:
        case VT_DISPATCH:
        case VT_ERROR:
        case VT_BOOL:
        case VT_VARIANT:
        case VT_UNKNOWN:
        case VT_I1:
        case VT_UI1:
        case VT_UI2:
        case VT_UI4:
        case VT_I8:
        case VT_UI8:
        case VT_INT:
        case VT_UINT:
            return true;
        default:
            return false;
    }
}

bool ReadTypeLibrary(const std::uint8_t* bytes, std::size_t size, TypeLibraryData& library,
                     std::string& error) {
    // The size test must precede memcmp, which would otherwise read past the end of a short
    // buffer.
    if (bytes == nullptr || size < sizeof kTypeLibraryMagic ||
        std::memcmp(bytes, kTypeLibraryMagic, sizeof kTypeLibraryMagic) != 0) {
        error = "not a type library";
        return false;
    }
    Cursor in(bytes + sizeof kTypeLibraryMagic, size - sizeof kTypeLibraryMagic);
    // Everything is read into a local, so the caller's library stays unchanged on any failure.
    TypeLibraryData read;
    std::uint16_t types = 0;
    if (!in.Bytes(read.libid, sizeof read.libid) || !in.Word(read.major) || !in.Word(read.minor) ||
        !in.Dword(read.lcid) || !in.Word(read.flags) || !in.Text(read.name) ||
        !in.Text(read.help) || !in.Word(types) || !in.Fits(types, kMinTypeSize)) {
        error = "the library header is cut short";
        return false;
    }
    if (read.name.empty()) {
        error = "the library has no name";
        return false;
    }
    // The Fits test bounds this allocation: the largest count, 65535, is accepted only with at
    // least 1,769,445 bytes left.
    read.types.resize(types);
    for (std::size_t i = 0; i < read.types.size(); ++i) {
        if (!ReadType(in, read.types[i], error)) {
            // ReadType doesn't know its position, so the index is put in front of its message, as
            // in "type 2: a type has no name".
            error.insert(0, "type " + std::to_string(i) + ": ");
            return false;
        }
    }
    if (in.left() != 0) {
        error = std::to_string(in.left()) + " bytes follow the library";
        return false;
    }
    // Classes name interfaces of the library, at most one default of each direction.
    for (const TypeLibraryType& type : read.types) {
        // Slot 0 counts the default incoming interfaces of one class and slot 1 its default source
        // (event) interfaces.
        int defaults[2] = {0, 0};
        for (const TypeLibraryImpl& impl : type.impls) {
            // The range test guards the lookup after it. Requiring TKIND_DISPATCH also keeps a
            // class from naming itself or another class.
            if (impl.type >= read.types.size() || read.types[impl.type].kind != TKIND_DISPATCH) {
                error = "class of type index " + std::to_string(impl.type) +
                        " names no interface of the library";
                return false;
            }
            // The count goes up only for entries with the default flag: flags 1 and 3 can stand
            // together, but a second entry with flags 1 brings slot 0 to 2 and fails.
            if ((impl.flags & IMPLTYPEFLAG_FDEFAULT) != 0 &&
                ++defaults[(impl.flags & IMPLTYPEFLAG_FSOURCE) != 0 ? 1 : 0] > 1) {
                error = "a class has two default interfaces";
                return false;
            }
        }
    }
    library = std::move(read);
    return true;
}

}  // namespace platform
