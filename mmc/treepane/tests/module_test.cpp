// The control library module: where its texts, dialogs and pictures come from, the allocator
// registrations of attach and detach, its class objects and unload test, registration of its
// five controls from their scripts, and the GDI+ holder of its control objects.
#include "gdiplus_user.h"
#include "module_attach.h"
#include "module_probe.h"

#include "gdi/gdiplus.h"
#include "treepane/class_ids.h"
#include "treepane/taskpad.h"

#include "com/activation.h"
#include "com/owners.h"
#include "kernel/module_loader.h"
#include "registry/registry.h"
#include "testing/temporary_registry.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using platform::com_ptr;
using namespace Orvex::TreePane::detail;

// Looks up an exported function by name and gives it the type the caller states. Nothing checks
// that type against the real function, and a missing export comes back as null, which the caller
// has to test. The step through a plain function pointer keeps compilers from warning about the
// change of signature.
template <class Function>
Function Export(HMODULE module, const char* name) {
    return reinterpret_cast<Function>(reinterpret_cast<void (*)()>(GetProcAddress(module, name)));
}

// Makes a wide string printable in test traces: characters from 128 up become "?", so the result
// suits messages and not comparisons.
std::string Narrow(const std::wstring& text) {
    std::string out;
    for (wchar_t c : text) out += c < 128 ? static_cast<char>(c) : '?';
    return out;
}

// A copy of a build of the library in a folder of its own, with or without the marked
// localization library beside it, loaded by a path with "/" separators only.
class LoadedModule {
public:
    // Both files are copied before the load, because the module loads the localization library
    // while it is itself being loaded. The copy is named libtreepane.so but asked for as
    // treepane.dll, which the loader has to map to the file. A failed load leaves the handle null,
    // so tests check get() first.
    LoadedModule(const fs::path& folder, const char* build, bool with_library) : folder_(folder) {
        fs::create_directories(folder);
        fs::copy_file(build, folder / "libtreepane.so", fs::copy_options::overwrite_existing);
        if (with_library) {
            fs::copy_file(MARKED_LIBRARY, folder / "libpanetext.so",
                          fs::copy_options::overwrite_existing);
        }
        module_ = LoadLibraryW((folder / "treepane.dll").wstring().c_str());
    }
    // Objects obtained from the module must be released before this runs, since their code goes
    // with it. Tests declare them after the LoadedModule, so they are destroyed first.
    ~LoadedModule() { Free(); }
    // A copy would free the same handle a second time.
    LoadedModule(const LoadedModule&) = delete;
    LoadedModule& operator=(const LoadedModule&) = delete;

    HMODULE get() const { return module_; }
    std::wstring FilePath() const { return (folder_ / "libtreepane.so").wstring(); }
    // Clearing the handle lets a test unload early and the destructor run afterwards without a
    // second FreeLibrary.
    void Free() {
        if (module_ != nullptr) FreeLibrary(module_);
        module_ = nullptr;
    }

    HRESULT GetClassObject(const CLSID& clsid, IClassFactory** factory) const {
        const auto get =
            Export<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(module_, "DllGetClassObject");
        // A missing export gives E_UNEXPECTED, a code no test here expects, so it cannot pass for
        // one of the module's own answers.
        if (get == nullptr) return E_UNEXPECTED;
        return get(clsid, IID_IClassFactory, reinterpret_cast<void**>(factory));
    }
    // Serves the entry points without parameters, such as DllCanUnloadNow and DllRegisterServer.
    // The name must belong to a function of exactly that shape.
    HRESULT Call(const char* entry) const {
        const auto function = Export<HRESULT (*)()>(module_, entry);
        return function != nullptr ? function() : E_UNEXPECTED;
    }
    // Makes a probe through its class object and returns an empty pointer if either step fails, so
    // callers test the pointer. The factory is released on return, which leaves the probe as the
    // object that keeps the module in use.
    com_ptr<IPaneModuleProbe> Probe() const {
        com_ptr<IClassFactory> factory;
        com_ptr<IPaneModuleProbe> probe;
        if (FAILED(GetClassObject(CLSID_PaneModuleProbe, factory.put()))) return probe;
        factory->CreateInstance(nullptr, platform::uuid_of<IPaneModuleProbe>(),
                                reinterpret_cast<void**>(probe.put()));
        return probe;
    }

private:
    fs::path folder_;
    HMODULE module_ = nullptr;
};

