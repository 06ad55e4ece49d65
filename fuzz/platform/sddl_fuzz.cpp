// Reads arbitrary wide text as descriptor texts: the reader accepts only what gives a valid
// self-relative descriptor, leaves the out pointer null with a reader's error otherwise, and what
// it accepts is written as text that reads back as the same descriptor and the same text.
#include "fuzz_text.h"

#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/security_descriptor.h"
#include "kernel/winerror.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <cwchar>
#include <string>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

constexpr SECURITY_INFORMATION kAll = OWNER_SECURITY_INFORMATION | GROUP_SECURITY_INFORMATION |
                                      DACL_SECURITY_INFORMATION | SACL_SECURITY_INFORMATION;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > 4096) return 0;
    const std::wstring text = FuzzWideText(data, size);

    PSECURITY_DESCRIPTOR sd = reinterpret_cast<PSECURITY_DESCRIPTOR>(1);
    ULONG sd_size = 0;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1, &sd,
                                                              &sd_size)) {
        Check(sd == nullptr);
        const DWORD error = GetLastError();
        Check(error == ERROR_INVALID_PARAMETER || error == ERROR_INVALID_SID ||
              error == ERROR_INVALID_ACL);
        return 0;
    }
    Check(IsValidSecurityDescriptor(sd));
    Check(GetSecurityDescriptorLength(sd) == sd_size);

    LPWSTR written = nullptr;
    Check(ConvertSecurityDescriptorToStringSecurityDescriptorW(sd, SDDL_REVISION_1, kAll, &written,
                                                               nullptr));
    PSECURITY_DESCRIPTOR again = nullptr;
    ULONG again_size = 0;
    Check(ConvertStringSecurityDescriptorToSecurityDescriptorW(written, SDDL_REVISION_1, &again,
                                                               &again_size));
    Check(again_size == sd_size && std::memcmp(again, sd, sd_size) == 0);
    LPWSTR rewritten = nullptr;
    Check(ConvertSecurityDescriptorToStringSecurityDescriptorW(again, SDDL_REVISION_1, kAll,
                                                               &rewritten, nullptr));
    Check(std::wcscmp(written, rewritten) == 0);
    LocalFree(rewritten);
    LocalFree(again);
    LocalFree(written);
    LocalFree(sd);
    return 0;
}
