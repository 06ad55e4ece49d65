// A real in-process server registered from its script, created through the registry, used,
// aggregated, and unloaded once idle; and the activation errors.
#include "modules/sample_server.h"

#include "com/activation.h"
#include "com/error_info.h"
#include "com/owners.h"
#include "com/task_memory.h"
#include "kernel/module_loader.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <string>

namespace {

using platform::com_ptr;

// Widens the folder one char at a time, so the path to the test modules has to be ASCII.
std::wstring ModulePath(const std::wstring& name) {
    const std::string folder = TEST_MODULE_DIR;
    return std::wstring(folder.begin(), folder.end()) + L"/" + name;
}

// Nothing checks that Function matches the real signature of the export, so the caller must get it
// right. A name the module does not export gives null.
template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// The text of a value under HKEY_CLASSES_ROOT; "<absent>" when it is not there.
std::wstring ClassesValue(const std::wstring& key, const wchar_t* name = nullptr) {
    wchar_t buffer[1024];
    // The size is in bytes, not characters. A value of another type, or one too long for the
    // buffer, fails as well and also reads as "<absent>".
    DWORD size = sizeof buffer;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key.c_str(), name, RRF_RT_REG_SZ, nullptr, buffer, &size) !=
        ERROR_SUCCESS) {
        return L"<absent>";
    }
    return buffer;
}

// GetModuleHandleW adds no reference, so asking does not keep the server loaded.
bool ServerLoaded() { return GetModuleHandleW(L"comsample.dll") != nullptr; }

class InprocServer : public platform::testing::TemporaryRegistryTest {
protected:
    // Registers the server through its exported entry point, as regsvr32 would.
    void Register(const char* entry = "DllRegisterServer") {
        // The module is loaded only for this call and freed again, so registering leaves no
        // reference that would hide a failed unload later. A failed ASSERT here leaves this
        // helper, not the test that called it.
        const HMODULE module = LoadLibraryW(ModulePath(L"comsample.dll").c_str());
        ASSERT_NE(module, nullptr);
        const auto function = Export<HRESULT (*)()>(module, entry);
        ASSERT_NE(function, nullptr);
        EXPECT_EQ(function(), S_OK);
        EXPECT_TRUE(FreeLibrary(module));
    }
    void TearDown() override {
        // Idle servers are unloaded before the base class ends its part of the test.
        CoFreeUnusedLibraries();
        TemporaryRegistryTest::TearDown();
    }
};

TEST_F(InprocServer, RegistersFromItsScript) {
    Register();
    const std::wstring clsid = L"CLSID\\{5E1A7C10-3D2B-4A61-9F01-223344556610}";
    EXPECT_EQ(ClassesValue(clsid), L"Образец");
    EXPECT_EQ(ClassesValue(clsid, L"ProgID"), L"<absent>");  // a key, not a value
    EXPECT_EQ(ClassesValue(clsid + L"\\ProgID"), L"Sample.Object.1");
    // The expected path is what the loader itself reports for the module, since the registered
    // path need not be spelled like the one passed to LoadLibraryW.
    EXPECT_EQ(ClassesValue(clsid + L"\\InprocServer32"), [] {
        wchar_t path[4096];
        const HMODULE module = LoadLibraryW(ModulePath(L"comsample.dll").c_str());
        GetModuleFileNameW(module, path, 4096);
        FreeLibrary(module);
        return std::wstring(path);
    }());
    EXPECT_EQ(ClassesValue(clsid + L"\\InprocServer32", L"ThreadingModel"), L"Apartment");
    EXPECT_EQ(ClassesValue(clsid + L"\\TypeLib"), L"{5E1A7C10-3D2B-4A61-9F01-223344556620}");
    EXPECT_EQ(ClassesValue(L"Sample.Object\\CurVer"), L"Sample.Object.1");
    EXPECT_EQ(ClassesValue(L"Sample.Object.1\\CLSID"), L"{5E1A7C10-3D2B-4A61-9F01-223344556610}");

    // The second class takes the standard keys, its description from string 105.
    const std::wstring about = L"CLSID\\{5E1A7C10-3D2B-4A61-9F01-223344556611}";
    EXPECT_EQ(ClassesValue(about), L"Об образце");
    EXPECT_EQ(ClassesValue(about + L"\\InprocServer32", L"ThreadingModel"), L"Both");
    EXPECT_EQ(ClassesValue(about + L"\\ProgID"), L"SampleAbout.1");
    EXPECT_EQ(ClassesValue(L"SampleAbout.1\\CLSID"), L"{5E1A7C10-3D2B-4A61-9F01-223344556611}");

    // Unregistering must remove the keys of both classes but leave the CLSID key, which they share
    // with every other class.
    Register("DllUnregisterServer");
    EXPECT_EQ(ClassesValue(clsid), L"<absent>");
    EXPECT_EQ(ClassesValue(about), L"<absent>");
    EXPECT_EQ(ClassesValue(L"Sample.Object.1\\CLSID"), L"<absent>");
    HKEY classes = nullptr;
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &classes), ERROR_SUCCESS)
        << "NoRemove keeps CLSID";
    RegCloseKey(classes);
}

