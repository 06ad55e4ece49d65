// Stand-ins of the snap-in's two classes for the module's tests: registered as the real ones
// are, with the snap-in's class answering through IModuleProbe.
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

class CStandInSnapIn : public CComObjectRootEx<CComSingleThreadModel>,
                       public CComCoClass<CStandInSnapIn, &CLSID_OrvexSnapIn>,
                       public CModuleProbe {
public:
    DECLARE_REGISTRY_RESOURCEID(IDR_ORVEXSNAPIN)
    DECLARE_NOT_AGGREGATABLE(CStandInSnapIn)
    BEGIN_COM_MAP(CStandInSnapIn)
    COM_INTERFACE_ENTRY(IModuleProbe)
    END_COM_MAP()
};
OBJECT_ENTRY_AUTO(CLSID_OrvexSnapIn, CStandInSnapIn)

class CStandInSnapInAbout : public CComObjectRootEx<CComSingleThreadModel>,
                            public CComCoClass<CStandInSnapInAbout, &CLSID_OrvexSnapInAbout>,
                            public CModuleProbe {
public:
    DECLARE_REGISTRY(CStandInSnapInAbout, L"OrvexSnapInAbout.1", L"OrvexSnapInAbout.1",
                     IDS_ORVEXSNAPINABOUT_DESC, THREADFLAGS_BOTH)
    BEGIN_COM_MAP(CStandInSnapInAbout)
    COM_INTERFACE_ENTRY(IModuleProbe)
    END_COM_MAP()
};
OBJECT_ENTRY_AUTO(CLSID_OrvexSnapInAbout, CStandInSnapInAbout)
