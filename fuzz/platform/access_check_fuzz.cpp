// Access lists from outside over arbitrary bytes: the first four bytes are the rights asked,
// the rest an ACL (its size cut to the bytes there) put into a descriptor. The check never
// reads past the input, grants nothing it was not asked for (or, for MAXIMUM_ALLOWED, nothing
// no entry allows), and the private descriptor made of it reads back the same.
#include "kernel/access_check.h"
#include "kernel/handle.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/private_security.h"
#include "kernel/security_descriptor.h"
#include "kernel/sid.h"
#include "kernel/thread.h"
#include "kernel/token.h"
#include "kernel/winerror.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

void Check(bool condition) {
    if (!condition) __builtin_trap();
}

GENERIC_MAPPING kMapping = {0x20288, 0x203FE, 0x20000, 0xF03FE};

HANDLE Token() {
    static HANDLE token = [] {
        HANDLE made = nullptr;
        ImpersonateSelf(SecurityImpersonation);
        OpenThreadToken(GetCurrentThread(), TOKEN_QUERY, TRUE, &made);
        RevertToSelf();
        return made;
    }();
    return token;
}

// S-1-5-18, which the token does not hold unless it runs as that.
BYTE kSystem[12] = {1, 1, 0, 0, 0, 0, 0, 5, 18, 0, 0, 0};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 4 + sizeof(ACL) || size > 4096) return 0;
    DWORD desired = 0;
    std::memcpy(&desired, data, sizeof desired);
    std::vector<BYTE> acl(data + 4, data + size);
    ACL header{};
    std::memcpy(&header, acl.data(), sizeof header);
    if (header.AclSize > acl.size()) header.AclSize = static_cast<WORD>(acl.size());
    std::memcpy(acl.data(), &header, sizeof header);
    auto* list = reinterpret_cast<PACL>(acl.data());
    const bool valid = IsValidAcl(list) != FALSE;

    SECURITY_DESCRIPTOR absolute{};
    InitializeSecurityDescriptor(&absolute, SECURITY_DESCRIPTOR_REVISION);
    SetSecurityDescriptorOwner(&absolute, kSystem, FALSE);
    SetSecurityDescriptorGroup(&absolute, kSystem, FALSE);
    SetSecurityDescriptorDacl(&absolute, TRUE, list, FALSE);

    PRIVILEGE_SET privileges{};
    DWORD length = sizeof privileges;
    DWORD granted = 0xDEADBEEF;
    BOOL status = FALSE;
    const BOOL checked = AccessCheck(&absolute, Token(), desired, &kMapping, &privileges, &length,
                                     &granted, &status);
    if (!valid) Check(!checked);
    if (checked) {
        if (!status) Check(granted == 0);
        if (status && (desired & MAXIMUM_ALLOWED) == 0) Check(granted == desired);
        if (status && (desired & MAXIMUM_ALLOWED) != 0) {
            // Nothing beyond what the entries allow, the owner's rights and what was asked.
            DWORD allowed = (desired & ~MAXIMUM_ALLOWED) | READ_CONTROL | WRITE_DAC;
            for (DWORD i = 0; i < list->AceCount; ++i) {
                void* ace = nullptr;
                if (!GetAce(list, i, &ace)) break;
                DWORD mask = static_cast<ACCESS_ALLOWED_ACE*>(ace)->Mask;
                MapGenericMask(&mask, &kMapping);
                allowed |= mask;
            }
            Check((granted & ~allowed) == 0);
        }
    }
    if (!valid) return 0;

    PSECURITY_DESCRIPTOR made = nullptr;
    if (!CreatePrivateObjectSecurity(nullptr, &absolute, &made, FALSE, Token(), &kMapping)) {
        return 0;
    }
    DWORD need = 0;
    GetPrivateObjectSecurity(made, DACL_SECURITY_INFORMATION, nullptr, 0, &need);
    std::vector<BYTE> part(need);
    Check(GetPrivateObjectSecurity(made, DACL_SECURITY_INFORMATION, part.data(), need, &need));
    PSECURITY_DESCRIPTOR copy = nullptr;
    Check(CreatePrivateObjectSecurity(nullptr, &absolute, &copy, FALSE, Token(), &kMapping));
    Check(SetPrivateObjectSecurity(DACL_SECURITY_INFORMATION, part.data(), &copy, &kMapping,
                                   Token()));
    Check(GetSecurityDescriptorLength(copy) == GetSecurityDescriptorLength(made));
    Check(std::memcmp(copy, made, GetSecurityDescriptorLength(made)) == 0);
    DestroyPrivateObjectSecurity(&copy);
    DestroyPrivateObjectSecurity(&made);
    return 0;
}
