// The binary form of a type library that rescomp writes and LoadTypeLib reads, and its reader,
// which checks every count, length, index and type code.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace platform {

// Layout, little-endian throughout; a text is a WORD count of UTF-16 units, then the units:
//   "TLB1", GUID libid (DWORD, WORD, WORD, 8 bytes), WORD major, WORD minor, DWORD lcid,
//   WORD library flags, text name, text help, WORD type count, then per type:
//     BYTE kind (TKIND_DISPATCH or TKIND_COCLASS), GUID, text name, text help, WORD type flags,
//     WORD member count, per member: DWORD member id, BYTE invoke kind, text name, text help,
//       BYTE parameter count, per parameter: text name, WORD VARTYPE, WORD PARAMFLAG_ bits;
//     WORD interface count (classes only), per interface: WORD type index, WORD IMPLTYPEFLAG_s.
// A dual interface's members sit in its vtable in their order, after those of IDispatch.
inline constexpr char kTypeLibraryMagic[4] = {'T', 'L', 'B', '1'};

struct TypeLibraryParam {
    std::u16string name;
    std::uint16_t vt = 0;     // VT_ code of the value (an out parameter points to one)
    std::uint16_t flags = 0;  // PARAMFLAG_ bits
};

struct TypeLibraryMember {
    std::int32_t id = 0;
    std::uint8_t invoke_kind = 1;  // INVOKE_ value
    std::u16string name;
    std::u16string help;
    std::vector<TypeLibraryParam> params;  // a retval parameter, if any, comes last
};

struct TypeLibraryImpl {
    std::uint16_t type = 0;  // index of an interface of the library
    std::uint16_t flags = 0;
};

struct TypeLibraryType {
    std::uint8_t kind = 0;
    std::uint8_t guid[16] = {};
    std::u16string name;
    std::u16string help;
    std::uint16_t flags = 0;  // TYPEFLAG_ bits
    std::vector<TypeLibraryMember> members;
    std::vector<TypeLibraryImpl> impls;
};

struct TypeLibraryData {
    std::uint8_t libid[16] = {};
    std::uint16_t major = 0;
    std::uint16_t minor = 0;
    std::uint32_t lcid = 0;
    std::uint16_t flags = 0;
    std::u16string name;
    std::u16string help;
    std::vector<TypeLibraryType> types;
};

// The VARTYPEs a parameter may have: the automation types that pass in one register or as a
// VARIANT.
bool IsTypeLibraryParamType(std::uint16_t vt);

// Reads a type library; false with a description in error (and library unchanged) when the
// bytes are cut short, a count exceeds them, a type index, kind or type code is unknown, a
// member id repeats for one invoke kind, or a retval parameter is not the last out one.
bool ReadTypeLibrary(const std::uint8_t* bytes, std::size_t size, TypeLibraryData& library,
                     std::string& error);

}  // namespace platform
