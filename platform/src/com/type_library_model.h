// The loaded form of a type library that ITypeLib and ITypeInfo serve, and the call of one of
// its members through the vtable.
#pragma once

#include "com/type_info.h"

#include <memory>
#include <string>
#include <vector>

namespace platform::detail {

struct TypeParam {
    std::wstring name;
    VARTYPE vt = VT_EMPTY;
    USHORT flags = 0;  // PARAMFLAG_ bits

    bool retval() const { return (flags & PARAMFLAG_FRETVAL) != 0; }
    bool out() const { return (flags & PARAMFLAG_FOUT) != 0; }
};

struct TypeMember {
    MEMBERID id = 0;
    INVOKEKIND kind = INVOKE_FUNC;
    std::wstring name;
    std::wstring help;
    std::vector<TypeParam> params;  // a retval parameter comes last
    UINT slot = 0;                  // the vtable index of a dual interface's member

    bool has_retval() const { return !params.empty() && params.back().retval(); }
    // The parameters a caller passes (all but the retval one).
    UINT arguments() const { return static_cast<UINT>(params.size() - (has_retval() ? 1 : 0)); }
};

struct TypeImpl {
    UINT type = 0;  // index in the library
    INT flags = 0;  // IMPLTYPEFLAG_ bits
};

struct TypeEntry {
    TYPEKIND kind = TKIND_DISPATCH;
    GUID guid = GUID_NULL;
    std::wstring name;
    std::wstring help;
    WORD flags = 0;  // TYPEFLAG_ bits
    std::vector<TypeMember> members;
    std::vector<TypeImpl> impls;

    bool dual() const { return (flags & TYPEFLAG_FDUAL) != 0; }
};

struct TypeLibraryModel {
    GUID libid = GUID_NULL;
    WORD major = 0;
    WORD minor = 0;
    LCID lcid = 0;
    WORD flags = 0;
    std::wstring name;
    std::wstring help;
    std::vector<TypeEntry> types;
};

// The members of IUnknown and IDispatch that come before a dual interface's own.
inline constexpr UINT kDispatchSlots = 7;

// The model of a library read from bytes; null with error set when they do not read.
std::shared_ptr<const TypeLibraryModel> ReadTypeLibraryModel(const std::uint8_t* bytes,
                                                             std::size_t size, std::string& error);

// A new ITypeLib over model.
HRESULT CreateTypeLib(std::shared_ptr<const TypeLibraryModel> model, ITypeLib** library) noexcept;

// Invokes member memid of type on instance (see DispInvoke).
HRESULT InvokeMember(const TypeEntry& type, void* instance, MEMBERID memid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                     UINT* arg_error) noexcept;

}  // namespace platform::detail
