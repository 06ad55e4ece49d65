/*
 * Keeps a private security descriptor and answers access questions against it. Both access queries
 * run through Check, which maps generic rights and calls the system's AccessCheck, while reading
 * and merging parts work directly on the held descriptor. Failed system calls become exceptions,
 * but a denied access is an ordinary result.
 */
#include "tool/system/authorization.h"

#include "tool/system/win32exception.h"

#include "kernel/access_check.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/private_security.h"
#include "kernel/winerror.h"

#include <cstring>
#include <vector>

namespace winapi {

namespace {

constexpr const char* kSource = "tool/system/authorization";

}  // namespace

Authorization::Authorization(PSECURITY_DESCRIPTOR descriptor, HANDLE token,
                             const GENERIC_MAPPING& mapping)
    : token_(token), mapping_(mapping) {
    // No parent descriptor is passed, so nothing is inherited, and FALSE marks the object as no
    // container.
    if (!CreatePrivateObjectSecurity(nullptr, descriptor, &descriptor_, FALSE, token, &mapping_)) {
        error::ThrowWin32Error(GetLastError(), kSource, __LINE__);
    }
}

Authorization::~Authorization() { DestroyPrivateObjectSecurity(&descriptor_); }

DWORD Authorization::Check(HANDLE token, DWORD desired, bool* status) const {
    GENERIC_MAPPING mapping = mapping_;
    // The system's AccessCheck does not accept generic rights, so they are turned into specific
    // ones first.
    MapGenericMask(&desired, &mapping);
    std::vector<BYTE> privileges(sizeof(PRIVILEGE_SET));
    DWORD length = static_cast<DWORD>(privileges.size());
    DWORD granted = 0;
    BOOL allowed = FALSE;
    BOOL ok = ::AccessCheck(descriptor_, token, desired, &mapping,
                            reinterpret_cast<PPRIVILEGE_SET>(privileges.data()), &length, &granted,
                            &allowed);
    // The first buffer has room for one privilege; when more are needed, length now holds the
    // required size and the check is repeated once.
    if (!ok && GetLastError() == ERROR_INSUFFICIENT_BUFFER) {
        privileges.resize(length);
        ok = ::AccessCheck(descriptor_, token, desired, &mapping,
                           reinterpret_cast<PPRIVILEGE_SET>(privileges.data()), &length, &granted,
                           &allowed);
    }
    if (!ok) error::ThrowWin32Error(GetLastError(), kSource, __LINE__);
    *status = allowed != FALSE;
    return granted;
}

bool Authorization::AccessCheck(HANDLE token, DWORD desired) const {
    bool status = false;
    Check(token, desired, &status);
    return status;
}

bool Authorization::HasAccess(HANDLE token, DWORD desired) const {
    bool status = false;
    const DWORD granted = Check(token, desired, &status);
    // Check mapped its own copy of desired, so the mask is mapped again here; otherwise a generic
    // bit would never equal the specific rights granted.
    GENERIC_MAPPING mapping = mapping_;
    MapGenericMask(&desired, &mapping);
    return status && granted == desired;
}

PSECURITY_DESCRIPTOR Authorization::GetSecurity(SECURITY_INFORMATION information) const {
    DWORD need = 0;
    // This call with an empty buffer is expected to fail with ERROR_INSUFFICIENT_BUFFER and only
    // fetches the size.
    if (!GetPrivateObjectSecurity(descriptor_, information, nullptr, 0, &need) &&
        GetLastError() != ERROR_INSUFFICIENT_BUFFER) {
        error::ThrowWin32Error(GetLastError(), kSource, __LINE__);
    }
    void* copy = LocalAlloc(LPTR, need);
    if (copy == nullptr) error::ThrowWin32Error(GetLastError(), kSource, __LINE__);
    if (!GetPrivateObjectSecurity(descriptor_, information, copy, need, &need)) {
        // Saved before LocalFree, which could change the last error.
        const DWORD code = GetLastError();
        LocalFree(copy);
        error::ThrowWin32Error(code, kSource, __LINE__);
    }
    return copy;
}

void Authorization::SetSecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor) {
    GENERIC_MAPPING mapping = mapping_;
    // The system may put the merged descriptor in a new block and update descriptor_, so a pointer
    // taken earlier from Descriptor() must not be used after this call.
    if (!SetPrivateObjectSecurity(information, descriptor, &descriptor_, &mapping, token_)) {
        error::ThrowWin32Error(GetLastError(), kSource, __LINE__);
    }
}

}  // namespace winapi
