// ITypeLib and ITypeInfo over a loaded type library, LoadTypeLib, and the IDispatch helpers.
#include "com/type_library.h"

#include "com/activation.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/result.h"
#include "com/type_library_format.h"
#include "com/type_library_model.h"
#include "crt/wide_compare.h"
#include "kernel/module_loader.h"
#include "kernel/module_resources.h"
#include "kernel/text_conversion.h"
#include "kernel/utf16.h"

#include <cstring>
#include <cwchar>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <new>
#include <optional>
#include <utility>

namespace platform::detail {

namespace {

// A file larger than this is not read as a type library.
constexpr std::size_t kMaxTypeLibrarySize = 16 * 1024 * 1024;

// Loads type libraries and answers questions about them through ITypeLib and ITypeInfo.
// LoadTypeLib gets the bytes from a library file or a module's resource, ReadTypeLibraryModel
// turns them into a model with GUIDs assembled low byte first, and CreateTypeLib wraps the model
// in a TypeLib. A TypeInfo refers into that model and holds its library to keep it valid.
// Attributes and function descriptions are heap objects that the caller gives back through the
// matching Release method. DispGetIDsOfNames and DispInvoke pass their work to a type info.
GUID GuidFromBytes(const std::uint8_t (&bytes)[16]) {
    GUID guid;
    static_assert(sizeof guid == sizeof bytes);
    guid.Data1 = std::uint32_t{bytes[0]} | (std::uint32_t{bytes[1]} << 8) |
                 (std::uint32_t{bytes[2]} << 16) | (std::uint32_t{bytes[3]} << 24);
    guid.Data2 = static_cast<WORD>(bytes[4] | (bytes[5] << 8));
    guid.Data3 = static_cast<WORD>(bytes[6] | (bytes[7] << 8));
    for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
    return guid;
}

// Sets *out to a copy of text unless out is null.
HRESULT CopyText(const std::wstring& text, BSTR* out) {
    // A null out means that the caller does not want this text, which counts as success.
    if (out == nullptr) return S_OK;
    *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return *out == nullptr ? E_OUTOFMEMORY : S_OK;
}

// Name, help text, help context and help file, as both GetDocumentation methods give them.
HRESULT Document(const std::wstring& name, const std::wstring& help, BSTR* name_out, BSTR* help_out,
                 DWORD* context, BSTR* file) {
    // Both copies are made before an output is set. If the second fails, the first is freed by its
    // owner and the caller's variables stay as they were.
    unique_bstr name_copy, help_copy;
    RETURN_IF_FAILED(CopyText(name, name_out != nullptr ? name_copy.put() : nullptr));
    RETURN_IF_FAILED(CopyText(help, help_out != nullptr ? help_copy.put() : nullptr));
    if (name_out != nullptr) *name_out = name_copy.release();
    if (help_out != nullptr) *help_out = help_copy.release();
    // The model is not asked for a help context or help file, so these are always 0 and null.
    if (context != nullptr) *context = 0;
    if (file != nullptr) *file = nullptr;
    return S_OK;
}

// Names compare without regard to case. b must not be null, which the callers check.
bool SameName(const std::wstring& a, LPCOLESTR b) { return _wcsicmp(a.c_str(), b) == 0; }

class TypeLib;

// The description of one type of a library; it keeps its library alive.
class TypeInfo final : public RefCounted<ITypeInfo> {
public:
    // index must be in range, as TypeLib::GetTypeInfo ensures; it is used here without a check.
    TypeInfo(com_ptr<ITypeLib> library, const TypeLibraryModel& model, UINT index)
        : library_(std::move(library)), model_(model), index_(index), type_(model.types[index]) {}

