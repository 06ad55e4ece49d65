// The module object's operations over its map, and the registration helpers.
#include "atl/com_module.h"

#include "atl/com_object.h"
#include "atl/registrar.h"
#include "resources/module_table.h"

#include "com/owners.h"
#include "com/result.h"
#include "com/type_library.h"
#include "kernel/module_resources.h"
#include "registry/registry.h"

#include <cwchar>
#include <string>

// Searches a map that ends at a null piid and returns the match with a reference already added for
// the caller. The output is cleared first, so every E_NOINTERFACE path leaves it null.
HRESULT AtlInternalQueryInterface(void* pThis, const _ATL_INTMAP_ENTRY* pEntries, REFIID iid,
                                  void** ppvObject) noexcept {
    if (ppvObject == nullptr) return E_POINTER;
    *ppvObject = nullptr;
    if (pThis == nullptr || pEntries == nullptr || pEntries[0].piid == nullptr) {
        return E_NOINTERFACE;
    }
    IUnknown* found = nullptr;
    if (IsEqualIID(iid, IID_IUnknown)) {
        // COM identity needs one IUnknown pointer per object, so this request is answered from the
        // first entry without a search.
        found = pEntries[0].cast(pThis);
    } else {
        for (const _ATL_INTMAP_ENTRY* entry = pEntries; entry->piid != nullptr; ++entry) {
            if (IsEqualIID(*entry->piid, iid)) {
                found = entry->cast(pThis);
                break;
            }
        }
    }
    if (found == nullptr) return E_NOINTERFACE;
    found->AddRef();
    *ppvObject = found;
    return S_OK;
}

// m_hInstResource copies m_hInst, so m_hInst has to be declared first in the class: members are
// initialised in declaration order.
CAtlModule::CAtlModule() noexcept
    : m_hInst(platform::detail::ModuleBase(this)), m_hInstResource(m_hInst) {}

CAtlModule::~CAtlModule() = default;

// fetch_add gives the count before the change, hence the + 1: Lock on a count of 0 returns 1, and
// the matching Unlock returns 0.
LONG CAtlModule::Lock() noexcept { return m_nLockCnt.fetch_add(1) + 1; }

LONG CAtlModule::Unlock() noexcept { return m_nLockCnt.fetch_sub(1) - 1; }

LONG CAtlModule::GetLockCount() noexcept { return m_nLockCnt.load(); }

namespace {

// The path is cut to the length the call reports. A failed call reports 0, so failure shows up as
// an empty string.
std::wstring ModulePath(HMODULE module) {
    std::wstring path(4096, L'\0');
    const DWORD length = GetModuleFileNameW(module, path.data(), static_cast<DWORD>(path.size()));
    path.resize(length);
    return path;
}

// Text in single quotes for a registry script.
std::wstring Quoted(const std::wstring& text) {
    std::wstring quoted = L"'";
    for (const wchar_t c : text) {
        quoted += c;
        // The parser reads '' inside quotes as one quote, so the text it's is written as 'it''s'.
        if (c == L'\'') quoted += L'\'';
    }
    return quoted + L"'";
}

}  // namespace

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister) noexcept {
    return UpdateRegistryFromResource(nResID, bRegister, nullptr);
}

HRESULT CAtlModule::UpdateRegistryFromResource(UINT nResID, BOOL bRegister,
                                               const _ATL_REGMAP_ENTRY* pMapEntries) noexcept {
    try {
        CRegObject registrar;
        // MODULE goes in first, and AddReplacement overwrites an existing name, so a caller's
        // entry named MODULE, in any letter case, takes precedence over the path.
        RETURN_IF_FAILED(registrar.AddReplacement(L"MODULE", ModulePath(m_hInst).c_str()));
        // The list may be null and ends at a null szKey. An entry with null szData fails with
        // E_INVALIDARG before the script is read.
        for (const _ATL_REGMAP_ENTRY* entry = pMapEntries;
             entry != nullptr && entry->szKey != nullptr; ++entry) {
            RETURN_IF_FAILED(registrar.AddReplacement(entry->szKey, entry->szData));
        }
        // The script is the module's own: a localization library holds texts, not registration.
        return bRegister ? registrar.ResourceRegister(m_hInst, nResID, L"REGISTRY")
                         : registrar.ResourceUnregister(m_hInst, nResID, L"REGISTRY");
    }
    CATCH_RETURN()
}