// Created through the registry; the server stays while an object or lock lives, then goes.
TEST_F(InprocServer, CreatedThroughTheRegistryAndUnloadedWhenIdle) {
    Register();
    // Registering has let the module go, so the creation below has to find the file through the
    // registry and load it.
    ASSERT_FALSE(ServerLoaded());
    com_ptr<ISample> sample;
    ASSERT_EQ(CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISample>(), sample.put_void()),
              S_OK);
    ASSERT_TRUE(ServerLoaded());
    LONG sum = 0;
    EXPECT_EQ(sample->Add(2, 3, &sum), S_OK);
    EXPECT_EQ(sum, 5);
    // A failure leaves an error object naming the class and interface.
    EXPECT_EQ(sample->Add(2, 3, nullptr), E_POINTER);
    com_ptr<IErrorInfo> error;
    ASSERT_EQ(GetErrorInfo(0, error.put()), S_OK);
    platform::unique_bstr message;
    ASSERT_EQ(error->GetDescription(message.put()), S_OK);
    EXPECT_STREQ(message.get(), L"Нет места для суммы");
    ASSERT_EQ(error->GetSource(message.put()), S_OK);
    EXPECT_STREQ(message.get(), L"Sample.Object.1");
    GUID guid{};
    EXPECT_EQ(error->GetGUID(&guid), S_OK);
    EXPECT_EQ(guid, platform::uuid_of<ISample>());
    error.reset();
    EXPECT_EQ(
        sample.query<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(platform::uuid_of<ISample>()),
        S_OK);
    // S_FALSE, not a failure code, is the answer for an interface without error information.
    EXPECT_EQ(sample.query<ISupportErrorInfo>()->InterfaceSupportsErrorInfo(IID_IClassFactory),
              S_FALSE);
    wchar_t text[64];
    EXPECT_EQ(sample->Text(200, text, 64), S_OK);
    EXPECT_EQ(std::wstring(text), L"Текст сервера");

    int starts = 0, ends = 0;
    // The handle comes without a reference of its own, so this look inside the server does not
    // affect the unload checks below.
    Export<void (*)(int*, int*)>(GetModuleHandleW(L"comsample.dll"), "SampleObjectMainCalls")(
        &starts, &ends);
    EXPECT_EQ(starts, 1);  // the sample class's own ObjectMain, once
    EXPECT_EQ(ends, 0);

    // From here each thing that keeps the server loaded is tested in turn: a living object, then a
    // lock, then a held class object. Only when all are gone may the call unload it.
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()) << "an object is alive";

    com_ptr<IClassFactory> factory;
    ASSERT_EQ(
        CoGetClassObject(CLSID_Sample, CLSCTX_ALL, nullptr, IID_IClassFactory, factory.put_void()),
        S_OK);
    // The lock belongs to the server, not to the factory, so it outlives both resets below and is
    // then the only thing holding the server.
    EXPECT_EQ(factory->LockServer(TRUE), S_OK);
    factory.reset();
    sample.reset();
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()) << "the server is locked";

    // The first factory is gone, so a new one is needed to undo the lock. This one then holds the
    // server by itself until it is reset.
    ASSERT_EQ(CoGetClassObject(CLSID_Sample, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               factory.put_void()),
              S_OK);
    EXPECT_EQ(factory->LockServer(FALSE), S_OK);
    CoFreeUnusedLibraries();
    EXPECT_TRUE(ServerLoaded()) << "a class object is held";
    factory.reset();
    CoFreeUnusedLibraries();
    EXPECT_FALSE(ServerLoaded());
}

