// Type libraries: a real server's TYPELIB resource loaded from the module and from a file,
// registered and removed with exact keys, and its dual object called through IDispatch with
// conversions, named arguments and every error Invoke reports.
#include "com/type_library.h"

#include "modules/calc_server.h"

#include "com/activation.h"
#include "com/error_info.h"
#include "com/owners.h"
#include "kernel/module_loader.h"
#include "kernel/module_resources.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"
#include "testing/variant_builders.h"

#include <gtest/gtest.h>

#include <atomic>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using platform::com_ptr;
using platform::unique_bstr;
using platform::unique_variant;
namespace vb = platform::testing;

std::wstring ModuleFile() {
    // Each char becomes one wchar_t, so the folder is expected to be plain ASCII.
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/libcalcsample.so";
}

std::wstring Text(REFGUID guid) {
    // A GUID in braces takes 38 characters, 32 digits, 4 hyphens and 2 braces, and the terminator
    // makes 39.
    wchar_t text[39];
    StringFromGUID2(guid, text, 39);
    return text;
}

// The text of a value under HKEY_CLASSES_ROOT; "<absent>" when it is not there.
std::wstring ClassesValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024];
    // The size is given in bytes, not characters. A value of another type than REG_SZ, or one too
    // long for the buffer, also reads as "<absent>".
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return L"<absent>";
    }
    return buffer;
}

bool KeyExists(const std::wstring& key) {
    HKEY handle = nullptr;
    if (RegOpenKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, KEY_READ, &handle) != ERROR_SUCCESS) {
        return false;
    }
    RegCloseKey(handle);
    return true;
}

// A number in a VARIANT owns no memory, so these values can be copied and dropped without
// VariantClear.
VARIANT I4(LONG value) {
    VARIANT v{};
    v.vt = VT_I4;
    v.lVal = value;
    return v;
}

VARIANT R8(DOUBLE value) {
    VARIANT v{};
    v.vt = VT_R8;
    v.dblVal = value;
    return v;
}

// Sets a text value under HKEY_CLASSES_ROOT, creating the key.
void SetClassesValue(const std::wstring& key, const std::wstring& text) {
    // ASSERT leaves this function at once, so the handle is used and closed only when the key was
    // really opened.
    HKEY handle = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_WRITE, nullptr,
                              &handle, nullptr),
              ERROR_SUCCESS);
    // A REG_SZ value is stored with its terminator, and its size is counted in bytes, hence the
    // added 1 and the multiplication.
    EXPECT_EQ(
        RegSetValueExW(handle, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>((text.size() + 1) * sizeof(wchar_t))),
        ERROR_SUCCESS);
    RegCloseKey(handle);
}

// The module's file as the loader names it (and so as registration writes it).
std::wstring LoadedPath() {
    // The path that registration writes comes from the loaded module, which may spell it
    // differently from ModuleFile(). Asking the loader the same way gives the tests the exact
    // text, and the name must be read before the module is released.
    const HMODULE module = LoadLibraryW(ModuleFile().c_str());
    wchar_t path[4096] = {};
    GetModuleFileNameW(module, path, 4096);
    FreeLibrary(module);
    return path;
}