// Composes a registrar script in memory, and the same script serves both directions. Tokens must
// stay separated by spaces or newlines, because the parser does not split a brace or = from text
// it touches.
HRESULT CAtlModule::UpdateRegistryClass(const CLSID& clsid, LPCOLESTR lpszProgID,
                                        LPCOLESTR lpszVerIndProgID, UINT nDescID, DWORD dwFlags,
                                        BOOL bRegister) noexcept {
    try {
        wchar_t clsid_text[39];
        StringFromGUID2(clsid, clsid_text, 39);
        wchar_t description[256] = {};
        // If no string loads, the zeroed buffer leaves the description as an empty quoted text.
        LoadStringW(GetResourceInstance(), nDescID, description, 256);
        const std::wstring text = Quoted(description);
        // The Both flag is tested first, so it wins when both flags are set. With neither flag, no
        // ThreadingModel value is written.
        const std::wstring threading = (dwFlags & THREADFLAGS_BOTH)        ? L"Both"
                                       : (dwFlags & THREADFLAGS_APARTMENT) ? L"Apartment"
                                                                           : L"";
        std::wstring script = L"HKCR {\n";
        const std::wstring progid = lpszProgID ? lpszProgID : L"";
        const std::wstring independent = lpszVerIndProgID ? lpszVerIndProgID : L"";
        if (!progid.empty()) {
            script += Quoted(progid) + L" = s " + text + L" { CLSID = s '" + clsid_text + L"' }\n";
        }
        // When the two names are equal, the key was already written above, so it is not repeated.
        if (!independent.empty() && independent != progid) {
            script += Quoted(independent) + L" = s " + text + L" { CLSID = s '" + clsid_text +
                      L"'" + (progid.empty() ? L"" : L" CurVer = s " + Quoted(progid)) + L" }\n";
        }
        // CLSID is shared by all classes, so NoRemove keeps it on unregistering, while ForceRemove
        // replaces or deletes this class's own key as a whole.
        script += L"NoRemove CLSID { ForceRemove '" + std::wstring(clsid_text) + L"' = s " + text +
                  L" {\n";
        if (!progid.empty()) script += L"ProgID = s " + Quoted(progid) + L"\n";
        if (!independent.empty()) {
            script += L"VersionIndependentProgID = s " + Quoted(independent) + L"\n";
        }
        script += L"InprocServer32 = s " + Quoted(ModulePath(m_hInst));
        if (!threading.empty()) script += L" { val ThreadingModel = s '" + threading + L"' }";
        script += L"\n} }\n}\n";
        CRegObject registrar;
        return bRegister ? registrar.StringRegister(script.c_str())
                         : registrar.StringUnregister(script.c_str());
    }
    CATCH_RETURN()
}

HRESULT CAtlModule::GetClassObjectFromMap(_ATL_OBJMAP_ENTRY* map, REFCLSID rclsid, REFIID riid,
                                          LPVOID* ppv) noexcept {
    if (ppv == nullptr) return E_POINTER;
    *ppv = nullptr;
    for (_ATL_OBJMAP_ENTRY* entry = map; entry != nullptr; entry = entry->pNext) {
        if (!IsEqualCLSID(*entry->pclsid, rclsid)) continue;
        {
            // The lock keeps two first requests from each creating a factory. The one created is
            // kept in the entry until TermMap releases it.
            std::scoped_lock lock(m_mutex);
            if (entry->pCF == nullptr) {
                RETURN_IF_FAILED(
                    entry->pfnGetClassObject(reinterpret_cast<void*>(entry->pfnCreateInstance),
                                             IID_IUnknown, reinterpret_cast<void**>(&entry->pCF)));
            }
        }
        return entry->pCF->QueryInterface(riid, ppv);
    }
    return CLASS_E_CLASSNOTAVAILABLE;
}

HRESULT CAtlModule::RegisterTypeLib() noexcept try {
    // A module without a type library resource has nothing to register, which counts as success.
    if (FindResourceW(m_hInst, MAKEINTRESOURCEW(1), L"TYPELIB") == nullptr) return S_OK;
    const std::wstring path = ModulePath(m_hInst);
    platform::com_ptr<ITypeLib> library;
    RETURN_IF_FAILED(LoadTypeLib(path.c_str(), library.put()));
    // The leading :: is needed: the member function of the same name would otherwise hide the
    // system call.
    return ::RegisterTypeLib(library.get(), path.c_str(), nullptr);
}
CATCH_RETURN()

