// WMI of another computer on loopback.
#include "testing/wmi_server.h"

#include "wmi/file_system_provider.h"

#include "com/account_store.h"
#include "com/activation.h"
#include "com/owners.h"
#include "com/result.h"
#include "testing/remote_host.h"

namespace platform::testing {

// Withdraws the class before the server goes. A cookie of 0 means that nothing was registered.
LoopbackWmiServer::~LoopbackWmiServer() {
    if (cookie_ != 0) CoRevokeClassObject(cookie_);
    server_.reset();
}

// The class is registered before the server starts, so it is there for the first caller. The host
// is named last because the port is known only from the running server. A failed step returns at
// once and leaves what was already set up to the destructor.
HRESULT LoopbackWmiServer::Start(const std::vector<DriveEntry>& drives,
                                 const std::filesystem::path& folder, const std::wstring& host,
                                 const std::wstring& account, const std::wstring& password) {
    com_ptr<IClassFactory> factory;
    RETURN_IF_FAILED(wmi::CreateFileSystemProviderFactory(drives, factory.put()));
    RETURN_IF_FAILED(CoRegisterClassObject(wmi::CLSID_FileSystemProvider, factory.get(),
                                           CLSCTX_REMOTE_SERVER, REGCLS_MULTIPLEUSE, &cookie_));
    remoting::TlsServerOptions tls;
    tls.data_folder = folder;
    RETURN_IF_FAILED(remoting::TlsServer::Start(tls, &server_));
    RETURN_IF_FAILED(remoting::AddAccount(folder, account, password));
    return NameLoopbackHost(host, server_->Port()) ? S_OK : E_FAIL;
}

}  // namespace platform::testing
