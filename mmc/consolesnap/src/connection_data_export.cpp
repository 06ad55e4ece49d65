// The connection task data of a connector of this module, by computer, for the browser tests of
// the program a person runs (which reach the module only by name).
#include "connector/connector_registry.h"
#include "consolesnap_testing/connection_data.h"

#include "com/owners.h"

extern "C" __attribute__((visibility("default"))) HRESULT ConsoleSnapConnectionTaskData(
    BOOL local, LPCWSTR computer, VARIANT* data) noexcept {
    if (data == nullptr) return E_POINTER;
    VariantInit(data);
    try {
        Orvex::ConnectionHolder holder =
            Orvex::CBLConnectorRegistry::Instance()->GetConnection(local != FALSE, computer);
        if (!holder || holder->GetImpl() == nullptr) return E_FAIL;
        holder->GetImpl()->GetServiceStateCache().GetConnectionTaskData(data);
        return S_OK;
    } catch (...) {
        return E_FAIL;
    }
}
