// A restore fed pipe bytes from the input, in reads of sizes the input chooses: it never
// crashes, a success commits and a failure aborts the channel, exactly once either way.
#include "vault/object_copy.h"
#include "vault_testing/fake_channel.h"

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    const std::string path = vault_test::ScratchFolder() + "/restored";
    ::unlink(path.c_str());
    const std::wstring wide(path.begin(), path.end());
    auto channel = platform::MakeRefCounted<vault_test::FakeChannel>();
    channel->pipe->max_read = data[0] == 0 ? 0 : data[0];
    channel->pipe->input.assign(reinterpret_cast<const char*>(data + 1), size - 1);
    vault_test::FakeProgress progress;
    platform::unique_bstr name(SysAllocString(wide.c_str()));
    const platform::unique_variant password = Vault::EmptyPassword();
    const HRESULT hr =
        Vault::RestoreObject(name.get(), channel->Disp(), &progress, nullptr, *password.get());
    if (SUCCEEDED(hr)) {
        Check(channel->calls == "GetReadPipe;Commit;");
    } else {
        Check(channel->calls == "GetReadPipe;Abort;" ||
              channel->calls == "GetReadPipe;Commit;Abort;");
    }
    return 0;
}