    HRESULT GetTypeAttr(TYPEATTR** ppTypeAttr) noexcept override {
        if (ppTypeAttr == nullptr) return E_INVALIDARG;
        *ppTypeAttr = nullptr;
        // Value-initialised, so fields not set below, such as the count of variables, are zero.
        // The caller returns the object through ReleaseTypeAttr.
        auto* attr = new (std::nothrow) TYPEATTR{};
        if (attr == nullptr) return E_OUTOFMEMORY;
        attr->guid = type_.guid;
        attr->lcid = model_.lcid;
        attr->memidConstructor = MEMBERID_NIL;
        attr->memidDestructor = MEMBERID_NIL;
        attr->cbSizeInstance = sizeof(void*);
        attr->typekind = type_.kind;
        attr->cFuncs = static_cast<WORD>(type_.members.size());
        attr->cImplTypes = static_cast<WORD>(type_.impls.size());
        // A dispatch interface has the kDispatchSlots entries alone; a dual one adds an entry for
        // each member. With 3 members that makes kDispatchSlots + 3 pointers.
        if (type_.kind == TKIND_DISPATCH) {
            const std::size_t slots =
                kDispatchSlots + (type_.dual() ? type_.members.size() : std::size_t{0});
            attr->cbSizeVft = static_cast<WORD>(slots * sizeof(void*));
        }
        attr->cbAlignment = alignof(void*);
        attr->wTypeFlags = type_.flags;
        attr->wMajorVerNum = model_.major;
        attr->wMinorVerNum = model_.minor;
        attr->tdescAlias.vt = VT_EMPTY;
        *ppTypeAttr = attr;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp** ppTComp) noexcept override {
        if (ppTComp != nullptr) *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    // The allocations in the body can throw, and the method is noexcept. The function try block
    // lets CATCH_RETURN turn an exception into an HRESULT.
    HRESULT GetFuncDesc(UINT index, FUNCDESC** ppFuncDesc) noexcept override try {
        if (ppFuncDesc == nullptr) return E_INVALIDARG;
        *ppFuncDesc = nullptr;
        if (index >= type_.members.size()) return TYPE_E_ELEMENTNOTFOUND;
        const TypeMember& member = type_.members[index];
        // The description and the arrays it points into share one owner, so ReleaseFuncDesc frees
        // them together and early returns leak nothing.
        auto block = std::make_unique<FuncDescBlock>();
        const UINT count = member.arguments();
        // Both vectors get their full size before pointers into them are taken, because growing
        // them later could move the elements.
        block->params.resize(count);
        block->pointees.resize(count);
        FUNCDESC& desc = block->desc;
        desc = FUNCDESC{};
        desc.memid = member.id;
        desc.funckind = FUNC_DISPATCH;
        desc.invkind = member.kind;
        desc.callconv = CC_STDCALL;
        desc.cParams = static_cast<SHORT>(count);
        // The offset is in bytes: with 8-byte pointers, slot 9 gives 72. Members of an interface
        // that is not dual have no slot of their own and report 0.
        desc.oVft = type_.dual() ? static_cast<SHORT>(member.slot * sizeof(void*)) : SHORT{0};
        desc.lprgelemdescParam = count == 0 ? nullptr : block->params.data();
        for (UINT i = 0; i < count; ++i) {
            const TypeParam& param = member.params[i];
            ELEMDESC& elem = block->params[i];
            elem = ELEMDESC{};
            // An out parameter is described as a pointer to its type: for VT_I4, tdesc is VT_PTR
            // and its lptdesc leads to the entry in pointees that holds VT_I4.
            if (param.out()) {
                block->pointees[i].vt = param.vt;
                elem.tdesc.vt = VT_PTR;
                elem.tdesc.lptdesc = &block->pointees[i];
            } else {
                elem.tdesc.vt = param.vt;
            }
            elem.paramdesc.wParamFlags = param.flags;
            if ((param.flags & PARAMFLAG_FOPT) != 0) ++desc.cParamsOpt;
        }
        // The return value is stored as the last parameter of the member; its type is reported
        // here as the function's result.
        desc.elemdescFunc.tdesc.vt =
            member.has_retval() ? member.params.back().vt : VARTYPE{VT_VOID};
        *ppFuncDesc = &block.release()->desc;
        return S_OK;
    }
    CATCH_RETURN()
    HRESULT GetVarDesc(UINT, VARDESC** ppVarDesc) noexcept override {
        // Types here have no variables, in line with the zero count in GetTypeAttr, so no index
        // can be found.
        if (ppVarDesc != nullptr) *ppVarDesc = nullptr;
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetNames(MEMBERID memid, BSTR* rgBstrNames, UINT cMaxNames,
                     UINT* pcNames) noexcept override {
        if (pcNames == nullptr || (rgBstrNames == nullptr && cMaxNames != 0)) return E_INVALIDARG;
        *pcNames = 0;
        const TypeMember* member = FindMember(memid);
        if (member == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        // The member's own name comes first, then its parameters in order, which is the order the
        // caller receives them in.
        std::vector<const std::wstring*> names{&member->name};
        for (UINT i = 0; i < member->arguments(); ++i) names.push_back(&member->params[i].name);
        UINT filled = 0;
        // Stops at the smaller of the two counts: a member with two parameters has 3 names, and
        // with cMaxNames 2 the caller gets 2 and *pcNames is 2.
        for (; filled < cMaxNames && filled < names.size(); ++filled) {
            if (FAILED(CopyText(*names[filled], &rgBstrNames[filled]))) {
                while (filled > 0) SysFreeString(rgBstrNames[--filled]);
                // The strings already handed over have been freed, so on failure the caller owns
                // none, and *pcNames is still 0.
                return E_OUTOFMEMORY;
            }
        }
        *pcNames = filled;
        return S_OK;
    }
    HRESULT GetRefTypeOfImplType(UINT index, HREFTYPE* pRefType) noexcept override {
        if (pRefType == nullptr) return E_INVALIDARG;
        *pRefType = 0;
        // The handle returned is the index of the type within the library, which GetRefTypeInfo
        // later passes to ITypeLib::GetTypeInfo.
        if (index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pRefType = type_.impls[index].type;
        return S_OK;
    }
    HRESULT GetImplTypeFlags(UINT index, INT* pImplTypeFlags) noexcept override {
        if (pImplTypeFlags == nullptr) return E_INVALIDARG;
        *pImplTypeFlags = 0;
        if (index >= type_.impls.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pImplTypeFlags = type_.impls[index].flags;
        return S_OK;
    }
    HRESULT GetIDsOfNames(LPOLESTR* rgszNames, UINT cNames, MEMBERID* pMemId) noexcept override {
        if (rgszNames == nullptr || pMemId == nullptr || cNames == 0) return E_INVALIDARG;
        for (UINT i = 0; i < cNames; ++i) {
            if (rgszNames[i] == nullptr) return E_INVALIDARG;
            // Each id is set before the search, so names that are not found stay marked as unknown
            // when the call fails.
            pMemId[i] = DISPID_UNKNOWN;
        }
        const TypeMember* member = nullptr;
        // Only the first name is looked up among the members, and the first match in library order
        // wins.
        for (const TypeMember& candidate : type_.members) {
            if (SameName(candidate.name, rgszNames[0])) {
                member = &candidate;
                break;
            }
        }
        if (member == nullptr) return DISP_E_UNKNOWNNAME;
        pMemId[0] = member->id;
        // The other names are parameters of that member, numbered by position.
        HRESULT hr = S_OK;
        // For a member with parameters path and mode, the names {member, mode} give its id and 1.
        // The loop goes on after an unknown name so that the others are still resolved.
        for (UINT i = 1; i < cNames; ++i) {
            for (UINT k = 0; k < member->arguments(); ++k) {
                if (SameName(member->params[k].name, rgszNames[i])) {
                    pMemId[i] = static_cast<MEMBERID>(k);
                    break;
                }
            }
            if (pMemId[i] == DISPID_UNKNOWN) hr = DISP_E_UNKNOWNNAME;
        }
        return hr;
    }
    HRESULT Invoke(PVOID pvInstance, MEMBERID memid, WORD wFlags, DISPPARAMS* pDispParams,
                   VARIANT* pVarResult, EXCEPINFO* pExcepInfo, UINT* puArgErr) noexcept override {
        return InvokeMember(type_, pvInstance, memid, wFlags, pDispParams, pVarResult, pExcepInfo,
                            puArgErr);
    }
    HRESULT GetDocumentation(MEMBERID memid, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) noexcept override {
        // MEMBERID_NIL asks about the type itself rather than one of its members.
        if (memid == MEMBERID_NIL) {
            return Document(type_.name, type_.help, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
        }
        const TypeMember* member = FindMember(memid);
        if (member == nullptr) return TYPE_E_ELEMENTNOTFOUND;
        return Document(member->name, member->help, pBstrName, pBstrDocString, pdwHelpContext,
                        pBstrHelpFile);
    }
    HRESULT GetDllEntry(MEMBERID, INVOKEKIND, BSTR*, BSTR*, WORD*) noexcept override {
        return TYPE_E_BADMODULEKIND;
    }
    HRESULT GetRefTypeInfo(HREFTYPE hRefType, ITypeInfo** ppTInfo) noexcept override {
        if (ppTInfo == nullptr) return E_INVALIDARG;
        *ppTInfo = nullptr;
        bool referenced = false;
        // Only handles that this type lists among its impls are accepted; another index is refused
        // even when the library has such a type.
        for (const TypeImpl& impl : type_.impls) referenced = referenced || impl.type == hRefType;
        if (!referenced) return E_INVALIDARG;
        return library_->GetTypeInfo(hRefType, ppTInfo);
    }
    HRESULT AddressOfMember(MEMBERID, INVOKEKIND, PVOID* ppv) noexcept override {
        if (ppv != nullptr) *ppv = nullptr;
        return E_NOTIMPL;
    }
    HRESULT CreateInstance(IUnknown* pUnkOuter, REFIID riid, PVOID* ppvObj) noexcept override {
        if (ppvObj == nullptr) return E_INVALIDARG;
        *ppvObj = nullptr;
        // Only a coclass carries a GUID that CoCreateInstance can use as a class id.
        if (type_.kind != TKIND_COCLASS) return TYPE_E_WRONGTYPEKIND;
        return CoCreateInstance(type_.guid, pUnkOuter, CLSCTX_SERVER, riid, ppvObj);
    }
    HRESULT GetMops(MEMBERID, BSTR* pBstrMops) noexcept override {
        if (pBstrMops == nullptr) return E_INVALIDARG;
        *pBstrMops = nullptr;
        return S_OK;
    }
    HRESULT GetContainingTypeLib(ITypeLib** ppTLib, UINT* pIndex) noexcept override {
        // The temporary copy of library_ takes a reference and detach passes it on, so the caller
        // must release the library it gets.
        if (ppTLib == nullptr) return E_INVALIDARG;
        *ppTLib = com_ptr<ITypeLib>(library_).detach();
        if (pIndex != nullptr) *pIndex = index_;
        return S_OK;
    }
    void ReleaseTypeAttr(TYPEATTR* pTypeAttr) noexcept override { delete pTypeAttr; }
    void ReleaseFuncDesc(FUNCDESC* pFuncDesc) noexcept override {
        // The description is the first member of its block.
        delete reinterpret_cast<FuncDescBlock*>(pFuncDesc);
    }
    void ReleaseVarDesc(VARDESC*) noexcept override {}

private:
    // desc points into params, and entries of params may point into pointees. The vectors must
    // therefore stay unchanged once GetFuncDesc has filled them.
    struct FuncDescBlock {
        FUNCDESC desc;
        std::vector<ELEMDESC> params;
        std::vector<TYPEDESC> pointees;
    };
    static_assert(offsetof(FuncDescBlock, desc) == 0);

    const TypeMember* FindMember(MEMBERID memid) const {
        // When several members share an id, as the accessors of a property do, the first one is
        // returned. GetNames and GetDocumentation then describe that one.
        for (const TypeMember& member : type_.members) {
            if (member.id == memid) return &member;
        }
        return nullptr;
    }

    // Keeps the model alive for model_ and type_, which are plain references into it; without it
    // they would dangle once the caller releases the library.
    com_ptr<ITypeLib> library_;
    const TypeLibraryModel& model_;  // owned by the library
    UINT index_;
    const TypeEntry& type_;
};

// The root object of a loaded library. It shares ownership of a model that is const from here on,
// so the methods read it without locking.
class TypeLib final : public RefCounted<ITypeLib> {
public:
    explicit TypeLib(std::shared_ptr<const TypeLibraryModel> model) : model_(std::move(model)) {}

    UINT GetTypeInfoCount() noexcept override { return static_cast<UINT>(model_->types.size()); }
    HRESULT GetTypeInfo(UINT index, ITypeInfo** ppTInfo) noexcept override {
        if (ppTInfo == nullptr) return E_INVALIDARG;
        *ppTInfo = nullptr;
        if (index >= model_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        // The new object gets its own pointer to this library, so it stays usable after the caller
        // has released the library.
        auto* info = new (std::nothrow) TypeInfo(com_ptr<ITypeLib>(this), *model_, index);
        if (info == nullptr) return E_OUTOFMEMORY;
        *ppTInfo = info;
        return S_OK;
    }
    HRESULT GetTypeInfoType(UINT index, TYPEKIND* pTKind) noexcept override {
        if (pTKind == nullptr) return E_INVALIDARG;
        if (index >= model_->types.size()) return TYPE_E_ELEMENTNOTFOUND;
        *pTKind = model_->types[index].kind;
        return S_OK;
    }
    HRESULT GetTypeInfoOfGuid(REFGUID guid, ITypeInfo** ppTinfo) noexcept override {
        if (ppTinfo == nullptr) return E_INVALIDARG;
        *ppTinfo = nullptr;
        // Searched in library order; the first type with the GUID is returned.
        for (UINT i = 0; i < model_->types.size(); ++i) {
            if (IsEqualGUID(model_->types[i].guid, guid)) return GetTypeInfo(i, ppTinfo);
        }
        return TYPE_E_ELEMENTNOTFOUND;
    }
    HRESULT GetLibAttr(TLIBATTR** ppTLibAttr) noexcept override {
        if (ppTLibAttr == nullptr) return E_INVALIDARG;
        // The result is stored before the null test, so *ppTLibAttr is null when memory runs out.
        auto* attr = new (std::nothrow) TLIBATTR{};
        *ppTLibAttr = attr;
        if (attr == nullptr) return E_OUTOFMEMORY;
        attr->guid = model_->libid;
        attr->lcid = model_->lcid;
        attr->syskind = SYS_WIN64;
        attr->wMajorVerNum = model_->major;
        attr->wMinorVerNum = model_->minor;
        attr->wLibFlags = model_->flags;
        return S_OK;
    }
    HRESULT GetTypeComp(ITypeComp** ppTComp) noexcept override {
        if (ppTComp != nullptr) *ppTComp = nullptr;
        return E_NOTIMPL;
    }
    HRESULT GetDocumentation(INT index, BSTR* pBstrName, BSTR* pBstrDocString,
                             DWORD* pdwHelpContext, BSTR* pBstrHelpFile) noexcept override {
        // Index -1 stands for the library itself; types count from 0.
        if (index == -1) {
            return Document(model_->name, model_->help, pBstrName, pBstrDocString, pdwHelpContext,
                            pBstrHelpFile);
        }
        if (index < 0 || static_cast<std::size_t>(index) >= model_->types.size()) {
            return TYPE_E_ELEMENTNOTFOUND;
        }
        const TypeEntry& type = model_->types[static_cast<std::size_t>(index)];
        return Document(type.name, type.help, pBstrName, pBstrDocString, pdwHelpContext,
                        pBstrHelpFile);
    }
    // As on Windows, a name found is rewritten in szNameBuf in the library's own case.
    HRESULT IsName(LPOLESTR szNameBuf, ULONG, BOOL* pfName) noexcept override {
        if (szNameBuf == nullptr || pfName == nullptr) return E_INVALIDARG;
        *pfName = FALSE;
        auto match = [&](const std::wstring& name) {
            if (!SameName(name, szNameBuf)) return false;
            // copy writes no terminator and needs none: a name that matches apart from case has
            // the same length, so the buffer's own terminator still ends it.
            name.copy(szNameBuf, name.size());
            *pfName = TRUE;
            return true;
        };
        // Each type's name is tried before the names of its members, and the search ends at the
        // first match. Parameter names are not considered.
        for (const TypeEntry& type : model_->types) {
            if (match(type.name)) return S_OK;
            for (const TypeMember& member : type.members) {
                if (match(member.name)) return S_OK;
            }
        }
        // A name that is not found is no error; only *pfName tells the difference.
        return S_OK;
    }
    HRESULT FindName(LPOLESTR, ULONG, ITypeInfo**, MEMBERID*, USHORT* pcFound) noexcept override {
        if (pcFound != nullptr) *pcFound = 0;
        return E_NOTIMPL;
    }
    void ReleaseTLibAttr(TLIBATTR* pTLibAttr) noexcept override { delete pTLibAttr; }

private:
    std::shared_ptr<const TypeLibraryModel> model_;
};

// The data of a module's TYPELIB resource, copied before the module is freed.
HRESULT ModuleResource(const std::wstring& path, WORD id, std::vector<std::uint8_t>& bytes) {
    const HMODULE module = LoadLibraryExW(path.c_str(), nullptr, LOAD_LIBRARY_AS_DATAFILE);
    if (module == nullptr) return TYPE_E_CANTLOADLIBRARY;
    // Stays the result when the resource is missing and when its data cannot be reached. Both
    // paths still go through FreeLibrary.
    HRESULT hr = TYPE_E_CANTLOADLIBRARY;
    if (const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(id), L"TYPELIB")) {
        const auto* data =
            static_cast<const std::uint8_t*>(LockResource(LoadResource(module, found)));
        const DWORD size = SizeofResource(module, found);
        if (data != nullptr) {
            bytes.assign(data, data + size);
            hr = S_OK;
        }
    }
    FreeLibrary(module);
    return hr;
}

bool FileExists(const std::wstring& path) {
    // A path that has no UTF-8 form counts as not existing. The error_code overload reports file
    // system errors as false instead of throwing.
    const std::optional<std::string> name = WideToUtf8(path);
    std::error_code error;
    return name && std::filesystem::exists(*name, error);
}

// The whole file when it holds a type library; false when it does not start as one.
bool ReadTypeLibraryFile(const std::wstring& path, std::vector<std::uint8_t>& bytes) {
    const std::optional<std::string> name = WideToUtf8(path);
    if (!name) return false;
    std::ifstream in(*name, std::ios::binary);
    char magic[sizeof kTypeLibraryMagic] = {};
    // False tells LoadTypeLib to try the path as a module, so a file that cannot be opened or is
    // too short for the magic takes that route as well.
    if (!in.read(magic, sizeof magic) || std::memcmp(magic, kTypeLibraryMagic, sizeof magic) != 0)
        return false;
    in.seekg(0, std::ios::end);
    const std::streamoff size = in.tellg();
    // tellg gives -1 on failure, hence the test for a negative size. Returning true keeps
    // LoadTypeLib from treating a file with the right magic as a module.
    if (size < 0 || static_cast<std::uint64_t>(size) > kMaxTypeLibrarySize) {
        bytes.clear();  // too large: reported as unreadable data
        bytes.push_back(0);
        return true;
    }
    bytes.resize(static_cast<std::size_t>(size));
    // Reading starts over from the beginning because the magic is part of the bytes that
    // ReadTypeLibrary expects.
    in.seekg(0);
    in.read(reinterpret_cast<char*>(bytes.data()), size);
    // A short read is reported like a file that is too large: one zero byte replaces the partial
    // data.
    if (!in) bytes.assign(1, 0);
    return true;
}

}  // namespace

std::shared_ptr<const TypeLibraryModel> ReadTypeLibraryModel(const std::uint8_t* bytes,
                                                             std::size_t size, std::string& error) {
    TypeLibraryData data;
    // Nothing is built until the whole input has been parsed. On failure the result is null and
    // error carries the reason.
    if (!ReadTypeLibrary(bytes, size, data, error)) return nullptr;
    auto model = std::make_shared<TypeLibraryModel>();
    model->libid = GuidFromBytes(data.libid);
    model->major = data.major;
    model->minor = data.minor;
    model->lcid = data.lcid;
    model->flags = data.flags;
    model->name = Utf16ToWide(data.name);
    model->help = Utf16ToWide(data.help);
    for (const TypeLibraryType& type : data.types) {
        TypeEntry& entry = model->types.emplace_back();
        entry.kind = static_cast<TYPEKIND>(type.kind);
        entry.guid = GuidFromBytes(type.guid);
        entry.name = Utf16ToWide(type.name);
        entry.help = Utf16ToWide(type.help);
        entry.flags = type.flags;
        // Slots follow the entries common to dispatch interfaces, in the order of the file: the
        // first member gets kDispatchSlots, the second kDispatchSlots + 1. GetFuncDesc turns them
        // into byte offsets.
        UINT slot = kDispatchSlots;
        for (const TypeLibraryMember& member : type.members) {
            TypeMember& out = entry.members.emplace_back();
            out.id = member.id;
            out.kind = static_cast<INVOKEKIND>(member.invoke_kind);
            out.name = Utf16ToWide(member.name);
            out.help = Utf16ToWide(member.help);
            out.slot = slot++;
            for (const TypeLibraryParam& param : member.params) {
                out.params.push_back({Utf16ToWide(param.name), param.vt, param.flags});
            }
        }
        for (const TypeLibraryImpl& impl : type.impls) {
            entry.impls.push_back({impl.type, static_cast<INT>(impl.flags)});
        }
    }
    return model;
}

// model must not be null, as TypeLib reads through it without a check. On failure *library is
// null.
HRESULT CreateTypeLib(std::shared_ptr<const TypeLibraryModel> model, ITypeLib** library) noexcept {
    *library = new (std::nothrow) TypeLib(std::move(model));
    return *library == nullptr ? E_OUTOFMEMORY : S_OK;
}

}  // namespace platform::detail

HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) noexcept try {
    if (szFile == nullptr || pptlib == nullptr) return E_INVALIDARG;
    *pptlib = nullptr;
    std::wstring path = szFile;
    std::vector<std::uint8_t> bytes;
    // The file's content decides, not its extension: whatever does not start as a type library is
    // taken for a module.
    if (!platform::detail::ReadTypeLibraryFile(path, bytes)) {
        // A module: its resource 1, or the one that a final "\N" names.
        WORD id = 1;
        const std::size_t slash = path.find_last_of(L"\\/");
        // The slash and at most five digits may remain at the end, so the number fits an unsigned
        // long. A path that ends in its slash is not numbered.
        const bool numbered =
            slash != std::wstring::npos && slash + 1 < path.size() && path.size() - slash <= 6 &&
            path.find_first_not_of(L"0123456789", slash + 1) == std::wstring::npos;
        // For a path ending in app.dll\2, id becomes 2 and the path is cut back to app.dll. If a
        // file with the full path exists, its digits are just a name and resource 1 is used.
        if (numbered && !platform::detail::FileExists(path)) {
            const unsigned long number = std::wcstoul(path.c_str() + slash + 1, nullptr, 10);
            // Five digits reach 99999, but a resource id has 16 bits; without this test the cast
            // would select another resource.
            if (number == 0 || number > 0xFFFF) return TYPE_E_CANTLOADLIBRARY;
            id = static_cast<WORD>(number);
            path.resize(slash);
        }
        RETURN_IF_FAILED(platform::detail::ModuleResource(path, id, bytes));
    }
    std::string error;
    auto model = platform::detail::ReadTypeLibraryModel(bytes.data(), bytes.size(), error);
    // The text in error is dropped; the caller learns only that the data could not be read.
    if (model == nullptr) return TYPE_E_INVDATAREAD;
    return platform::detail::CreateTypeLib(std::move(model), pptlib);
}
CATCH_RETURN()

HRESULT DispGetIDsOfNames(ITypeInfo* ptinfo, LPOLESTR* rgszNames, UINT cNames,
                          DISPID* rgdispid) noexcept {
    // Only the type info is checked here; the other arguments are left to its own method.
    if (ptinfo == nullptr) return E_INVALIDARG;
    return ptinfo->GetIDsOfNames(rgszNames, cNames, rgdispid);
}

HRESULT DispInvoke(void* _this, ITypeInfo* ptinfo, DISPID dispidMember, WORD wFlags,
                   DISPPARAMS* pparams, VARIANT* pvarResult, EXCEPINFO* pexcepinfo,
                   UINT* puArgErr) noexcept {
    if (ptinfo == nullptr) return E_INVALIDARG;
    // _this becomes the instance on which the member is called, so it must be an object of the
    // interface that ptinfo describes.
    return ptinfo->Invoke(_this, dispidMember, wFlags, pparams, pvarResult, pexcepinfo, puArgErr);
}