class PaneModule : public platform::testing::TemporaryRegistryTest {
protected:
    // The tests pass a different name for each setup, so a copy made without the localization
    // library does not find one left by another test.
    fs::path Folder(const char* name) const { return root() / name; }
};

// Every key and value under root\path, one line each, "subkey|name=value".
void DumpKey(HKEY root, const std::wstring& path, const std::wstring& shown,
             std::vector<std::wstring>& out) {
    HKEY opened = nullptr;
    // A key that cannot be opened adds no lines. The check below that a name is no key relies on
    // this.
    if (RegOpenKeyExW(root, path.c_str(), 0, KEY_READ, &opened) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The call replaces both sizes with the lengths it found, so they are set again for each
        // value. The name's size counts characters and the data's counts bytes.
        DWORD name_size = 256;
        // Zeroed so that the text ends properly even if the stored data has no terminator. The
        // data is shown as a string whatever its type.
        wchar_t data[512] = {};
        DWORD data_size = sizeof data;
        DWORD type = 0;
        if (RegEnumValueW(opened, i, name, &name_size, nullptr, &type,
                          reinterpret_cast<BYTE*>(data), &data_size) != ERROR_SUCCESS) {
            // The end of the list and any other error, such as a value too long for the buffers,
            // both stop the loop.
            break;
        }
        // A default value has an empty name, so it shows as "|=text" after its key.
        out.push_back(shown + L"|" + name + L"=" + data);
    }
    // The names are gathered first so that the key can be closed before going down a level; no
    // handle stays open during the recursion.
    std::vector<std::wstring> children;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        DWORD name_size = 256;
        if (RegEnumKeyExW(opened, i, name, &name_size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        children.emplace_back(name);
    }
    RegCloseKey(opened);
    for (const std::wstring& child : children) {
        const std::wstring key = std::wstring(shown).append(L"\\").append(child);
        // The subkey gets a line of its own before its values, so a key holding nothing still
        // shows. The shown path starts below the dumped key: under CLSID\{...} the child "1" of
        // MiscStatus appears as "\MiscStatus\1".
        out.push_back(key);
        DumpKey(root, std::wstring(path).append(L"\\").append(child), key, out);
    }
}

// What registration is expected to write for one control. The two version-independent fields are
// kept apart because they need not agree.
struct Control {
    const wchar_t* clsid;
    const wchar_t* progid;
    const wchar_t* version_key;          // the version-independent ProgID's key
    const wchar_t* version_independent;  // the value under the class id
    const wchar_t* text;
    const wchar_t* bitmap;
    bool programmable;
};

// The first control is the odd one: its version-independent key is ZELKTreePane.TreePane while the
// value under its class id is TreePane.ZELKTree, and it has no Programmable key.
const Control kControls[] = {
    {L"{C7166FF1-8EE6-4FF5-A68B-A7C43930FBBC}", L"ZELKTreePane.TreePane.1",
     L"ZELKTreePane.TreePane", L"TreePane.ZELKTree", L"TreePane Class", L"101", false},
    {L"{8566C291-2A13-42d9-B725-F0160B654784}", L"TreePane.NewStatePage.1",
     L"TreePane.NewStatePage", L"TreePane.NewStatePage", L"NewStatePage Class", L"107", true},
    {L"{712DB892-1CBA-43DC-9D77-114986D631C5}", L"TreePane.StatePage.1", L"TreePane.StatePage",
     L"TreePane.StatePage", L"StatePage Class", L"104", true},
    {L"{8B8D426E-8305-4950-B9FA-6B278AEB100A}", L"TreePane.UpdStatePage.1",
     L"TreePane.UpdStatePage", L"TreePane.UpdStatePage", L"UpdStatePage Class", L"107", true},
    {L"{C5023796-1E92-4769-B0AF-64492726FC9F}", L"TreePane.Dashboard.1", L"TreePane.Dashboard",
     L"TreePane.Dashboard", L"Dashboard Class", L"110", true},
};

}  // namespace

// The localization library is looked for beside the module: the folder ends at the last "/",
// and at the last "\" only when there is no "/".
TEST(PaneModulePaths, LocalizationLibraryBesideTheModule) {
    struct Case {
        const wchar_t* module;
        const wchar_t* library;
    };
    // The library's name is joined with "\" even after a folder written with "/". In the fourth
    // case the last "/" stands before "b\treepane.dll", so that whole piece counts as the file
    // name and the folder is "/opt/a". Without any separator the bare library name is left.
    const Case cases[] = {
        {L"/opt/console/libtreepane.so", L"/opt/console\\panetext.dll"},
        {L"C:\\Program Files\\x\\treepane.dll", L"C:\\Program Files\\x\\panetext.dll"},
        {L"/opt/a\\b/treepane.dll", L"/opt/a\\b\\panetext.dll"},
        {L"/opt/a/b\\treepane.dll", L"/opt/a\\panetext.dll"},
        {L"treepane.dll", L"panetext.dll"},
    };
    for (const Case& c : cases) EXPECT_EQ(ResourceLibraryPath(c.module), c.library) << c.module;
}