template <class Function>
Function Export(HMODULE module, const char* name) {
    // The caller supplies the true signature of the export; nothing checks it. The step through a
    // plain function pointer turns the general result of GetProcAddress into that type.
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Base for tests that load the sample server. Registration goes to the registry that the base
// class sets up for the test, and modules left loaded by COM are released before that registry is
// taken down.
class TypeLibrary : public platform::testing::TemporaryRegistryTest {
protected:
    void TearDown() override {
        // Modules of servers without live objects are unloaded first, while the test's registry
        // still stands. A derived fixture has to drop its objects before this runs.
        CoFreeUnusedLibraries();
        TemporaryRegistryTest::TearDown();
    }
    // Calls the server's exported entry point, as regsvr32 would.
    void Server(const char* entry) {
        // The module is held only for the one call. What the entry point leaves behind is in the
        // registry, so nothing needs the code afterwards.
        const HMODULE module = LoadLibraryW(ModuleFile().c_str());
        ASSERT_NE(module, nullptr);
        EXPECT_EQ(Export<HRESULT (*)()>(module, entry)(), S_OK) << entry;
        EXPECT_TRUE(FreeLibrary(module));
    }
    com_ptr<ITypeLib> Load(const std::wstring& path = ModuleFile()) {
        com_ptr<ITypeLib> library;
        // A failure is recorded but does not stop the caller, which gets a null pointer back.
        // Tests that go on to use the library check it with ASSERT_TRUE.
        EXPECT_EQ(LoadTypeLib(path.c_str(), library.put()), S_OK);
        return library;
    }
    // The bytes of the server's TYPELIB resource 1.
    std::vector<char> ResourceBytes() {
        const HMODULE module = LoadLibraryW(ModuleFile().c_str());
        const HRSRC found = FindResourceW(module, MAKEINTRESOURCEW(1), L"TYPELIB");
        const auto* data = static_cast<const char*>(LockResource(LoadResource(module, found)));
        // The resource data lies inside the mapped module, so it is copied before FreeLibrary; a
        // pointer kept beyond that would point to unmapped memory.
        std::vector<char> bytes(data, data + SizeofResource(module, found));
        FreeLibrary(module);
        return bytes;
    }
    std::wstring WriteFile(const std::string& name, const std::vector<char>& bytes) {
        // The stream is a temporary, closed at the end of this statement. The file is therefore
        // complete on disk before its path is handed out.
        std::ofstream(root() / name, std::ios::binary).write(bytes.data(), bytes.size());
        return (root() / name).wstring();
    }
};

// The library, its types and their members as the resource describes them.
TEST_F(TypeLibrary, LoadsTheModulesDescription) {
    const com_ptr<ITypeLib> library = Load();
    ASSERT_TRUE(library);
    // Valid indexes are 0 to 2. Index 3, just past the end, is what the failing lookups of this
    // test use.
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);
    TLIBATTR* lib = nullptr;
    ASSERT_EQ(library->GetLibAttr(&lib), S_OK);
    EXPECT_EQ(lib->guid, LIBID_CalcLib);
    EXPECT_EQ(lib->wMajorVerNum, 1);
    EXPECT_EQ(lib->wMinorVerNum, 2);
    EXPECT_EQ(lib->syskind, SYS_WIN64);
    // Attributes and function descriptions are lent by the object that gave them and must go back
    // to that same object, so each Get here has its matching Release.
    library->ReleaseTLibAttr(lib);
    unique_bstr name, help;
    // Index -1 stands for the library itself; indexes from 0 upwards name its types.
    ASSERT_EQ(library->GetDocumentation(-1, name.put(), help.put(), nullptr, nullptr), S_OK);
    EXPECT_STREQ(name.get(), L"CalcLib");
    EXPECT_STREQ(help.get(), L"Калькулятор 1.2");
    ASSERT_EQ(library->GetDocumentation(1, name.put(), nullptr, nullptr, nullptr), S_OK);
    EXPECT_STREQ(name.get(), L"_ICalcEvents");
    EXPECT_EQ(library->GetDocumentation(3, name.put(), nullptr, nullptr, nullptr),
              TYPE_E_ELEMENTNOTFOUND);

    com_ptr<ITypeInfo> calc;
    ASSERT_EQ(library->GetTypeInfoOfGuid(platform::uuid_of<ICalc>(), calc.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(calc->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_DISPATCH);
    EXPECT_EQ(attr->cFuncs, 8);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FDUAL | TYPEFLAG_FOLEAUTOMATION | TYPEFLAG_FDISPATCHABLE);
    EXPECT_EQ(attr->cbSizeVft, 15 * sizeof(void*));  // IUnknown, IDispatch, then its own 8
    calc->ReleaseTypeAttr(attr);

    // Members: the dispatch view, the retval as the result, out parameters as pointers.
    struct Member {
        // Index and member id are different things. Indexes 2 and 3 both have id 3, because the
        // get and the put of a property are two functions of one member.
        UINT index;
        MEMBERID id;
        INVOKEKIND kind;
        SHORT params, optional;
        VARTYPE result;
        // A pointer is packed into one number with the type it points to in the high byte: VT_PTR
        // is 0x1A and VT_I4 is 3, which gives 0x031A.
        std::vector<VARTYPE> types;  // VT_PTR | pointee for pointers
        std::vector<USHORT> flags;
    } members[] = {
        {0, 1, INVOKE_FUNC, 2, 0, VT_I4, {VT_I4, VT_I4}, {PARAMFLAG_FIN, PARAMFLAG_FIN}},
        {2, 3, INVOKE_PROPERTYGET, 0, 0, VT_BSTR, {}, {}},
        {3, 3, INVOKE_PROPERTYPUT, 1, 0, VT_VOID, {VT_BSTR}, {PARAMFLAG_FIN}},
        {5,
         5,
         INVOKE_FUNC,
         2,
         0,
         VT_VOID,
         {VT_PTR | (VT_I4 << 8), VT_PTR | (VT_VARIANT << 8)},
         {PARAMFLAG_FIN | PARAMFLAG_FOUT, PARAMFLAG_FIN | PARAMFLAG_FOUT}},
        {6,
         6,
         INVOKE_FUNC,
         2,
         1,
         VT_VARIANT,
         {VT_VARIANT, VT_VARIANT},
         {PARAMFLAG_FIN, PARAMFLAG_FIN | PARAMFLAG_FOPT}},
    };
    for (const Member& m : members) {
        FUNCDESC* desc = nullptr;
        ASSERT_EQ(calc->GetFuncDesc(m.index, &desc), S_OK);
        EXPECT_EQ(desc->memid, m.id) << m.index;
        EXPECT_EQ(desc->invkind, m.kind) << m.index;
        EXPECT_EQ(desc->funckind, FUNC_DISPATCH) << m.index;
        // Seven slots come before the interface's own, three of IUnknown and four of IDispatch.
        // Index 6 is therefore slot 13, at 104 bytes with 8-byte pointers.
        EXPECT_EQ(desc->oVft, static_cast<SHORT>((7 + m.index) * sizeof(void*))) << m.index;
        EXPECT_EQ(desc->cParamsOpt, m.optional) << m.index;
        EXPECT_EQ(desc->elemdescFunc.tdesc.vt, m.result) << m.index;
        // This check has to stop the test, because the loop below uses the count from the library
        // to index the expected types and flags.
        ASSERT_EQ(desc->cParams, m.params) << m.index;
        for (SHORT i = 0; i < desc->cParams; ++i) {
            const TYPEDESC& type = desc->lprgelemdescParam[i].tdesc;
            const VARTYPE seen = type.vt == VT_PTR
                                     ? static_cast<VARTYPE>(VT_PTR | (type.lptdesc->vt << 8))
                                     : type.vt;
            EXPECT_EQ(seen, m.types[i]) << m.index << " parameter " << i;
            EXPECT_EQ(desc->lprgelemdescParam[i].paramdesc.wParamFlags, m.flags[i]) << m.index;
        }
        calc->ReleaseFuncDesc(desc);
    }
    FUNCDESC* past = nullptr;
    // Eight functions have indexes 0 to 7, so 8 is the first one past the end.
    EXPECT_EQ(calc->GetFuncDesc(8, &past), TYPE_E_ELEMENTNOTFOUND);

    BSTR names[4] = {};
    UINT count = 0;
    // The call takes a member id. The member's own name comes first and its parameters follow, so
    // Add with two parameters gives three names although there is room for four.
    ASSERT_EQ(calc->GetNames(1, names, 4, &count), S_OK);
    ASSERT_EQ(count, 3u);  // the retval is no argument
    EXPECT_STREQ(names[0], L"Add");
    EXPECT_STREQ(names[2], L"b");
    // Each name is a BSTR that now belongs to the caller.
    for (UINT i = 0; i < count; ++i) SysFreeString(names[i]);
    ASSERT_EQ(calc->GetDocumentation(1, nullptr, help.put(), nullptr, nullptr), S_OK);
    EXPECT_STREQ(help.get(), L"Сумма");

    com_ptr<ITypeInfo> unknown;
    EXPECT_EQ(library->GetTypeInfoOfGuid(CLSID_NULL, unknown.put()), TYPE_E_ELEMENTNOTFOUND);
    EXPECT_EQ(library->GetTypeInfo(3, unknown.put()), TYPE_E_ELEMENTNOTFOUND);
    // Neither failed lookup may leave something in the out pointer.
    EXPECT_FALSE(unknown);
}

// A class names its interfaces; the first of each direction is the default.
TEST_F(TypeLibrary, ClassReferencesItsInterfaces) {
    const com_ptr<ITypeLib> library = Load();
    com_ptr<ITypeInfo> calc;
    ASSERT_EQ(library->GetTypeInfoOfGuid(CLSID_Calc, calc.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(calc->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->cImplTypes, 2);
    EXPECT_EQ(attr->wTypeFlags, TYPEFLAG_FCANCREATE);
    calc->ReleaseTypeAttr(attr);
    // In the order of the class's description: the incoming interface first, then the outgoing
    // one, which is marked as a source. Both carry the default flag, one for each direction.
    const struct {
        const IID* iid;
        INT flags;
    } impls[] = {{&platform::uuid_of<ICalc>(), IMPLTYPEFLAG_FDEFAULT},
                 {&DIID__ICalcEvents, IMPLTYPEFLAG_FDEFAULT | IMPLTYPEFLAG_FSOURCE}};
    for (UINT i = 0; i < 2; ++i) {
        HREFTYPE ref = 0;
        // A class does not hand out its interfaces directly. It gives a reference number, which
        // GetRefTypeInfo of the same type information turns into the interface's description.
        ASSERT_EQ(calc->GetRefTypeOfImplType(i, &ref), S_OK);
        INT flags = -1;
        EXPECT_EQ(calc->GetImplTypeFlags(i, &flags), S_OK);
        EXPECT_EQ(flags, impls[i].flags) << i;
        com_ptr<ITypeInfo> referenced;
        ASSERT_EQ(calc->GetRefTypeInfo(ref, referenced.put()), S_OK);
        ASSERT_EQ(referenced->GetTypeAttr(&attr), S_OK);
        EXPECT_EQ(attr->guid, *impls[i].iid) << i;
        referenced->ReleaseTypeAttr(attr);
    }
    HREFTYPE ref = 0;
    EXPECT_EQ(calc->GetRefTypeOfImplType(2, &ref), TYPE_E_ELEMENTNOTFOUND);
    com_ptr<ITypeInfo> none;
    // 77 is not a reference that this type information gave out.
    EXPECT_EQ(calc->GetRefTypeInfo(77, none.put()), E_INVALIDARG);
    com_ptr<ITypeLib> containing;
    UINT index = 9;
    ASSERT_EQ(calc->GetContainingTypeLib(containing.put(), &index), S_OK);
    EXPECT_EQ(index, 2u);
    // The type leads back to the very library object it came from, not to a second copy. The index
    // 9 set before the call is replaced by 2, the place of the class among the three types.
    EXPECT_EQ(containing.get(), library.get());
}

// The same bytes read from a file; broken files and missing ones fail with their own codes.
TEST_F(TypeLibrary, LoadsFromFilesAndRefusesBrokenOnes) {
    std::vector<char> bytes = ResourceBytes();
    // A plausible size is required before three bytes are cut from the end below.
    ASSERT_GT(bytes.size(), 100u);
    const com_ptr<ITypeLib> library = Load(WriteFile("calc.tlb", bytes));
    ASSERT_TRUE(library);
    EXPECT_EQ(library->GetTypeInfoCount(), 3u);

    std::vector<char> cut(bytes.begin(), bytes.end() - 3);
    std::vector<char> longer = bytes;
    longer.push_back(0);
    // The codes separate two kinds of failure. A file that is recognised as a library but whose
    // length does not fit its contents gives TYPE_E_INVDATAREAD; one that is missing, is something
    // else or lacks the resource gives TYPE_E_CANTLOADLIBRARY. In the last row the final "calc" of
    // the path is replaced, turning libcalcsample.so into libcomsample.so, a module without a type
    // library.
    struct Case {
        const char* label;
        std::wstring path;
        HRESULT expected;
    } cases[] = {
        {"cut short", WriteFile("cut.tlb", cut), TYPE_E_INVDATAREAD},
        {"trailing bytes", WriteFile("longer.tlb", longer), TYPE_E_INVDATAREAD},
        {"no such file", (root() / "absent.tlb").wstring(), TYPE_E_CANTLOADLIBRARY},
        {"not a library", WriteFile("text.txt", {'h', 'i'}), TYPE_E_CANTLOADLIBRARY},
        {"no such resource", ModuleFile() + L"\\2", TYPE_E_CANTLOADLIBRARY},
        {"module without one",
         std::wstring(ModuleFile()).replace(ModuleFile().rfind(L"calc"), 4, L"com"),
         TYPE_E_CANTLOADLIBRARY},
    };
    for (const Case& c : cases) {
        com_ptr<ITypeLib> loaded;
        EXPECT_EQ(LoadTypeLib(c.path.c_str(), loaded.put()), c.expected) << c.label;
        EXPECT_FALSE(loaded) << c.label;
    }
    com_ptr<ITypeLib> numbered;
    // A backslash and a number after a module's path choose the resource by its number. Resource 1
    // loads, and 2 in the table above does not exist.
    EXPECT_EQ(LoadTypeLib((ModuleFile() + L"\\1").c_str(), numbered.put()), S_OK);
    EXPECT_EQ(LoadTypeLib(nullptr, numbered.put()), E_INVALIDARG);
}

// DllRegisterServer writes the library's and interfaces' keys as Windows lays them out;
// DllUnregisterServer takes them away again, leaving other libraries' keys alone.
TEST_F(TypeLibrary, RegistersAndUnregistersWithExactKeys) {
    // A foreign interface whose TypeLib value names another library. It is written before the
    // server registers, so that unregistering has something it must leave in place.
    const std::wstring other = L"Interface\\{11111111-2222-3333-4444-555555555555}";
    SetClassesValue(other + L"\\TypeLib", L"{11111111-2222-3333-4444-555555555556}");
    Server("DllRegisterServer");
    const std::wstring lib = L"TypeLib\\" + Text(LIBID_CalcLib);
    const std::wstring file = LoadedPath();
    // HELPDIR is expected to hold the module's folder without the trailing slash, so the path is
    // cut before its last one.
    const std::wstring folder = file.substr(0, file.rfind(L'/'));
    // The two interfaces expect different proxy classes: the dual ICalc has the one ending its
    // first group in 424, and the event interface the one ending in 420. The version is written
    // twice, as part of the library's key and as the Version value beside the interface's TypeLib.
    const struct {
        std::wstring key;
        const wchar_t* name;
        std::wstring value;
    } keys[] = {
        {lib + L"\\1.2", nullptr, L"Калькулятор 1.2"},
        {lib + L"\\1.2\\FLAGS", nullptr, L"0"},
        {lib + L"\\1.2\\HELPDIR", nullptr, folder},
        {lib + L"\\1.2\\0\\win64", nullptr, file},
        {L"Interface\\" + Text(platform::uuid_of<ICalc>()), nullptr, L"ICalc"},
        {L"Interface\\" + Text(platform::uuid_of<ICalc>()) + L"\\ProxyStubClsid", nullptr,
         L"{00020424-0000-0000-C000-000000000046}"},
        {L"Interface\\" + Text(platform::uuid_of<ICalc>()) + L"\\ProxyStubClsid32", nullptr,
         L"{00020424-0000-0000-C000-000000000046}"},
        {L"Interface\\" + Text(platform::uuid_of<ICalc>()) + L"\\TypeLib", nullptr,
         Text(LIBID_CalcLib)},
        {L"Interface\\" + Text(platform::uuid_of<ICalc>()) + L"\\TypeLib", L"Version", L"1.2"},
        {L"Interface\\" + Text(DIID__ICalcEvents), nullptr, L"_ICalcEvents"},
        {L"Interface\\" + Text(DIID__ICalcEvents) + L"\\ProxyStubClsid32", nullptr,
         L"{00020420-0000-0000-C000-000000000046}"},
    };
    for (const auto& k : keys) {
        EXPECT_EQ(ClassesValue(k.key, k.name), k.value) << k.key;
    }
    EXPECT_FALSE(KeyExists(L"Interface\\" + Text(CLSID_Calc))) << "classes get no interface key";

    // Found by version: the same major one with a minor one at least as high.
    const struct {
        // The library is registered as 1.2. A request for 1.0 or 1.2 finds it, 1.3 asks for more
        // than there is, and 2.0 differs in the major number.
        WORD major, minor;
        HRESULT expected;
    } versions[] = {{1, 0, S_OK},
                    {1, 2, S_OK},
                    {1, 3, TYPE_E_LIBNOTREGISTERED},
                    {2, 0, TYPE_E_LIBNOTREGISTERED}};
    for (const auto& v : versions) {
        com_ptr<ITypeLib> library;
        // The registration is under language 0, as the path 1.2\0\win64 shows. A request for
        // language 0x419 has no entry of its own and must fall back to it.
        EXPECT_EQ(LoadRegTypeLib(LIBID_CalcLib, v.major, v.minor, 0x419, library.put()), v.expected)
            << v.major << "." << v.minor;
        EXPECT_EQ(static_cast<bool>(library), v.expected == S_OK);
    }
    unique_bstr path;
    // The request names 1.0 and still gets the file registered for 1.2, by the same rule as
    // loading.
    ASSERT_EQ(QueryPathOfRegTypeLib(LIBID_CalcLib, 1, 0, 0, path.put()), S_OK);
    EXPECT_EQ(std::wstring(path.get()), file);

    Server("DllUnregisterServer");
    // The only version is gone, so the key of the library itself must go too and not stay behind
    // empty.
    EXPECT_FALSE(KeyExists(lib));
    EXPECT_FALSE(KeyExists(L"Interface\\" + Text(platform::uuid_of<ICalc>())));
    EXPECT_FALSE(KeyExists(L"Interface\\" + Text(DIID__ICalcEvents)));
    EXPECT_TRUE(KeyExists(other)) << "another library's interface stays";
    com_ptr<ITypeLib> gone;
    EXPECT_EQ(LoadRegTypeLib(LIBID_CalcLib, 1, 0, 0, gone.put()), TYPE_E_LIBNOTREGISTERED);
    // A second removal finds nothing and says so; it does not report success.
    EXPECT_EQ(UnRegisterTypeLib(LIBID_CalcLib, 1, 2, 0, SYS_WIN64), TYPE_E_LIBNOTREGISTERED);
}

// A registered server's object, created through the registry, called through IDispatch.
class Dispatch : public TypeLibrary {
protected:
    void SetUp() override {
        // The base sets up the test's registry first, because registration writes to it, and the
        // object can be created by its class id only after that registration.
        TypeLibrary::SetUp();
        Server("DllRegisterServer");
        ASSERT_EQ(CoCreateInstance(CLSID_Calc, nullptr, CLSCTX_INPROC_SERVER, IID_IDispatch,
                                   calc_.put_void()),
                  S_OK);
    }
    void TearDown() override {
        // The object is released before the base teardown, which unloads modules without live
        // objects. The other way round the server would still be in use when the unloading is
        // tried.
        calc_.reset();
        TypeLibrary::TearDown();
    }
    // Invokes member id with the arguments in call order (reversed into rgvarg here).
    HRESULT Call(DISPID id, WORD flags, std::vector<VARIANT> args, VARIANT* result = nullptr,
                 std::vector<DISPID> named = {}, UINT* arg_error = nullptr,
                 EXCEPINFO* exception = nullptr) {
        // DISPPARAMS holds the last argument first, so {2, 3} is passed as {3, 2}. The named list
        // is not reversed: its first id goes with the last of args. Error positions also count in
        // the reversed order, so 0 means the last argument.
        std::vector<VARIANT> reversed(args.rbegin(), args.rend());
        // The structure only points into the local vectors, which stay alive until Invoke has
        // returned.
        DISPPARAMS params{reversed.data(), named.data(), static_cast<UINT>(reversed.size()),
                          static_cast<UINT>(named.size())};
        return calc_->Invoke(id, IID_NULL, 0, flags, &params, result, exception, arg_error);
    }
    // A VT_BSTR that the test keeps alive in texts_.
    VARIANT Str(const wchar_t* text) {
        // The VARIANT borrows the string and texts_ owns it. When the vector grows, the owners
        // move but the strings stay where they are, so VARIANTs made earlier remain valid.
        texts_.emplace_back(SysAllocString(text));
        VARIANT v{};
        v.vt = VT_BSTR;
        v.bstrVal = texts_.back().get();
        return v;
    }

    com_ptr<IDispatch> calc_;
    std::vector<unique_bstr> texts_;
};

// Each flag with its arguments converted to the declared types.
TEST_F(Dispatch, InvokesWithConversions) {
    VARIANT empty{};
    VARIANT on{};
    on.vt = VT_BOOL;
    on.boolVal = VARIANT_TRUE;
    // The results show the conversions. "40" and 1.6 become 40 and 2, giving 42. In member 7
    // VARIANT_TRUE counts as 1, not -1: 1 + 3 + 1.5 + 10000000000 = 10000000005.5. The results of
    // member 6 match the VT numbers of its arguments, the first times 100 plus the second: 310 is
    // VT_I4 (3) with VT_ERROR (10) for the argument left out, and 800 is VT_BSTR (8) with VT_EMPTY
    // (0).
    const struct Case {
        const char* label;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        std::wstring expected;  // the result as vb::Describe gives it
    } cases[] = {
        {"longs", 1, DISPATCH_METHOD, {I4(2), I4(3)}, L"I4 5"},
        {"text and real to long", 1, DISPATCH_METHOD, {Str(L"40"), R8(1.6)}, L"I4 42"},
        {"method or get", 1, DISPATCH_METHOD | DISPATCH_PROPERTYGET, {I4(1), I4(1)}, L"I4 2"},
        {"text result", 2, DISPATCH_METHOD, {Str(L"x"), I4(2)}, L"BSTR 'x2'"},
        {"registers of every kind",
         7,
         DISPATCH_METHOD,
         {on, I4(3), R8(1.5), Str(L"10000000000")},
         L"R8 10000000005.5"},
        {"false and negatives",
         7,
         DISPATCH_METHOD,
         {I4(0), I4(-3), R8(-0.25), I4(-1)},
         L"R8 -4.25"},
        {"optional left out", 6, DISPATCH_METHOD, {I4(1)}, L"I4 310"},
        {"optional given", 6, DISPATCH_METHOD, {Str(L"a"), empty}, L"I4 800"},
    };
    for (const Case& c : cases) {
        unique_variant result;
        UINT arg_error = 99;
        EXPECT_EQ(Call(c.id, c.flags, c.args, result.put(), {}, &arg_error), S_OK) << c.label;
        EXPECT_EQ(vb::Describe(*result.get()), c.expected) << c.label;
    }
}

// A put takes its value as the named argument DISPID_PROPERTYPUT, converted; the get returns
// it; method arguments can be named by their parameter ids.
TEST_F(Dispatch, PutsPropertiesAndTakesNamedArguments) {
    unique_variant result;
    // The property holds text, so the number 42 is converted on the way in and the get below
    // returns it as a BSTR.
    EXPECT_EQ(Call(3, DISPATCH_PROPERTYPUT, {I4(42)}, result.put(), {DISPID_PROPERTYPUT}), S_OK);
    EXPECT_EQ(result->vt, VT_EMPTY) << "a put has no result";
    ASSERT_EQ(Call(3, DISPATCH_PROPERTYGET, {}, result.put()), S_OK);
    EXPECT_EQ(vb::Describe(*result.get()), L"BSTR '42'");

    // Names without case: Add's "B" and "a" are its parameters 1 and 0.
    std::wstring names[] = {L"aDD", L"B", L"a"};
    LPOLESTR pointers[] = {names[0].data(), names[1].data(), names[2].data()};
    DISPID ids[3] = {};
    // The first name is looked up among the members, the others among that member's parameters.
    // That is why ids[0] and ids[1] can both be 1 here: one is the id of Add, the other the
    // position of b.
    ASSERT_EQ(calc_->GetIDsOfNames(IID_NULL, pointers, 3, 0, ids), S_OK);
    EXPECT_EQ(ids[0], 1);
    EXPECT_EQ(ids[1], 1);
    EXPECT_EQ(ids[2], 0);
    // Named arguments first, in rgvarg order: b = 10 (named), then a = 5 (named).
    VARIANT args[] = {I4(10), I4(5)};
    DISPID named[] = {1, 0};
    // Built by hand instead of through Call, because the arguments are already in the order that
    // DISPPARAMS wants.
    DISPPARAMS params{args, named, 2, 2};
    ASSERT_EQ(
        calc_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr),
        S_OK);
    EXPECT_EQ(vb::Describe(*result.get()), L"I4 15");

    std::wstring wrong[] = {L"Name", L"nope"};
    LPOLESTR wrong_pointers[] = {wrong[0].data(), wrong[1].data()};
    // One unknown name fails the whole call, yet the names that were found still get their ids:
    // Name is member 3, and only nope becomes DISPID_UNKNOWN.
    EXPECT_EQ(calc_->GetIDsOfNames(IID_NULL, wrong_pointers, 2, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], 3);
    EXPECT_EQ(ids[1], DISPID_UNKNOWN);
    // Moving the array on by one puts nope in the first place, where it is looked up as a member
    // instead of a parameter.
    EXPECT_EQ(calc_->GetIDsOfNames(IID_NULL, wrong_pointers + 1, 1, 0, ids), DISP_E_UNKNOWNNAME);
    EXPECT_EQ(ids[0], DISPID_UNKNOWN);
}

// In-out arguments are references the member writes through.
TEST_F(Dispatch, WritesThroughReferences) {
    LONG number = 21;
    VARIANT target{};
    target.vt = VT_I4;
    target.lVal = 1;
    ASSERT_EQ(Call(5, DISPATCH_METHOD,
                   {vb::Ref(VT_BYREF | VT_I4, &number), vb::Ref(VT_BYREF | VT_VARIANT, &target)}),
              S_OK);
    // The member has doubled the caller's own variable, 21 to 42, and has replaced the number in
    // target by a text.
    EXPECT_EQ(number, 42);
    EXPECT_EQ(vb::Describe(target), L"BSTR 'done'");
    // target now owns the string written into it, so it has to be cleared here.
    ASSERT_EQ(VariantClear(&target), S_OK);
}

// Every error with its exact code, the argument it names, and no result.
TEST_F(Dispatch, ReportsEachError) {
    LONG number = 0;
    // Positions count from the last argument: in "first not a number" the bad value is at 1, in
    // "second not a number" at 0. In "named twice" the last argument is named 0, and the unnamed
    // one also belongs to parameter 0. In "named gap" the only argument is named 1, so parameter 0
    // has no value. A wrong count or a missing parameter concerns no single argument, and the
    // position stays at 99.
    const struct Case {
        const char* label;
        DISPID id;
        WORD flags;
        std::vector<VARIANT> args;
        std::vector<DISPID> named;
        HRESULT expected;
        UINT arg_error;  // 99: left alone
    } cases[] = {
        {"unknown member", 99, DISPATCH_METHOD, {}, {}, DISP_E_MEMBERNOTFOUND, 99},
        {"method as put",
         1,
         DISPATCH_PROPERTYPUT,
         {I4(1)},
         {DISPID_PROPERTYPUT},
         DISP_E_MEMBERNOTFOUND,
         99},
        {"method as get", 4, DISPATCH_PROPERTYGET, {I4(1)}, {}, DISP_E_MEMBERNOTFOUND, 99},
        {"too few", 1, DISPATCH_METHOD, {I4(1)}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"too many", 1, DISPATCH_METHOD, {I4(1), I4(2), I4(3)}, {}, DISP_E_BADPARAMCOUNT, 99},
        {"second not a number",
         1,
         DISPATCH_METHOD,
         {I4(1), Str(L"abc")},
         {},
         DISP_E_TYPEMISMATCH,
         0},
        {"first not a number",
         1,
         DISPATCH_METHOD,
         {Str(L"abc"), I4(1)},
         {},
         DISP_E_TYPEMISMATCH,
         1},
        {"out of range", 1, DISPATCH_METHOD, {R8(1e20), I4(1)}, {}, DISP_E_OVERFLOW, 1},
        {"value for a reference", 5, DISPATCH_METHOD, {I4(1), I4(2)}, {}, DISP_E_TYPEMISMATCH, 1},
        {"wrong reference type",
         5,
         DISPATCH_METHOD,
         {vb::Ref(VT_BYREF | VT_I4, &number), vb::Ref(VT_BYREF | VT_I4, &number)},
         {},
         DISP_E_TYPEMISMATCH,
         0},
        {"put without its name", 3, DISPATCH_PROPERTYPUT, {I4(1)}, {}, DISP_E_PARAMNOTOPTIONAL, 99},
        {"put with another name", 3, DISPATCH_PROPERTYPUT, {I4(1)}, {5}, DISP_E_PARAMNOTFOUND, 0},
        {"unknown parameter id", 1, DISPATCH_METHOD, {I4(1), I4(2)}, {7}, DISP_E_PARAMNOTFOUND, 0},
        {"named twice", 1, DISPATCH_METHOD, {I4(1), I4(2)}, {0}, DISP_E_PARAMNOTFOUND, 0},
        {"named gap", 1, DISPATCH_METHOD, {I4(1)}, {1}, DISP_E_PARAMNOTOPTIONAL, 99},
    };
    for (const Case& c : cases) {
        // Made anew for each case, so that a result left by one call cannot hide that the next one
        // wrote something.
        unique_variant result;
        UINT arg_error = 99;
        EXPECT_EQ(Call(c.id, c.flags, c.args, result.put(), c.named, &arg_error), c.expected)
            << c.label;
        EXPECT_EQ(arg_error, c.arg_error) << c.label;
        EXPECT_EQ(result->vt, VT_EMPTY) << c.label;
    }
    // The object's own failure: its error object in EXCEPINFO, or the failure itself.
    EXCEPINFO exception{};
    // Member 4 fails with the code it is given. When the caller passes an EXCEPINFO, Invoke
    // returns the general DISP_E_EXCEPTION and the real code moves into scode.
    EXPECT_EQ(Call(4, DISPATCH_METHOD, {I4(static_cast<LONG>(E_ACCESSDENIED))}, nullptr, {},
                   nullptr, &exception),
              DISP_E_EXCEPTION);
    EXPECT_EQ(exception.scode, E_ACCESSDENIED);
    EXPECT_STREQ(exception.bstrDescription, L"Отказ");
    EXPECT_STREQ(exception.bstrSource, L"CalcSample.Calc.1");
    // The strings in EXCEPINFO belong to the caller. SysFreeString accepts null, so a string that
    // was not filled in needs no check.
    SysFreeString(exception.bstrDescription);
    SysFreeString(exception.bstrSource);
    SysFreeString(exception.bstrHelpFile);
    com_ptr<IErrorInfo> taken;
    EXPECT_EQ(GetErrorInfo(0, taken.put()), S_FALSE) << "EXCEPINFO took the error object";
    // Without an EXCEPINFO there is nowhere to put the details, and the member's own code comes
    // back directly.
    EXPECT_EQ(Call(4, DISPATCH_METHOD, {I4(static_cast<LONG>(E_ACCESSDENIED))}), E_ACCESSDENIED);

    UINT count = 0;
    EXPECT_EQ(calc_->GetTypeInfoCount(&count), S_OK);
    EXPECT_EQ(count, 1u);
    com_ptr<ITypeInfo> info;
    // The object has one type description, at index 0, so 1 is already out of range.
    EXPECT_EQ(calc_->GetTypeInfo(1, 0, info.put()), DISP_E_BADINDEX);
    ASSERT_EQ(calc_->GetTypeInfo(0, 0, info.put()), S_OK);
    EXPECT_EQ(calc_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, nullptr, nullptr, nullptr, nullptr),
              E_INVALIDARG);
}

// Threads that call at once, the first calls loading the type information together.
TEST_F(Dispatch, ConcurrentCallsShareOneTypeInfo) {
    constexpr int kThreads = 4, kCalls = 50;
    std::atomic<int> wrong{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        // t is copied, because the loop changes it while the thread runs. The threads share the
        // object and the counter, and the counter is atomic for that reason.
        threads.emplace_back([this, t, &wrong] {
            for (int i = 0; i < kCalls; ++i) {
                VARIANT args[] = {I4(i), I4(t * 1000)};
                DISPPARAMS params{args, nullptr, 2, 0};
                VARIANT result{};
                const HRESULT hr = calc_->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, &result,
                                                 nullptr, nullptr);
                // The expected sum differs for each thread and call: thread 3 in call 49 gets
                // 3049, and i stays below 1000. An answer that reached the wrong thread would be
                // counted. The comparison works on plain values, and the main thread does the
                // reporting after the join.
                if (hr != S_OK || result.vt != VT_I4 || result.lVal != t * 1000 + i) ++wrong;
            }
        });
    }
    // Both calc_ and wrong must outlive the threads, so they are joined before the count is read
    // and before the fixture releases the object.
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(wrong.load(), 0);
}

