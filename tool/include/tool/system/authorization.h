// The private-security holder: a private object security descriptor with the generic mapping
// of its rights, and the access token whose changes it merges.
#pragma once

#include "kernel/handle.h"
#include "kernel/security_descriptor.h"
#include "kernel/types.h"

namespace winapi {

// Failures throw error::win32exception with the system's error code, the source
// "tool/system/authorization" and the line.
class Authorization {
public:
    // A private copy of descriptor (its generic rights mapped; a missing owner or group taken
    // from token). The token stays the caller's and must outlive the holder.
    Authorization(PSECURITY_DESCRIPTOR descriptor, HANDLE token, const GENERIC_MAPPING& mapping);
    ~Authorization();
    Authorization(const Authorization&) = delete;
    Authorization& operator=(const Authorization&) = delete;

    // Whether token (an impersonation token) gets the desired rights, generic ones mapped first.
    bool AccessCheck(HANDLE token, DWORD desired) const;
    // AccessCheck true and the rights granted exactly the desired ones.
    bool HasAccess(HANDLE token, DWORD desired) const;
    // The parts named, as a new self-relative descriptor freed with LocalFree.
    PSECURITY_DESCRIPTOR GetSecurity(SECURITY_INFORMATION information) const;
    // Merges the parts named of descriptor into the held one, for the holder's token.
    void SetSecurity(SECURITY_INFORMATION information, PSECURITY_DESCRIPTOR descriptor);

    // The held descriptor (self-relative); the holder keeps it.
    PSECURITY_DESCRIPTOR Descriptor() const noexcept { return descriptor_; }
    HANDLE Token() const noexcept { return token_; }
    const GENERIC_MAPPING& Mapping() const noexcept { return mapping_; }

private:
    // The rights granted to token, generic ones mapped; whether access is granted in *status.
    DWORD Check(HANDLE token, DWORD desired, bool* status) const;

    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    HANDLE token_;
    GENERIC_MAPPING mapping_;
};

}  // namespace winapi