// With the localization library beside the module its texts, dialogs and pictures serve;
// without it, the module's own.
TEST_F(PaneModule, ResourcesFromTheRightModule) {
    struct Case {
        const char* folder;
        bool library;
        const wchar_t* product;
        const wchar_t* caption;
        UINT picture_width;
    };
    // The two sources differ in all three kinds of resource, down to pictures 2 and 3 pixels wide,
    // so each answer shows which module it came from.
    const Case cases[] = {
        {"own", false, L"Корвейн", L"Модуль", 2},
        {"localized", true, L"Корвейн (библиотека)", L"Библиотека", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.folder);
        // The probe build is used because the ordinary build has no class object for the probe.
        LoadedModule module(Folder(c.folder), PROBE_MODULE, c.library);
        ASSERT_NE(module.get(), nullptr);
        const com_ptr<IPaneModuleProbe> probe = module.Probe();
        ASSERT_TRUE(probe);
        wchar_t text[256] = {};
        ASSERT_EQ(probe->Text(5051, text, 256), S_OK);
        EXPECT_STREQ(text, c.product);
        ASSERT_EQ(probe->DialogCaption(9001, text, 256), S_OK);
        EXPECT_STREQ(text, c.caption);
        UINT width = 0;
        ASSERT_EQ(probe->PictureWidth(9002, &width), S_OK);
        EXPECT_EQ(width, c.picture_width);
        HINSTANCE resources = nullptr;
        HINSTANCE own = nullptr;
        ASSERT_EQ(probe->Instances(&resources, &own), S_OK);
        // Without the library the resource instance is the module itself; with it the two handles
        // must differ.
        EXPECT_EQ(resources == own, !c.library);
        EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "the probe counts";
    }
}

// Attach registers the pair with both registries; detach releases the first always and the
// second only when the first registration succeeded.
TEST(PaneModuleAllocators, AttachAndDetach) {
    using basalt::mem::allocator_pair;
    using basalt::mem::allocator_registry;
    // Wrappers round malloc and free: their addresses differ, so the registries see another pair,
    // while a block taken from one pair can still be released by the other.
    struct Other {
        static void* Allocate(std::size_t size) { return std::malloc(size); }
        static void Release(void* block) { std::free(block); }
    };
    const allocator_pair ours{&std::malloc, &std::free};
    const allocator_pair other{&Other::Allocate, &Other::Release};
    const allocator_pair none{};
    struct Case {
        const char* label;
        allocator_pair before_primary, before_secondary;
        bool primary, secondary;                        // what the registrations gave
        allocator_pair after_primary, after_secondary;  // after detach
    };
    // In "another first" the primary registration is refused and the secondary succeeds. Detach
    // then empties the primary, other pair included, and leaves ours in the secondary, because
    // that release depends on the first registration. In "another second" the first succeeds, so
    // both end empty, the other pair among them. Registering the same pair again counts as
    // success.
    const Case cases[] = {
        {"empty", none, none, true, true, none, none},
        {"same pair", ours, ours, true, true, none, none},
        {"another first", other, none, false, true, none, ours},
        {"another second", none, other, true, false, none, none},
        {"another in both", other, other, false, false, none, other},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        // The registries outlive a case, so both are emptied before the case's own starting state
        // is set.
        basalt::mem::ReleaseAllocator(allocator_registry::primary);
        basalt::mem::ReleaseAllocator(allocator_registry::secondary);
        // A pair with a null allocate function means that the registry starts empty.
        if (c.before_primary.allocate != nullptr) {
            basalt::mem::SetAllocator(c.before_primary.allocate, c.before_primary.release,
                                      allocator_registry::primary);
        }
        if (c.before_secondary.allocate != nullptr) {
            basalt::mem::SetAllocator(c.before_secondary.allocate, c.before_secondary.release,
                                      allocator_registry::secondary);
        }
        const AllocatorRegistrations done = RegisterAllocators(&std::malloc, &std::free);
        EXPECT_EQ(done.primary, c.primary);
        EXPECT_EQ(done.secondary, c.secondary);
        // Detach decides by the results attach returned, so the same structure has to be handed
        // back.
        ReleaseAllocators(done);
        EXPECT_EQ(basalt::mem::GetAllocator(allocator_registry::primary), c.after_primary);
        EXPECT_EQ(basalt::mem::GetAllocator(allocator_registry::secondary), c.after_secondary);
    }
    // Leaves nothing registered for tests that run later in the same process.
    basalt::mem::ReleaseAllocator(allocator_registry::primary);
    basalt::mem::ReleaseAllocator(allocator_registry::secondary);
}

