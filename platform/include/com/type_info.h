// Type information: the descriptions of interfaces and classes that ITypeInfo gives and ITypeLib
// holds, the class information an object gives (IProvideClassInfo2), and the DispInvoke and
// DispGetIDsOfNames helpers that serve IDispatch from a type description.
#pragma once

#include "com/dispatch.h"

struct ITypeComp;  // name binding is not supported here
struct ITypeLib;

// {00020401-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeInfo = {
    0x00020401, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {00020402-0000-0000-C000-000000000046}
inline constexpr IID IID_ITypeLib = {
    0x00020402, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};
// {B196B283-BAB4-101A-B69C-00AA00341D07}
inline constexpr IID IID_IProvideClassInfo = {
    0xB196B283, 0xBAB4, 0x101A, {0xB6, 0x9C, 0x00, 0xAA, 0x00, 0x34, 0x1D, 0x07}};
// {A6BC3AC0-DBAA-11CE-9DE3-00AA004BB851}
inline constexpr IID IID_IProvideClassInfo2 = {
    0xA6BC3AC0, 0xDBAA, 0x11CE, {0x9D, 0xE3, 0x00, 0xAA, 0x00, 0x4B, 0xB8, 0x51}};

using HREFTYPE = DWORD;

enum TYPEKIND {
    TKIND_ENUM = 0,
    TKIND_RECORD = 1,
    TKIND_MODULE = 2,
    TKIND_INTERFACE = 3,
    TKIND_DISPATCH = 4,
    TKIND_COCLASS = 5,
    TKIND_ALIAS = 6,
    TKIND_UNION = 7,
    TKIND_MAX = 8,
};

enum FUNCKIND {
    FUNC_VIRTUAL = 0,
    FUNC_PUREVIRTUAL = 1,
    FUNC_NONVIRTUAL = 2,
    FUNC_STATIC = 3,
    FUNC_DISPATCH = 4,
};

enum INVOKEKIND {
    INVOKE_FUNC = 1,
    INVOKE_PROPERTYGET = 2,
    INVOKE_PROPERTYPUT = 4,
    INVOKE_PROPERTYPUTREF = 8,
};

enum CALLCONV {
    CC_FASTCALL = 0,
    CC_CDECL = 1,
    CC_MSCPASCAL = 2,
    CC_PASCAL = 2,
    CC_MACPASCAL = 3,
    CC_STDCALL = 4,
    CC_SYSCALL = 6,
};

enum SYSKIND {
    SYS_WIN16 = 0,
    SYS_WIN32 = 1,
    SYS_MAC = 2,
    SYS_WIN64 = 3,
};

// Type flags (TYPEATTR::wTypeFlags), one bit each.
inline constexpr WORD TYPEFLAG_FAPPOBJECT = 0x1;
inline constexpr WORD TYPEFLAG_FCANCREATE = 0x2;  // a class CoCreateInstance can make
inline constexpr WORD TYPEFLAG_FLICENSED = 0x4;
inline constexpr WORD TYPEFLAG_FPREDECLID = 0x8;
inline constexpr WORD TYPEFLAG_FHIDDEN = 0x10;
inline constexpr WORD TYPEFLAG_FCONTROL = 0x20;
inline constexpr WORD TYPEFLAG_FDUAL = 0x40;  // members called through the vtable or Invoke
inline constexpr WORD TYPEFLAG_FNONEXTENSIBLE = 0x80;
inline constexpr WORD TYPEFLAG_FOLEAUTOMATION = 0x100;
inline constexpr WORD TYPEFLAG_FRESTRICTED = 0x200;
inline constexpr WORD TYPEFLAG_FAGGREGATABLE = 0x400;
inline constexpr WORD TYPEFLAG_FREPLACEABLE = 0x800;
inline constexpr WORD TYPEFLAG_FDISPATCHABLE = 0x1000;  // derives from IDispatch

// Flags of a class's interfaces (GetImplTypeFlags), one bit each.
inline constexpr INT IMPLTYPEFLAG_FDEFAULT = 0x1;
inline constexpr INT IMPLTYPEFLAG_FSOURCE = 0x2;  // an outgoing (event) interface
inline constexpr INT IMPLTYPEFLAG_FRESTRICTED = 0x4;
inline constexpr INT IMPLTYPEFLAG_FDEFAULTVTABLE = 0x8;

