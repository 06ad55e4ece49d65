// GUID text through UuidToStringW.
#include "basalt/util/uuid_text.h"

#include "rpc/uuid.h"

#include <memory>

namespace {

// Formats a GUID as a wide string; the run time allocates the text and this deleter frees it after
// the result is copied.
struct RpcStringFree {
    void operator()(WCHAR* text) const noexcept { RpcStringFreeW(&text); }
};

}  // namespace

std::wstring UuidToWString(const GUID& guid) {
    RPC_WSTR text = nullptr;
    if (UuidToStringW(&guid, &text) != RPC_S_OK || !text) return {};
    const std::unique_ptr<WCHAR, RpcStringFree> owner(text);
    return owner.get();
}