HRESULT CAtlModule::UnRegisterTypeLib() noexcept try {
    if (FindResourceW(m_hInst, MAKEINTRESOURCEW(1), L"TYPELIB") == nullptr) return S_OK;
    platform::com_ptr<ITypeLib> library;
    RETURN_IF_FAILED(LoadTypeLib(ModulePath(m_hInst).c_str(), library.put()));
    TLIBATTR* attr = nullptr;
    RETURN_IF_FAILED(library->GetLibAttr(&attr));
    // The attributes are copied because ReleaseTLibAttr frees the block, while the unregistering
    // call below still needs the fields.
    const TLIBATTR lib = *attr;
    library->ReleaseTLibAttr(attr);
    const HRESULT hr =
        ::UnRegisterTypeLib(lib.guid, lib.wMajorVerNum, lib.wMinorVerNum, lib.lcid, lib.syskind);
    // A library that is already unregistered is the wanted end state, so unregistering twice
    // succeeds.
    return hr == TYPE_E_LIBNOTREGISTERED ? S_OK : hr;
}
CATCH_RETURN()

HRESULT CAtlModule::RegisterMap(_ATL_OBJMAP_ENTRY* map, BOOL bRegister) noexcept {
    for (_ATL_OBJMAP_ENTRY* entry = map; entry != nullptr; entry = entry->pNext) {
        // The first failure ends the walk: earlier entries stay changed and later ones are not
        // visited.
        RETURN_IF_FAILED(entry->pfnUpdateRegistry(bRegister));
    }
    return S_OK;
}

// Calls each entry's pfnObjectMain(true) once. Repeated calls do nothing until TermMap resets
// m_started.
void CAtlModule::StartMap(_ATL_OBJMAP_ENTRY* map) noexcept {
    std::scoped_lock lock(m_mutex);
    if (m_started) return;
    m_started = true;
    for (_ATL_OBJMAP_ENTRY* entry = map; entry != nullptr; entry = entry->pNext) {
        entry->pfnObjectMain(true);
    }
}

void CAtlModule::TermMap(_ATL_OBJMAP_ENTRY* map) noexcept {
    std::scoped_lock lock(m_mutex);
    for (_ATL_OBJMAP_ENTRY* entry = map; entry != nullptr; entry = entry->pNext) {
        if (IUnknown* const factory = entry->pCF) {
            // The entry is cleared before Release, so it no longer holds the pointer while the
            // factory may be running its destruction.
            entry->pCF = nullptr;
            factory->Release();
        }
        if (m_started) entry->pfnObjectMain(false);
    }
    m_started = false;
}

// Sets the thread's COM error object and returns the code for the caller to pass on. A zero hRes
// becomes DISP_E_EXCEPTION, so the result reports a failure.
HRESULT AtlReportError(const CLSID& clsid, LPCOLESTR lpszDesc, const IID& iid,
                       HRESULT hRes) noexcept {
    platform::com_ptr<ICreateErrorInfo> create;
    RETURN_IF_FAILED(CreateErrorInfo(create.put()));
    create->SetGUID(iid);
    create->SetDescription(const_cast<LPOLESTR>(lpszDesc));
    // The source is the class's ProgID, as the registry names it.
    wchar_t key[64] = L"CLSID\\";
    // The GUID starts after the 6 characters of the prefix. With its 38 characters, the 7 of
    // \ProgID and a terminator, the key uses 52 of 64 places.
    StringFromGUID2(clsid, key + 6, 39);
    wcscat(key, L"\\ProgID");
    wchar_t progid[256];
    DWORD size = sizeof progid;
    if (RegGetValueW(HKEY_CLASSES_ROOT, key, nullptr, RRF_RT_REG_SZ, nullptr, progid, &size) ==
        ERROR_SUCCESS) {
        create->SetSource(progid);
    }
    SetErrorInfo(0, create.try_query<IErrorInfo>().get());
    return hRes == 0 ? DISP_E_EXCEPTION : hRes;
}
