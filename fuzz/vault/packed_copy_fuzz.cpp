// vaultpack's copy with a size VARIANT and pipe bytes from the input: it never crashes, writes
// exactly the size on success and never more than the pipe delivered.
#include "vault/object_copy.h"
#include "vault_testing/fake_channel.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

// Input: a type choice (2 bytes), 8 value bytes, then the pipe's bytes.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 10) return 0;
    const std::string path = vault_test::ScratchFolder() + "/object";
    ::unlink(path.c_str());
    const std::wstring wide(path.begin(), path.end());
    auto channel = platform::MakeRefCounted<vault_test::FakeChannel>();
    // Scalar types only (a VARIANT that owns nothing), or a reference to an unsigned 64-bit one.
    static constexpr VARTYPE kTypes[] = {VT_EMPTY, VT_NULL, VT_I2,   VT_I4,  VT_R4,  VT_R8,
                                         VT_CY,    VT_DATE, VT_BOOL, VT_I1,  VT_UI1, VT_UI2,
                                         VT_UI4,   VT_I8,   VT_UI8,  VT_INT, VT_UINT};
    constexpr std::size_t kCount = sizeof kTypes / sizeof kTypes[0];
    std::uint64_t number = 0;
    std::memcpy(&number, data + 2, sizeof number);
    VARIANT target{};
    target.vt = VT_UI8;
    // Sizes the pipe cannot fill stay small enough to fail fast.
    target.ullVal = number % (size + 8192);
    VARIANT value{};
    const std::size_t pick = static_cast<std::size_t>(data[0] | data[1] << 8) % (kCount + 1);
    if (pick == kCount) {
        value.vt = VT_BYREF | VT_VARIANT;
        value.pvarVal = &target;
    } else {
        value.vt = kTypes[pick];
        value.ullVal = target.ullVal;
    }
    channel->size = value;
    channel->pipe->input.assign(reinterpret_cast<const char*>(data + 10), size - 10);
    platform::unique_bstr name(SysAllocString(wide.c_str()));
    const platform::unique_variant password = Vault::EmptyPassword();
    const HRESULT hr =
        Vault::CopyPackedObject(name.get(), channel->Disp(), nullptr, nullptr, *password.get());
    struct stat status {};
    Check(::stat(path.c_str(), &status) == 0);
    Check(static_cast<size_t>(status.st_size) <= channel->pipe->input.size());
    if (hr == S_OK) {
        Check(channel->calls == "GetReadPipe;Close;");
        Check(static_cast<std::uint64_t>(status.st_size) == target.ullVal);
    } else {
        Check(channel->calls == "GetReadPipe;Abort;");
    }
    return 0;
}