// The class information: the class's type and its default outgoing interface.
TEST_F(Dispatch, ProvidesClassInfo) {
    const com_ptr<IProvideClassInfo2> provider = calc_.query<IProvideClassInfo2>();
    com_ptr<ITypeInfo> info;
    ASSERT_EQ(provider->GetClassInfo(info.put()), S_OK);
    TYPEATTR* attr = nullptr;
    ASSERT_EQ(info->GetTypeAttr(&attr), S_OK);
    EXPECT_EQ(attr->typekind, TKIND_COCLASS);
    EXPECT_EQ(attr->guid, CLSID_Calc);
    info->ReleaseTypeAttr(attr);
    GUID source = GUID_NULL;
    EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, &source), S_OK);
    EXPECT_EQ(source, DIID__ICalcEvents);
    // An unknown kind is refused and also clears the output, so the id from the successful call
    // before does not remain in it.
    EXPECT_EQ(provider->GetGUID(2, &source), E_INVALIDARG);
    EXPECT_EQ(source, GUID_NULL);
    EXPECT_EQ(provider->GetGUID(GUIDKIND_DEFAULT_SOURCE_DISP_IID, nullptr), E_POINTER);
    // The older interface must be reachable by its own id too, not only through the extended one
    // asked for above.
    EXPECT_TRUE(calc_.try_query<IProvideClassInfo>());
}

