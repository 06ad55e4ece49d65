// The snap-in module: its COM module object, the five exported entry points, the resource
// library taken at attach and the one-time trace set-up of the first class-object request.
#include "consolesnap/module.h"

#include "atl/com_module.h"
#include "connector/connector_registry.h"
#include "consolesnap/class_ids.h"
#include "consolesnap_testing/module_state.h"
#include "logging/configurator.h"
#include "logging/log_manager.h"
#include "tool/system/winapi.h"
#include "tool/system/winreg.h"

#include "kernel/interlocked.h"
#include "kernel/owners.h"
#include "kernel/sync.h"
#include "kernel/text_conversion.h"
#include "kernel/version_info.h"
#include "user/focus.h"
#include "user/resource_loaders.h"

#include <cwchar>
#include <exception>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

// Carries the snap-in DLL from process attach to detach and answers the COM entry points through
// the ATL module object. Attach sets up the lock, the module object and the resource library, and
// detach takes them down. In between, a class-object request first tries to configure tracing. The
// text helper reads from the resource instance chosen at attach, and the path helpers cut a
// module's file name down to its folder.
class CConsoleSnapModule : public CAtlDllModuleT<CConsoleSnapModule> {
public:
    DECLARE_LIBID(LIBID_CONSOLESNAPLib)
};
// The C runtime constructs this global before DllMain sees the attach, so Attach can use it at
// once.
CConsoleSnapModule _AtlModule;

constexpr wchar_t kResourceLibraryName[] = L"snaptext.dll";
constexpr wchar_t kTraceKey[] = L"SOFTWARE\\VeltronaLab\\Tarvo\\8.0\\Trace";
constexpr int kTraceInitedLevel = 500;
constexpr int kTextBufferSize = 1024;

// While this is null the module's own resources are in use and Detach has no library to free.
HMODULE resource_library = nullptr;  // set when snaptext.dll loaded at attach
// Goes from 0 to 1 once and is not reset; it is read and written with interlocked calls because
// the first check is made outside the lock.
volatile LONG trace_initialised = 0;
CRITICAL_SECTION startup_lock;

// The separator the folder is cut at: the last "/", or the last "\" when there is no "/".
std::wstring::size_type FolderEnd(const std::wstring& path) {
    const std::wstring::size_type slash = path.rfind(L'/');
    return slash != std::wstring::npos ? slash : path.rfind(L'\\');
}

void Attach(HINSTANCE instance) {
    AllowSetForegroundWindow(GetCurrentProcessId());
    InitializeCriticalSection(&startup_lock);
    _AtlModule.DllMain(DLL_PROCESS_ATTACH, nullptr);
    // Only process attach and detach are acted on, so thread notifications would be wasted calls.
    DisableThreadLibraryCalls(instance);
    try {
        const std::wstring path =
            consolesnap::detail::ResourceLibraryPath(winapi::module_file_name_w(instance));
        if (const HMODULE library = LoadLibraryW(path.c_str())) {
            resource_library = library;
            _AtlModule.SetResourceInstance(library);
        }
    } catch (const std::exception&) {
        // Without its own name the module keeps its own resources.
    }
}

void Detach() {
    // The connectors go first, while the module object and the lock still exist.
    Orvex::CBLConnectorRegistry::Destroy();
    _AtlModule.DllMain(DLL_PROCESS_DETACH, nullptr);
    DeleteCriticalSection(&startup_lock);
    if (resource_library != nullptr) {
        // The resource instance returns to the module before the library is freed, so it does not
        // name an unloaded one.
        _AtlModule.SetResourceInstance(_AtlModule.GetModuleInstance());
        FreeLibrary(resource_library);
        resource_library = nullptr;
    }
}

// Hands the trace key's configuration to the logging library once; tried again on every call
// until the key exists and its value is applied.
void InitTrace() noexcept {
    // Comparing 0 with 0 changes nothing and returns the current value, which spares later
    // requests the lock.
    if (InterlockedCompareExchange(&trace_initialised, 0, 0) != 0) return;
    EnterCriticalSection(&startup_lock);
    const platform::scope_exit leave([] { LeaveCriticalSection(&startup_lock); });
    // Another thread may have finished the set-up while this one waited for the lock.
    if (InterlockedCompareExchange(&trace_initialised, 0, 0) != 0) return;
    try {
        // Returning here leaves the flag at 0, so the next class-object request looks for the key
        // again.
        if (!winreg::RegKeyExists(HKEY_LOCAL_MACHINE, kTraceKey)) return;
        const winreg::unique_hkey key = winreg::OpenRegKey(HKEY_LOCAL_MACHINE, kTraceKey, KEY_READ);
        bool found = false;
        const std::wstring text = winreg::ReadRegString(key.get(), L"Configuration", found);
        logging::configurator::default_configurator().configure(text);
        // Set only after configure returns: an exception from it skips this line and the set-up is
        // tried again.
        InterlockedExchange(&trace_initialised, 1);
        if (logging::log_manager::enabled_.load() != 0) {
            logging::logger gui = logging::log_manager::default_manager().get_logger("gui");
            if (gui.enabled(kTraceInitedLevel)) gui.stream(kTraceInitedLevel) << "trace inited";
        }
    } catch (const std::exception&) {
        // Tracing stays off; the class object is still given.
    }
}

}  // namespace