// A localization library the module loaded goes with the module; one loaded by someone else
// stays loaded.
TEST_F(PaneModule, LocalizationLibraryFreedOnlyWhenLoadedHere) {
    const fs::path folder = Folder("freed");
    {
        LoadedModule module(folder, PROBE_MODULE, true);
        ASSERT_NE(module.get(), nullptr);
        const std::wstring library = (folder / "panetext.dll").wstring();
        // GetModuleHandleW adds no reference, so looking the library up does not itself keep it
        // loaded.
        EXPECT_NE(GetModuleHandleW(library.c_str()), nullptr);
        module.Free();
        EXPECT_EQ(GetModuleHandleW(library.c_str()), nullptr) << "loaded here, freed here";
    }
    {
        const std::wstring library = (folder / "panetext.dll").wstring();
        // Loaded by the test before the module, so the module finds it already in the process. The
        // file is the one the first block copied into this folder.
        const HMODULE held = LoadLibraryW(library.c_str());
        ASSERT_NE(held, nullptr);
        // Passing false here only skips the copy; the library still lies beside the module.
        LoadedModule module(folder, PROBE_MODULE, false);
        ASSERT_NE(module.get(), nullptr);
        module.Free();
        EXPECT_EQ(GetModuleHandleW(library.c_str()), held) << "the other load keeps it";
        // Balances the test's own load, which is the one still holding the library.
        FreeLibrary(held);
    }
}

// Every class of the map has a class object, and each object made counts in DllCanUnloadNow.
TEST_F(PaneModule, ClassObjectsPerClassId) {
    LoadedModule module(Folder("classes"), TREEPANE_MODULE, false);
    ASSERT_NE(module.get(), nullptr);
    // The starting point: with no objects and no locks the module may be unloaded. Each round
    // below has to return to this state, or the next one would measure leftovers.
    EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
    struct Case {
        const CLSID* clsid;
        HRESULT created;
    };
    // The folder has no text library, without which the state page controls cannot be made.
    const Case cases[] = {
        {&Orvex::CLSID_ZELKTree, S_OK},           {&Orvex::CLSID_NewStatePage, E_OUTOFMEMORY},
        {&Orvex::CLSID_StatePage, E_OUTOFMEMORY}, {&Orvex::CLSID_UpdStatePage, E_OUTOFMEMORY},
        {&Orvex::CLSID_Dashboard, S_OK},
    };
    for (const Case& c : cases) {
        com_ptr<IClassFactory> factory;
        ASSERT_EQ(module.GetClassObject(*c.clsid, factory.put()), S_OK);
        com_ptr<IUnknown> object;
        EXPECT_EQ(factory->CreateInstance(nullptr, IID_IUnknown, object.put_void()), c.created);
        // A failed creation must also leave the output pointer empty.
        EXPECT_EQ(static_cast<bool>(object), c.created == S_OK);
        // Only an address to pass as a non-null outer object. There is no real interface behind
        // it, so the factory has to refuse aggregation without calling through it.
        int outer_place = 0;
        com_ptr<IUnknown> aggregated;
        EXPECT_EQ(factory->CreateInstance(reinterpret_cast<IUnknown*>(&outer_place), IID_IUnknown,
                                          aggregated.put_void()),
                  CLASS_E_NOAGGREGATION);
        EXPECT_EQ(factory->LockServer(TRUE), S_OK);
        // The factory is dropped so that it cannot be what keeps the module. For the three classes
        // whose creation fails there is no object either, so S_FALSE can come only from the lock.
        factory.reset();
        EXPECT_EQ(module.Call("DllCanUnloadNow"), S_FALSE) << "locked";
        // The unlock goes through a freshly fetched factory, which shows that the lock is counted
        // by the module and not by the factory that took it.
        ASSERT_EQ(module.GetClassObject(*c.clsid, factory.put()), S_OK);
        EXPECT_EQ(factory->LockServer(FALSE), S_OK);
        factory.reset();
        // The object alone keeps the module.
        EXPECT_EQ(module.Call("DllCanUnloadNow"), c.created == S_OK ? S_FALSE : S_OK);
        object.reset();
        EXPECT_EQ(module.Call("DllCanUnloadNow"), S_OK);
    }
    com_ptr<IClassFactory> factory;
    // The probe's class belongs to the probe build, so the ordinary library must not know it.
    EXPECT_EQ(module.GetClassObject(CLSID_PaneModuleProbe, factory.put()),
              CLASS_E_CLASSNOTAVAILABLE);
    const auto get =
        Export<HRESULT (*)(REFCLSID, REFIID, LPVOID*)>(module.get(), "DllGetClassObject");
    // A null output place has to be answered with an error before anything is written through it.
    // The export itself was already used in the loop above, so it is known to exist.
    EXPECT_EQ(get(Orvex::CLSID_Dashboard, IID_IClassFactory, nullptr), E_POINTER);
}