// Without any registration, the object still serves IDispatch from its module's own library.
TEST_F(TypeLibrary, DispatchesFromTheModuleWhenUnregistered) {
    const HMODULE module = LoadLibraryW(ModuleFile().c_str());
    ASSERT_NE(module, nullptr);
    {
        // The factory, the object and the result live in this inner block so that they are
        // released before FreeLibrary. Releasing them later would call into a module that may
        // already be unloaded.
        com_ptr<IClassFactory> factory;
        // The class object is taken straight from the module's export, so neither the class id nor
        // the type library is looked up through a registration.
        ASSERT_EQ(Export<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(module, "DllGetClassObject")(
                      CLSID_Calc, IID_IClassFactory, factory.put_void()),
                  S_OK);
        com_ptr<IDispatch> calc;
        ASSERT_EQ(factory->CreateInstance(nullptr, IID_IDispatch, calc.put_void()), S_OK);
        VARIANT args[] = {I4(4), I4(3)};
        DISPPARAMS params{args, nullptr, 2, 0};
        unique_variant result;
        ASSERT_EQ(
            calc->Invoke(1, IID_NULL, 0, DISPATCH_METHOD, &params, result.put(), nullptr, nullptr),
            S_OK);
        EXPECT_EQ(vb::Describe(*result.get()), L"I4 7");
    }
    EXPECT_TRUE(FreeLibrary(module));
}

}  // namespace
