// The control library module: its COM module with the object map of the five controls, the
// entry points, and the localization library and allocator registrations of attach and detach.
#include "module.h"

#include "module_attach.h"
#include "zelk_tree.h"

#include "atl/com_module.h"
#include "atl/com_object.h"
#include "treepane/class_ids.h"
#include "treepane/dashboard.h"
#include "treepane/new_state_page.h"
#include "treepane/state_page.h"
#include "treepane/taskpad.h"
#include "treepane/upd_state_page.h"

#include "com/activation.h"
#include "kernel/module_resources.h"
#include "kernel/process.h"
#include "user/resource_loaders.h"

#include <cstdlib>
#include <exception>
#include <string>

namespace {

// Serves the library's controls through COM and gives them their resources, texts and lock count.
// While the library's static objects are built, the module object comes first, then the object map
// entries, then the in-process class registrations. After that DllMain calls Attach, which picks
// the resource library and registers the allocators, and later Detach, which withdraws the classes
// and undoes the rest. The exported functions and the per-class getters all end in the one
// _AtlModule, which also holds the resource instance that LoadText reads from.
class CTreePaneModule : public CAtlDllModuleT<CTreePaneModule> {
public:
    DECLARE_LIBID(Orvex::LIBID_TREEPANELib)
};
// Must stay above the object entries and classes_registered: objects of one source file are
// initialised in the order of their definitions.
CTreePaneModule _AtlModule;

// Recompose on resize, can't link inside, inside-out, activate when visible, set client site
// first.
constexpr wchar_t kOleMisc[] = L"131473";
// Counts the terminator too, so a longer text is cut.
constexpr int kTextBufferSize = 1024;
constexpr DWORD kMaxPath = 260;

// Null also tells Detach that there is no library to free.
HMODULE resource_library = nullptr;  // set when this module loaded panetext at attach
// Written by Attach and handed back to ReleaseAllocators by Detach.
Orvex::TreePane::detail::AllocatorRegistrations allocators;

using Creator = HRESULT (*)(REFIID riid, void** out);

// The script number is a template argument because the object map takes a plain function with only
// the BOOL parameter; each number thus yields its own function.
template <UINT script>
HRESULT UpdateControlRegistry(BOOL bRegister) noexcept {
    // The registry script's OLEMISC placeholder gets this value; the null pair ends the list.
    const _ATL_REGMAP_ENTRY replacements[] = {{L"OLEMISC", kOleMisc}, {nullptr, nullptr}};
    return _pAtlModule != nullptr
               ? _pAtlModule->UpdateRegistryFromResource(script, bRegister, replacements)
               : E_UNEXPECTED;
}

// Wraps a control's creator in the signature the object map expects and applies the COM rules once
// for all five controls.
template <Creator create>
HRESULT CreateControl(void* outer, REFIID riid, LPVOID* out) noexcept {
    // The result is nulled before any other check, so the caller finds null after a refused
    // aggregation.
    if (out == nullptr) return E_POINTER;
    *out = nullptr;
    if (outer != nullptr) return CLASS_E_NOAGGREGATION;
    return create(riid, out);
}

// Fills the object map's slot for class-wide set-up and clean-up, of which these controls have
// none.
void NoObjectMain(bool) {}

// The entry is a namespace-level object because the map keeps its address; the constant beside it
// exists only to run AtlAddObjectEntry during static initialisation.
#define TREEPANE_OBJECT_ENTRY(name, clsid, script, create)                \
    _ATL_OBJMAP_ENTRY object_entry_##name = {                             \
        &clsid,                                                           \
        &UpdateControlRegistry<script>,                                   \
        &CComCreator<CComObjectCached<CComClassFactory>>::CreateInstance, \
        &CreateControl<create>,                                           \
        nullptr,                                                          \
        &NoObjectMain,                                                    \
        nullptr};                                                         \
    const bool object_entry_added_##name = AtlAddObjectEntry(&object_entry_##name);

// The number is the resource of the class's registry script: 102 here becomes
// UpdateControlRegistry<102>. A new control needs a row in kProcessClasses as well.
TREEPANE_OBJECT_ENTRY(ZELKTree, Orvex::CLSID_ZELKTree, 102, &Orvex::TreePane::CreateZELKTree)
TREEPANE_OBJECT_ENTRY(NewStatePage, Orvex::CLSID_NewStatePage, 266,
                      &Orvex::TreePane::CreateNewStatePage)
TREEPANE_OBJECT_ENTRY(StatePage, Orvex::CLSID_StatePage, 105, &Orvex::TreePane::CreateStatePage)
TREEPANE_OBJECT_ENTRY(UpdStatePage, Orvex::CLSID_UpdStatePage, 108,
                      &Orvex::TreePane::CreateUpdStatePage)
TREEPANE_OBJECT_ENTRY(Dashboard, Orvex::CLSID_Dashboard, 111, &Orvex::TreePane::CreateDashboard)
#undef TREEPANE_OBJECT_ENTRY