// Registration writes exactly the keys of the five scripts and the type library; unregistration
// removes them and keeps the parents.
TEST_F(PaneModule, RegistrationKeys) {
    LoadedModule module(Folder("register"), TREEPANE_MODULE, false);
    ASSERT_NE(module.get(), nullptr);
    ASSERT_EQ(module.Call("DllRegisterServer"), S_OK);
    // The registered path must name the file on disk, libtreepane.so, although the module was
    // loaded as treepane.dll.
    const std::wstring path = module.FilePath();
    for (const Control& c : kControls) {
        SCOPED_TRACE(Narrow(c.progid));
        std::vector<std::wstring> want = {
            L"|=" + std::wstring(c.text),
            L"\\Control",
            L"\\Control|=",
            L"\\InprocServer32",
            L"\\InprocServer32|=" + path,
            L"\\InprocServer32|ThreadingModel=Apartment",
            L"\\MiscStatus",
            L"\\MiscStatus|=0",
            L"\\MiscStatus\\1",
            L"\\MiscStatus\\1|=131473",
            L"\\ProgID",
            L"\\ProgID|=" + std::wstring(c.progid),
            L"\\ToolboxBitmap32",
            L"\\ToolboxBitmap32|=" + path + L", " + c.bitmap,
            L"\\TypeLib",
            L"\\TypeLib|={EEBE4903-1B17-41F9-A5D2-D85DECAEC19A}",
            L"\\Version",
            L"\\Version|=1.0",
            L"\\VersionIndependentProgID",
            L"\\VersionIndependentProgID|=" + std::wstring(c.version_independent),
        };
        // Expected for four of the five controls. For the first the line is left out, so an
        // unwanted Programmable key there would fail the comparison.
        if (c.programmable) {
            want.push_back(L"\\Programmable");
            want.push_back(L"\\Programmable|=");
        }
        std::vector<std::wstring> got;
        DumpKey(HKEY_CLASSES_ROOT, std::wstring(L"CLSID\\") + c.clsid, L"", got);
        // A key without a value reads its default value as empty or not at all.
        std::erase_if(got, [](const std::wstring& line) {
            return line == L"\\Control|=" || line == L"\\Programmable|=";
        });
        std::erase_if(want, [](const std::wstring& line) {
            return line == L"\\Control|=" || line == L"\\Programmable|=";
        });
        // Enumeration order need not be the order in which the keys were written, so both sides
        // are sorted. Comparing whole lists catches an extra key as well as a missing one.
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want);

        std::vector<std::wstring> progid;
        DumpKey(HKEY_CLASSES_ROOT, c.progid, L"", progid);
        // No sorting is needed: with one value and one subkey DumpKey has a single possible order,
        // the value, the subkey's line, then the subkey's value.
        EXPECT_EQ(progid, (std::vector<std::wstring>{L"|=" + std::wstring(c.text), L"\\CLSID",
                                                     L"\\CLSID|=" + std::wstring(c.clsid)}));
        std::vector<std::wstring> independent;
        DumpKey(HKEY_CLASSES_ROOT, c.version_key, L"", independent);
        // This key has two subkeys, CLSID and CurVer, so its dump is sorted before the comparison.
        std::sort(independent.begin(), independent.end());
        std::vector<std::wstring> want_independent{
            L"|=" + std::wstring(c.text), L"\\CLSID", L"\\CLSID|=" + std::wstring(c.clsid),
            L"\\CurVer", L"\\CurVer|=" + std::wstring(c.progid)};
        std::sort(want_independent.begin(), want_independent.end());
        EXPECT_EQ(independent, want_independent);
    }
    HKEY typelib = nullptr;
    // Only the presence of the type library's key is checked, not what lies under it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{EEBE4903-1B17-41F9-A5D2-D85DECAEC19A}",
                            0, KEY_READ, &typelib),
              ERROR_SUCCESS);
    if (typelib != nullptr) RegCloseKey(typelib);
    std::vector<std::wstring> not_registered;
    // For the first control this name is stored as a value but its key is ZELKTreePane.TreePane,
    // so a dump of it as a key must come back empty.
    DumpKey(HKEY_CLASSES_ROOT, L"TreePane.ZELKTree", L"", not_registered);
    EXPECT_TRUE(not_registered.empty()) << "the value under the class id is no key";

    ASSERT_EQ(module.Call("DllUnregisterServer"), S_OK);
    for (const Control& c : kControls) {
        // The three top-level keys of a control. Their subkeys need no check of their own, since
        // they cannot exist without them.
        for (const std::wstring& gone : {std::wstring(L"CLSID\\") + c.clsid, std::wstring(c.progid),
                                         std::wstring(c.version_key)}) {
            HKEY key = nullptr;
            EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, gone.c_str(), 0, KEY_READ, &key),
                      ERROR_SUCCESS)
                << Narrow(gone);
            // Reached only when a key wrongly survived; the handle is closed so that the remaining
            // checks can go on.
            if (key != nullptr) RegCloseKey(key);
        }
    }
    HKEY key = nullptr;
    EXPECT_NE(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"TypeLib\\{EEBE4903-1B17-41F9-A5D2-D85DECAEC19A}",
                            0, KEY_READ, &key),
              ERROR_SUCCESS);
    // CLSID is shared by other classes, so unregistration must stop at the control's own key below
    // it.
    EXPECT_EQ(RegOpenKeyExW(HKEY_CLASSES_ROOT, L"CLSID", 0, KEY_READ, &key), ERROR_SUCCESS)
        << "the parent stays";
    if (key != nullptr) RegCloseKey(key);
}