extern "C" {

BOOL DllMain(HINSTANCE instance, DWORD reason, LPVOID) noexcept {
    if (reason == DLL_PROCESS_ATTACH) Attach(instance);
    if (reason == DLL_PROCESS_DETACH) Detach();
    return TRUE;
}

// Tracing is tried before the class object is requested, and its failure does not change the
// result returned.
HRESULT DllGetClassObject(REFCLSID rclsid, REFIID riid, LPVOID* ppv) noexcept {
    InitTrace();
    return _AtlModule.DllGetClassObject(rclsid, riid, ppv);
}

HRESULT DllCanUnloadNow() noexcept { return _AtlModule.DllCanUnloadNow(); }

HRESULT DllRegisterServer() noexcept { return _AtlModule.DllRegisterServer(); }

HRESULT DllUnregisterServer() noexcept { return _AtlModule.DllUnregisterServer(); }

}  // extern "C"

HINSTANCE GetModuleInstance() { return _AtlModule.GetModuleInstance(); }

HINSTANCE GetResourceInstance() { return _AtlModule.GetResourceInstance(); }

// An id without a string gives an empty text, which callers can test for. The buffer takes 1023
// characters and the terminator; LoadStringW cuts a longer string there.
std::wstring LoadText(UINT id) {
    wchar_t buffer[kTextBufferSize] = {};
    const int length = LoadStringW(GetResourceInstance(), id, buffer, kTextBufferSize);
    return std::wstring(buffer, length > 0 ? static_cast<std::size_t>(length) : 0);
}

std::wstring GetHelpFolder() {
    try {
        return consolesnap::detail::ModuleFolder(winapi::module_file_name_w(GetModuleInstance()));
    } catch (const std::exception&) {
        return std::wstring();
    }
}

std::wstring GetHelpFileName() { return L"help.chm"; }

std::wstring FormatHelpTopic(int topic) { return std::to_wstring(topic) + L".html"; }

// Topic 11070 gives help.chm::/11070.html, the form that names a page inside a compiled help file.
std::wstring GetHelpTopicPath(int topic) {
    return GetHelpFileName() + L"::/" + FormatHelpTopic(topic);
}

// Throws when the text cannot be converted, unlike the neighbouring helpers, which return an empty
// string on failure.
std::wstring conv_to_wchar(const std::string& text) {
    std::optional<std::wstring> converted = platform::AnsiToWide(text);
    if (!converted) throw std::runtime_error("conv_to_wchar called mbstowcs() failed.");
    return std::move(*converted);
}

// Gives the file version as four dotted numbers, or an empty string as soon as a step fails. A
// null name stands for the file name winapi reports by default.
std::wstring GetModuleVersionText(const wchar_t* module_name) {
    std::wstring module_file_name;
    try {
        module_file_name = module_name != nullptr ? module_name : winapi::module_file_name_w();
    } catch (const std::exception&) {
        return std::wstring();
    }
    DWORD handle = 0;
    const DWORD size = GetFileVersionInfoSizeW(module_file_name.c_str(), &handle);
    if (size == 0) return std::wstring();
    std::vector<unsigned char> block(size);
    if (!GetFileVersionInfoW(module_file_name.c_str(), handle, size, block.data())) {
        return std::wstring();
    }
    void* data = nullptr;
    UINT length = 0;
    // The root entry holds the fixed version record. data points into block, so block must live
    // until the numbers are read.
    if (!VerQueryValueW(block.data(), L"\\", &data, &length) || length < sizeof(VS_FIXEDFILEINFO)) {
        return std::wstring();
    }
    const auto* info = static_cast<const VS_FIXEDFILEINFO*>(data);
    if (info->dwSignature != 0xFEEF04BD) return std::wstring();
    // Each half holds two 16-bit numbers: 0x00080001 and 0x00020003 give 8.1.2.3.
    return std::to_wstring(info->dwFileVersionMS >> 16) + L"." +
           std::to_wstring(info->dwFileVersionMS & 0xFFFF) + L"." +
           std::to_wstring(info->dwFileVersionLS >> 16) + L"." +
           std::to_wstring(info->dwFileVersionLS & 0xFFFF);
}

namespace consolesnap::detail {

// For C:\Snap\a.dll this gives C:\Snap\snaptext.dll.
std::wstring ResourceLibraryPath(const std::wstring& module_path) {
    const std::wstring::size_type end = FolderEnd(module_path);
    if (end == std::wstring::npos) return kResourceLibraryName;
    return module_path.substr(0, end) + L"\\" + kResourceLibraryName;
}

// Keeps a trailing backslash so that a file name can be appended directly; a path without a
// separator gives an empty string.
std::wstring ModuleFolder(const std::wstring& module_path) {
    const std::wstring::size_type end = FolderEnd(module_path);
    if (end == std::wstring::npos) return std::wstring();
    return module_path.substr(0, end) + L"\\";
}

}  // namespace consolesnap::detail

namespace consolesnap::testing {

LONG TraceInitialised() { return InterlockedCompareExchange(&trace_initialised, 0, 0); }

bool ResourceLibraryLoaded() { return resource_library != nullptr; }

}  // namespace consolesnap::testing
