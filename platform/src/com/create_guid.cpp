// New GUIDs over the RPC run time's UUIDs.
#include "com/objbase.h"
#include "rpc/uuid.h"

HRESULT CoCreateGuid(GUID* pguid) noexcept {
    if (pguid == nullptr) return E_INVALIDARG;
    GUID created{};
    const RPC_STATUS status = UuidCreate(&created);
    if (status != RPC_S_OK) return HRESULT_FROM_WIN32(static_cast<ULONG>(status));
    *pguid = created;
    return S_OK;
}