// An outer object that aggregates the sample: the inner object's interfaces count on it.
class Outer : public IUnknown {
public:
    // Answers for IUnknown itself, so that the pair has one identity, and passes every other
    // interface to the inner object.
    HRESULT QueryInterface(REFIID riid, void** object) noexcept override {
        if (IsEqualIID(riid, IID_IUnknown)) {
            *object = this;
            AddRef();
            return S_OK;
        }
        return inner_->QueryInterface(riid, object);
    }
    // Only counts and never deletes, because the object lives on the stack of the test.
    ULONG AddRef() noexcept override { return ++count_; }
    ULONG Release() noexcept override { return --count_; }

    // The inner object's own IUnknown, the one that controls its lifetime. Interfaces fetched
    // through it count on the outer object instead.
    com_ptr<IUnknown> inner_;
    // Starts at 1 for the test itself.
    ULONG count_ = 1;
};

TEST_F(InprocServer, AggregationFollowsTheClass) {
    Register();
    Outer outer;
    // The outer object needs the inner object's own IUnknown to control it, so asking for another
    // interface at creation is refused.
    EXPECT_EQ(CoCreateInstance(CLSID_Sample, &outer, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISample>(), outer.inner_.put_void()),
              CLASS_E_NOAGGREGATION)
        << "only IUnknown may be asked for with an outer object";
    ASSERT_EQ(CoCreateInstance(CLSID_Sample, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               outer.inner_.put_void()),
              S_OK);
    ISample* sample = nullptr;
    ASSERT_EQ(outer.QueryInterface(platform::uuid_of<ISample>(), reinterpret_cast<void**>(&sample)),
              S_OK);
    // One for the test and one for the ISample pointer just fetched.
    EXPECT_EQ(outer.count_, 2u) << "the inner interface counts on the outer object";
    IUnknown* identity = nullptr;
    // Asked for IUnknown, the inner interface must lead back to the outer object, or a client
    // would see two identities for one object.
    ASSERT_EQ(sample->QueryInterface(IID_IUnknown, reinterpret_cast<void**>(&identity)), S_OK);
    EXPECT_EQ(identity, &outer);
    identity->Release();
    sample->Release();
    EXPECT_EQ(outer.count_, 1u);
    // Releases the inner object while the outer one, which it refers to, still exists.
    outer.inner_.reset();

    com_ptr<IUnknown> refused;
    EXPECT_EQ(CoCreateInstance(CLSID_SampleAbout, &outer, CLSCTX_INPROC_SERVER, IID_IUnknown,
                               refused.put_void()),
              CLASS_E_NOAGGREGATION);
    EXPECT_EQ(refused.get(), nullptr);
    com_ptr<ISample> about;
    ASSERT_EQ(CoCreateInstance(CLSID_SampleAbout, nullptr, CLSCTX_INPROC_SERVER,
                               platform::uuid_of<ISample>(), about.put_void()),
              S_OK);
    LONG product = 0;
    // The second class multiplies where the first adds, so 20 and not 9 shows which of the two was
    // created.
    EXPECT_EQ(about->Add(4, 5, &product), S_OK);
    EXPECT_EQ(product, 20);
}