// Parameter flags (PARAMDESC::wParamFlags), one bit each.
inline constexpr USHORT PARAMFLAG_NONE = 0x0;
inline constexpr USHORT PARAMFLAG_FIN = 0x1;
inline constexpr USHORT PARAMFLAG_FOUT = 0x2;
inline constexpr USHORT PARAMFLAG_FLCID = 0x4;
inline constexpr USHORT PARAMFLAG_FRETVAL = 0x8;  // the member's result, not an argument
inline constexpr USHORT PARAMFLAG_FOPT = 0x10;    // may be left out (VT_VARIANT only here)
inline constexpr USHORT PARAMFLAG_FHASDEFAULT = 0x20;
inline constexpr USHORT PARAMFLAG_FHASCUSTDATA = 0x40;

// Library flags (TLIBATTR::wLibFlags), one bit each.
inline constexpr WORD LIBFLAG_FRESTRICTED = 0x1;
inline constexpr WORD LIBFLAG_FCONTROL = 0x2;
inline constexpr WORD LIBFLAG_FHIDDEN = 0x4;
inline constexpr WORD LIBFLAG_FHASDISKIMAGE = 0x8;

// IProvideClassInfo2::GetGUID kinds.
inline constexpr DWORD GUIDKIND_DEFAULT_SOURCE_DISP_IID = 1;

struct ARRAYDESC;

// A type: vt, or for VT_PTR the pointed-to type in lptdesc.
struct TYPEDESC {
    union {
        TYPEDESC* lptdesc;
        ARRAYDESC* lpadesc;
        HREFTYPE hreftype;
    };
    VARTYPE vt;
};

struct PARAMDESCEX;

struct PARAMDESC {
    PARAMDESCEX* pparamdescex;
    USHORT wParamFlags;
};

struct IDLDESC {
    ULONG_PTR dwReserved;
    USHORT wIDLFlags;
};

// A parameter's or result's type and flags.
struct ELEMDESC {
    TYPEDESC tdesc;
    union {
        IDLDESC idldesc;
        PARAMDESC paramdesc;
    };
};

struct TYPEATTR {
    GUID guid;
    LCID lcid;
    DWORD dwReserved;
    MEMBERID memidConstructor;
    MEMBERID memidDestructor;
    LPOLESTR lpstrSchema;
    ULONG cbSizeInstance;
    TYPEKIND typekind;
    WORD cFuncs;
    WORD cVars;
    WORD cImplTypes;
    WORD cbSizeVft;
    WORD cbAlignment;
    WORD wTypeFlags;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    TYPEDESC tdescAlias;
    IDLDESC idldescType;
};

struct FUNCDESC {
    MEMBERID memid;
    SCODE* lprgscode;
    ELEMDESC* lprgelemdescParam;
    FUNCKIND funckind;
    INVOKEKIND invkind;
    CALLCONV callconv;
    SHORT cParams;
    SHORT cParamsOpt;
    SHORT oVft;  // the byte offset of the member in the vtable
    SHORT cScodes;
    ELEMDESC elemdescFunc;
    WORD wFuncFlags;
};

struct VARDESC;

struct TLIBATTR {
    GUID guid;
    LCID lcid;
    SYSKIND syskind;
    WORD wMajorVerNum;
    WORD wMinorVerNum;
    WORD wLibFlags;
};

// The description of one interface or class. Methods in declaration order; those this layer
// does not support give E_NOTIMPL.
struct ITypeInfo : IUnknown {
    // The type's attributes, kept until ReleaseTypeAttr; E_INVALIDARG for null.
    virtual HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) noexcept = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) noexcept = 0;
    // Member index's description, kept until ReleaseFuncDesc; TYPE_E_ELEMENTNOTFOUND past the
    // last member.
    virtual HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) noexcept = 0;
    virtual HRESULT GetVarDesc(UINT index, VARDESC** ppVarDesc) noexcept = 0;
    // The member's name, then its parameters' names, up to cMaxNames; the caller frees them.
    // TYPE_E_ELEMENTNOTFOUND for an unknown memid.
    virtual HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                             UINT* pcNames) noexcept = 0;
    // A class's interface index as a reference for GetRefTypeInfo; TYPE_E_ELEMENTNOTFOUND past
    // the last (interfaces here name no base type).
    virtual HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) noexcept = 0;
    // IMPLTYPEFLAG_ bits of a class's interface index.
    virtual HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) noexcept = 0;
    // Member and parameter ids of names, without case (see IDispatch::GetIDsOfNames).
    virtual HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) noexcept = 0;
    // Calls the member on pvInstance, an interface pointer of this type, converting the
    // arguments to the declared types (see DispInvoke).
    virtual HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                           VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept = 0;
    // Name and help text of the type (MEMBERID_NIL) or a member; any out pointer may be null.
    virtual HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) noexcept = 0;
    virtual HRESULT GetDllEntry(MEMBERID memid, INVOKEKIND invKind, BSTR* pBstrDllName,
                                BSTR* pBstrName, WORD* pwOrdinal) noexcept = 0;
    // The type a reference of GetRefTypeOfImplType names; E_INVALIDARG for an unknown one.
    virtual HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) noexcept = 0;
    virtual HRESULT AddressOfMember(MEMBERID memid, INVOKEKIND invKind, PVOID* ppv) noexcept = 0;
    // For a creatable class: CoCreateInstance of it (no outer object here).
    virtual HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) noexcept = 0;
    virtual HRESULT GetMops(MEMBERID memid, BSTR* pBstrMops) noexcept = 0;
    // The library and this type's index in it.
    virtual HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) noexcept = 0;
    virtual void ReleaseTypeAttr(TYPEATTR* pTypeAttr) noexcept = 0;
    virtual void ReleaseFuncDesc(FUNCDESC* pFuncDesc) noexcept = 0;
    virtual void ReleaseVarDesc(VARDESC* pVarDesc) noexcept = 0;
};
PLATFORM_INTERFACE(ITypeInfo, IUnknown, IID_ITypeInfo);

