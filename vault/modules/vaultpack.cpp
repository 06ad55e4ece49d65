// vaultpack: the in-process server that copies the packed form of a stored object into a new
// local file.
#include "atl/com_module.h"
#include "atl/com_object.h"
#include "atl/dispatch_impl.h"
#include "vault/interfaces.h"
#include "vault/object_copy.h"
#include "vault/server_module.h"

namespace {

class CVaultPackModule : public CAtlDllModuleT<CVaultPackModule> {
public:
    DECLARE_LIBID(Vault::LIBID_VAULTPACK_LIBRARY)
};
CVaultPackModule _AtlModule;

}  // namespace

class CVaultPack
    : public CComObjectRootEx<CComMultiThreadModel>,
      public CComCoClass<CVaultPack, &Vault::CLSID_VaultPack>,
      public ISupportErrorInfoImpl<&platform::interface_traits<Vault::IVaultPack>::iid>,
      public IDispatchImpl<Vault::IVaultPack>,
      public IDispatchImpl<Vault::IVaultPack2> {
public:
    DECLARE_REGISTRY_RESOURCEID(101)
    BEGIN_COM_MAP(CVaultPack)
    COM_INTERFACE_ENTRY(ISupportErrorInfo)
    COM_INTERFACE_ENTRY(Vault::IVaultPack)
    COM_INTERFACE_ENTRY(Vault::IVaultPack2)
    COM_INTERFACE_ENTRY2(IDispatch, Vault::IVaultPack)
    END_COM_MAP()

    // IVaultPack: no credentials; an empty VARIANT counts as an empty password.
    HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress) noexcept override {
        return Vault::CopyPackedObject(LocalName, pDisp, pProgress, nullptr,
                                       *Vault::EmptyPassword().get());
    }
    // IVaultPack2.
    HRESULT Read(BSTR LocalName, IDispatch* pDisp, IDispatch* pProgress, BSTR username,
                 VARIANT password) noexcept override {
        return Vault::CopyPackedObject(LocalName, pDisp, pProgress, username, password);
    }
};
OBJECT_ENTRY_AUTO(Vault::CLSID_VaultPack, CVaultPack)

VAULT_SERVER_ENTRY_POINTS(_AtlModule)