template <const CLSID* clsid>
HRESULT GetClassObject(REFIID riid, void** object) noexcept {
    // The class is fixed by the template argument, so the table can hold an ordinary function
    // pointer.
    return _AtlModule.DllGetClassObject(*clsid, riid, object);
}

struct ProcessClass {
    const CLSID* clsid;
    HRESULT (*get)(REFIID riid, void** object) noexcept;
};
// RegisterClasses and Detach both walk this table, so each class is withdrawn with the same pair
// it was registered with.
constexpr ProcessClass kProcessClasses[] = {
    {&Orvex::CLSID_ZELKTree, &GetClassObject<&Orvex::CLSID_ZELKTree>},
    {&Orvex::CLSID_NewStatePage, &GetClassObject<&Orvex::CLSID_NewStatePage>},
    {&Orvex::CLSID_StatePage, &GetClassObject<&Orvex::CLSID_StatePage>},
    {&Orvex::CLSID_UpdStatePage, &GetClassObject<&Orvex::CLSID_UpdStatePage>},
    {&Orvex::CLSID_Dashboard, &GetClassObject<&Orvex::CLSID_Dashboard>},
};

// The process finds the classes as soon as the library is loaded; they are withdrawn when it
// unloads, so that no registration outlives the code it names.
const bool classes_registered = [] {
    // Reads only the constexpr table, which needs no run-time initialisation.
    Orvex::TreePane::RegisterClasses();
    return true;
}();

void Attach(HINSTANCE instance) {
    _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
    // DllMain does nothing for thread reasons, so the notifications can be switched off.
    DisableThreadLibraryCalls(instance);
    // Building the strings can throw, and DllMain is noexcept: an exception leaving it would end
    // the process.
    try {
        wchar_t name[kMaxPath + 1] = {};
        // Returns 0 on failure, which leaves an empty name and so the bare library name to load; a
        // cut name returns the full 260.
        const DWORD length = GetModuleFileNameW(instance, name, kMaxPath);
        const std::wstring path = Orvex::TreePane::detail::ResourceLibraryPath(
            std::wstring(name, length < kMaxPath ? length : kMaxPath));
        // When the load fails, the resource instance stays as it was.
        if (const HMODULE library = LoadLibraryW(path.c_str())) {
            resource_library = library;
            _AtlModule.SetResourceInstance(library);
        }
    } catch (const std::exception&) {
        // Without its own name the module keeps its own resources.
    }
    // Stands outside the try block, so it runs whether or not a localization library was found.
    allocators = Orvex::TreePane::detail::RegisterAllocators(&std::malloc, &std::free);
}

void Detach() {
    // Comes first, so that no new class object is requested through the table while the rest is
    // taken down.
    for (const ProcessClass& c : kProcessClasses) platform::UnregisterInprocClass(*c.clsid, c.get);
    Orvex::TreePane::detail::ReleaseAllocators(allocators);
    _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr);
    if (resource_library != nullptr) {
        // The resource instance goes back to the module before the library is freed, so it never
        // names an unloaded library.
        _AtlModule.SetResourceInstance(_AtlModule.GetModuleInstance());
        FreeLibrary(resource_library);
        resource_library = nullptr;
    }
}

}  // namespace

namespace Orvex::TreePane {

HINSTANCE GetResourceInstance() noexcept { return _AtlModule.GetResourceInstance(); }

HINSTANCE GetModuleInstance() noexcept { return _AtlModule.GetModuleInstance(); }

std::wstring LoadText(UINT id) {
    wchar_t buffer[kTextBufferSize] = {};
    // Gives the number of characters copied without the terminator, 0 when the string is missing.
    const int length = LoadStringW(GetResourceInstance(), id, buffer, kTextBufferSize);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

// The same count decides DllCanUnloadNow, so a living control keeps the library loaded.
ModuleLock::ModuleLock() noexcept { _AtlModule.Lock(); }

ModuleLock::~ModuleLock() { _AtlModule.Unlock(); }

void RegisterClasses() noexcept {
    for (const ProcessClass& c : kProcessClasses) platform::RegisterInprocClass(*c.clsid, c.get);
}

}  // namespace Orvex::TreePane

extern "C" {

__attribute__((visibility("default"))) BOOL DllMain(HINSTANCE instance, DWORD reason,
                                                    LPVOID) noexcept {
    // Other reasons fall through, and the result is TRUE even when the localization library is
    // absent, so loading goes on.
    if (reason == DLL_PROCESS_ATTACH) Attach(instance);
    if (reason == DLL_PROCESS_DETACH) Detach();
    return TRUE;
}

__attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid,
                                                                 LPVOID* ppv) noexcept {
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

__attribute__((visibility("default"))) HRESULT DllCanUnloadNow() noexcept {
    return _AtlModule.DllCanUnloadNow();
}

__attribute__((visibility("default"))) HRESULT DllRegisterServer() noexcept {
    // Runs each object map entry's registry function, here UpdateControlRegistry with its own
    // script.
    return _AtlModule.DllRegisterServer();
}

__attribute__((visibility("default"))) HRESULT DllUnregisterServer() noexcept {
    return _AtlModule.DllUnregisterServer();
}

}  // extern "C"