// A loaded type library. Methods in declaration order; name binding (GetTypeComp) is not
// supported.
struct ITypeLib : IUnknown {
    virtual UINT GetTypeInfoCount() noexcept = 0;
    // Type index; TYPE_E_ELEMENTNOTFOUND past the last.
    virtual HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) noexcept = 0;
    virtual HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) noexcept = 0;
    // The type of that GUID; TYPE_E_ELEMENTNOTFOUND when the library has none.
    virtual HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) noexcept = 0;
    // The library's attributes, kept until ReleaseTLibAttr.
    virtual HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) noexcept = 0;
    virtual HRESULT GetTypeComp(ITypeComp** ppTComp) noexcept = 0;
    // Name and help text of the library (index -1) or of type index; out pointers may be null.
    virtual HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                                     DWORD* pdwHelpContext, BSTR* pBstrHelpFile) noexcept = 0;
    // Whether a type or member has that name (without case).
    virtual HRESULT IsName(LPOLESTR szNameBuf, ULONG lHashVal, BOOL* pfName) noexcept = 0;
    virtual HRESULT FindName(LPOLESTR szNameBuf, ULONG lHashVal, ITypeInfo** ppTInfo,
                             MEMBERID* rgMemId, USHORT* pcFound) noexcept = 0;
    virtual void ReleaseTLibAttr(TLIBATTR* pTLibAttr) noexcept = 0;
};
PLATFORM_INTERFACE(ITypeLib, IUnknown, IID_ITypeLib);

// The class information of an object: its coclass type.
struct IProvideClassInfo : IUnknown {
    virtual HRESULT GetClassInfo(ITypeInfo** ppTI) noexcept = 0;
};
PLATFORM_INTERFACE(IProvideClassInfo, IUnknown, IID_IProvideClassInfo);

struct IProvideClassInfo2 : IProvideClassInfo {
    // For GUIDKIND_DEFAULT_SOURCE_DISP_IID, the IID of the object's default outgoing
    // dispinterface; E_FAIL (and GUID_NULL) when it has none, E_INVALIDARG for other kinds.
    virtual HRESULT GetGUID(DWORD dwGuidKind, GUID* pGUID) noexcept = 0;
};
PLATFORM_INTERFACE(IProvideClassInfo2, IProvideClassInfo, IID_IProvideClassInfo2);

// ITypeInfo::GetIDsOfNames for an IDispatch implementation; E_INVALIDARG for null arguments.
HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames,
                          DISPID* rgdispid) noexcept;
// ITypeInfo::Invoke for an IDispatch implementation: calls member dispidMember of _this, whose
// interface ptinfo describes. Arguments are converted to the declared types (VariantChangeType);
// out arguments must be VT_BYREF of the declared type. A put takes its value as the named
// argument DISPID_PROPERTYPUT. DISP_E_MEMBERNOTFOUND for a member or flag the type lacks,
// DISP_E_BADPARAMCOUNT for too few or many arguments, DISP_E_TYPEMISMATCH or DISP_E_OVERFLOW
// (*puArgErr the argument's index in rgvarg) for an argument that does not convert,
// DISP_E_PARAMNOTFOUND for an unknown named argument, DISP_E_PARAMNOTOPTIONAL for a put
// without its value. When the member fails, *pexcepinfo gets its error object (scode the
// failure) and DISP_E_EXCEPTION is returned; without pexcepinfo the failure itself. A
// dispatch-only interface has no vtable to call: E_NOTIMPL.
HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags,
                   DISPPARAMS* pparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                   UINT* puArgErr) noexcept;