namespace {

// A holder whose start-up fails.
class FailingUser : public Orvex::TreePane::CGdiPlusUser {
public:
    // Input is static because it runs before the base class is constructed, when there is no
    // object yet to call a member on.
    FailingUser() : CGdiPlusUser(Input()) {}

private:
    static Gdiplus::GdiplusStartupInput Input() {
        Gdiplus::GdiplusStartupInput input;
        // The test relies on start-up refusing this version number, which leaves the holder with
        // token 0.
        input.GdiplusVersion = 2;
        return input;
    }
};

// Whether GDI+ is started: a picture is refused while it is not.
bool Started() {
    // The file does not exist, so loading fails either way; the status tells the cases apart.
    // GdiplusNotInitialized, or no image at all, means not started, and any other status means
    // that GDI+ was running.
    const std::unique_ptr<Gdiplus::Image> image(Gdiplus::Image::FromFile(L"/nowhere/x.png"));
    return image && image->GetLastStatus() != Gdiplus::GdiplusNotInitialized;
}

}  // namespace

// Start-ups nest: GDI+ stays started while any holder lives; a failed start-up holds nothing.
TEST(GdiPlusUser, NestingAndFailedStart) {
    // The later checks mean something only if nothing else in the process holds GDI+, so a holder
    // left over from another test stops this one here.
    ASSERT_FALSE(Started());
    {
        const FailingUser failed;
        EXPECT_EQ(failed.GetToken(), 0u);
        EXPECT_FALSE(Started());
    }
    // Held by pointer so that it can be ended before the second holder, out of the usual reverse
    // order.
    auto first = std::make_unique<Orvex::TreePane::CGdiPlusUser>();
    EXPECT_NE(first->GetToken(), 0u);
    EXPECT_TRUE(Started());
    {
        const Orvex::TreePane::CGdiPlusUser second;
        EXPECT_NE(second.GetToken(), 0u);
        // Each start-up has its own token, which lets one holder end its share without ending the
        // other's.
        EXPECT_NE(second.GetToken(), first->GetToken());
        first.reset();
        EXPECT_TRUE(Started()) << "the second start-up keeps it";
        // A start-up that fails while another holder lives must not disturb the running one.
        const FailingUser failed;
        EXPECT_TRUE(Started());
    }
    // The first holder went earlier and the second at the end of the block, so the last successful
    // start-up has now been matched by its shutdown.
    EXPECT_FALSE(Started());
}