TEST_F(InprocServer, ActivationErrors) {
    Register();
    // The two ids differ only in the last byte. Just the second gets a registry key, which names a
    // file that does not exist.
    const CLSID unknown = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 4}};
    const CLSID missing_file = {0x1, 0x2, 0x3, {0, 0, 0, 0, 0, 0, 0, 5}};
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExW(HKEY_CLASSES_ROOT,
                              L"CLSID\\{00000001-0002-0003-0000-000000000005}\\InprocServer32", 0,
                              nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    const std::wstring absent = ModulePath(L"absent.dll");
    // The size of a registry string is in bytes and includes the terminator.
    ASSERT_EQ(RegSetValueExW(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(absent.c_str()),
                             static_cast<DWORD>((absent.size() + 1) * sizeof(wchar_t))),
              ERROR_SUCCESS);
    RegCloseKey(key);
    struct Case {
        const char* label;
        const CLSID* clsid;
        DWORD context;
        HRESULT expected;
    } cases[] = {
        {"not registered", &unknown, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"server file missing", &missing_file, CLSCTX_INPROC_SERVER, CO_E_DLLNOTFOUND},
        {"local server only", &CLSID_Sample, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"interface not supported", &CLSID_Sample, CLSCTX_INPROC_SERVER, E_NOINTERFACE},
    };
    // Every case asks for IID_IClassFactory, which the sample object does not have. The first
    // three fail before that matters; the last creates the object and fails on the interface. The
    // result pointer must be null each time.
    for (const Case& c : cases) {
        com_ptr<IUnknown> object;
        EXPECT_EQ(
            CoCreateInstance(*c.clsid, nullptr, c.context, IID_IClassFactory, object.put_void()),
            c.expected)
            << c.label;
        EXPECT_EQ(object.get(), nullptr) << c.label;
    }
    EXPECT_EQ(CoCreateInstance(CLSID_Sample, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr),
              E_POINTER);

    // A class the server's map lacks.
    const HMODULE module = LoadLibraryW(ModulePath(L"comsample.dll").c_str());
    // Calls the export directly, so the answer comes from the server's own list of classes and not
    // from the registry.
    const auto get = Export<LPFNGETCLASSOBJECT>(module, "DllGetClassObject");
    // Starts as a pointer that is not null, so the check sees the failed call clear it.
    void* object = &key;
    EXPECT_EQ(get(unknown, IID_IClassFactory, &object), CLASS_E_CLASSNOTAVAILABLE);
    EXPECT_EQ(object, nullptr);
    EXPECT_EQ(get(CLSID_Sample, IID_IClassFactory, nullptr), E_POINTER);
    FreeLibrary(module);
}

TEST(TaskMemory, StringFromClsidIsFreedByTheTaskAllocator) {
    LPOLESTR text = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_Sample, &text), S_OK);
    EXPECT_EQ(std::wstring(text), L"{5E1A7C10-3D2B-4A61-9F01-223344556610}");
    // The string comes from the task allocator and must go back to it, not to delete or free.
    CoTaskMemFree(text);
    EXPECT_EQ(StringFromCLSID(CLSID_Sample, nullptr), E_INVALIDARG);
    // A request for 0 bytes still gives a block that has to be freed. Resizing a block to 0 frees
    // it and returns null, so nothing is left to free afterwards, and freeing null does nothing.
    void* block = CoTaskMemAlloc(0);
    EXPECT_NE(block, nullptr);
    block = CoTaskMemRealloc(block, 64);
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(CoTaskMemRealloc(block, 0), nullptr);
    CoTaskMemFree(nullptr);
}

}  // namespace
