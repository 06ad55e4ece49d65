// GUID text through UuidFromStringW.
#include "basalt/util/uuid_wrapper.h"

#include "basalt/util/error.h"

#include "rpc/uuid.h"

namespace basalt::util {
namespace {

constexpr const char* kFile = "extlib/basalt/include/basalt/util/uuid_wrapper";
constexpr std::int32_t kFailedLine = 86;

[[noreturn]] void RaiseInvalid(RPC_STATUS status) {
    RaiseError(0, static_cast<std::uint32_t>(status), "UuidFromStringW() failed.", kFile,
               kFailedLine);
}

}  // namespace

void UuidFromStringW(const wchar_t* text, GUID& uuid) {
    // The run time reads a null text as the nil GUID; here it is no GUID at all.
    if (text == nullptr) RaiseInvalid(RPC_S_INVALID_STRING_UUID);
    UuidFromStringW(std::wstring(text), uuid);
}

void UuidFromStringW(const std::wstring& text, GUID& uuid) {
    std::wstring bare = text;
    if (bare.size() >= 2 && bare.front() == L'{' && bare.back() == L'}') {
        bare = bare.substr(1, bare.size() - 2);
    }
    // The run time stops at the first NUL, so text after one would go unseen.
    if (bare.empty() || bare.find(L'\0') != std::wstring::npos) {
        RaiseInvalid(RPC_S_INVALID_STRING_UUID);
    }
    GUID read{};
    const RPC_STATUS status = ::UuidFromStringW(bare.data(), &read);
    if (status != RPC_S_OK) RaiseInvalid(status);
    uuid = read;
}

}  // namespace basalt::util
