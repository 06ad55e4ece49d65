// A class the module's tests add to its object map beside the real ones: it answers through
// IModuleProbe with what the module's own functions give inside the module.
#include "module_probe.h"

#include "atl/com_module.h"
#include "atl/com_object.h"
#include "consolesnap/class_ids.h"
#include "consolesnap/module.h"
#include "consolesnap/ui_utils.h"
#include "consolesnap_testing/module_state.h"

#include <cwchar>

namespace {

HRESULT CopyText(const std::wstring& text, wchar_t* buffer, int size) {
    if (buffer == nullptr || size <= 0) return E_POINTER;
    std::wcsncpy(buffer, text.c_str(), static_cast<std::size_t>(size) - 1);
    buffer[size - 1] = L'\0';
    return S_OK;
}

}  // namespace

// Answers with the module's own functions.
class CModuleProbe : public IModuleProbe {
public:
    HRESULT Text(UINT id, wchar_t* buffer, int size) noexcept override {
        return CopyText(LoadText(id), buffer, size);
    }
    HRESULT Instances(HINSTANCE* resources, HINSTANCE* module) noexcept override {
        if (resources == nullptr || module == nullptr) return E_POINTER;
        *resources = GetResourceInstance();
        *module = GetModuleInstance();
        return S_OK;
    }
    HRESULT HelpFolder(wchar_t* buffer, int size) noexcept override {
        return CopyText(GetHelpFolder(), buffer, size);
    }
    HRESULT State(LONG* trace_initialised, BOOL* resource_library) noexcept override {
        if (trace_initialised == nullptr || resource_library == nullptr) return E_POINTER;
        *trace_initialised = consolesnap::testing::TraceInitialised();
        *resource_library = consolesnap::testing::ResourceLibraryLoaded() ? TRUE : FALSE;
        return S_OK;
    }
    HRESULT ErrorMessage(HRESULT hr, HWND window, const wchar_t* computer, wchar_t* buffer,
                         int size) noexcept override {
        return CopyText(GetErrorMessage(hr, window, computer != nullptr ? computer : L""), buffer,
                        size);
    }
};

// The probe beside the module's real classes: no registration of its own, so the module
// registers exactly what it ships with.
class CModuleProbeObject : public CComObjectRootEx<CComSingleThreadModel>,
                           public CComCoClass<CModuleProbeObject, &CLSID_ModuleProbe>,
                           public CModuleProbe {
public:
    DECLARE_NO_REGISTRY()
    BEGIN_COM_MAP(CModuleProbeObject)
    COM_INTERFACE_ENTRY(IModuleProbe)
    END_COM_MAP()
};
OBJECT_ENTRY_AUTO(CLSID_ModuleProbe, CModuleProbeObject)
