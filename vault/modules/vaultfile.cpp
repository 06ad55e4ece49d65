// vaultfile: the in-process server that restores a stored object into a local file and sends a
// local file into the storage.
#include "atl/com_module.h"
#include "atl/com_object.h"
#include "atl/dispatch_impl.h"
#include "vault/interfaces.h"
#include "vault/object_copy.h"
#include "vault/server_module.h"

namespace {

class CVaultFileModule : public CAtlDllModuleT<CVaultFileModule> {
public:
    DECLARE_LIBID(Vault::LIBID_VAULTFILE_LIBRARY)
};
CVaultFileModule _AtlModule;

}  // namespace

// IDispatch is a base of both interfaces, so the COM map has to name one of them for it: a client
// that asks for plain IDispatch gets IVaultFile, and with it the forms without credentials.
class CVaultFile
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CVaultFile, &Vault::CLSID_VaultFile>,
      public IDispatchImpl<Vault::IVaultFile>,
      public IDispatchImpl<Vault::IVaultFile2>,
      public ISupportErrorInfoImpl<&platform::interface_traits<Vault::IVaultFile>::iid> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    BEGIN_COM_MAP(CVaultFile)
    COM_INTERFACE_ENTRY(Vault::IVaultFile)
    COM_INTERFACE_ENTRY(Vault::IVaultFile2)
    COM_INTERFACE_ENTRY2(IDispatch, Vault::IVaultFile)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    END_COM_MAP()

    // IVaultFile: no credentials; an empty VARIANT counts as an empty password.
    HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept override {
        // The temporary VARIANT lives until the whole call expression ends, so the reference to it
        // stays valid during the restore.
        return Vault::RestoreObject(LocalName, pDisp, pProgress, nullptr,
                                    *Vault::EmptyPassword().get());
    }
    HRESULT Write(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept override {
        return Vault::SendFile(LocalName, pDisp, pProgress, nullptr, *Vault::EmptyPassword().get());
    }
    // IVaultFile2.
    HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                 VARIANT password) noexcept override {
        // The password has to be a one-dimensional array of VT_UI1, because VariantToBinary takes
        // nothing else; one passed as a string is refused with E_INVALIDARG.
        return Vault::RestoreObject(LocalName, pDisp, pProgress, username, password);
    }
    HRESULT Write(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                  VARIANT password) noexcept override {
        return Vault::SendFile(LocalName, pDisp, pProgress, username, password);
    }
};
// Puts the class into ATL's object map, where the module's DllGetClassObject looks it up by CLSID.
OBJECT_ENTRY_AUTO(Vault::CLSID_VaultFile, CVaultFile)

VAULT_SERVER_ENTRY_POINTS(_AtlModule)
