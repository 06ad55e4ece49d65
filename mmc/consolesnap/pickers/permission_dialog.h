// The object the access-rights editor edits: the service's access rights held in a private
// security descriptor, with the computer and object name the editor shows, read-only or not,
// and the token whose access to the rights GetSecurity checks.
#pragma once

#include "com/ref_counted.h"
#include "kernel/security_descriptor.h"
#include "kernel/types.h"
#include "user/access_editor.h"

#include <optional>
#include <string>

namespace winapi {
class Authorization;
}

namespace Orvex {

class CPermissionDialog final : public platform::RefCounted<ISecurityInformation> {
public:
    CPermissionDialog() = default;
    ~CPermissionDialog() override = default;
    CPermissionDialog(const CPermissionDialog&) = delete;
    CPermissionDialog& operator=(const CPermissionDialog&) = delete;

    // Keeps the holder and the token, both the caller's for the object's life; a server name
    // that is not empty makes the title "<object> (<server>)". S_OK.
    HRESULT Init(bool readOnly, winapi::Authorization* authorization, const wchar_t* serverName,
                 const wchar_t* objectName, HANDLE token);
    // False once the editor has called SetSecurity.
    bool IsUnchanged() const noexcept { return unchanged_; }

    HRESULT GetObjectInformation(PSI_OBJECT_INFO info) noexcept override;
    // The parts asked for in a LocalAlloc block when the token may read the rights, else
    // E_ACCESSDENIED.
    HRESULT GetSecurity(SECURITY_INFORMATION requested, PSECURITY_DESCRIPTOR* descriptor,
                        BOOL fDefault) noexcept override;
    // Asks before taking a DACL without entries (S_FALSE when the user declines); merges the
    // parts into the holder.
    HRESULT SetSecurity(SECURITY_INFORMATION information,
                        PSECURITY_DESCRIPTOR descriptor) noexcept override;
    HRESULT GetAccessRights(const GUID* objectType, DWORD flags, PSI_ACCESS* access, ULONG* count,
                            ULONG* defaultAccess) noexcept override;
    HRESULT MapGeneric(const GUID* objectType, UCHAR* aceFlags,
                       ACCESS_MASK* mask) noexcept override;
    // E_NOTIMPL: the rights are not inherited.
    HRESULT GetInheritTypes(PSI_INHERIT_TYPE* types, ULONG* count) noexcept override;
    HRESULT PropertySheetPageCallback(HWND window, UINT message,
                                      SI_PAGE_TYPE page) noexcept override;

private:
    bool unchanged_ = true;
    bool readOnly_ = false;
    winapi::Authorization* authorization_ = nullptr;
    std::optional<std::wstring> serverName_;
    std::optional<std::wstring> objectName_;
    HANDLE token_ = nullptr;
};

// The generic rights of the application's access rights.
GENERIC_MAPPING ApplicationRightsMapping() noexcept;

namespace detail {

// A Windows error code of the holder as an HRESULT: positive ones as 0x8007xxxx, negative ones
// unchanged, 0 as E_FAIL.
HRESULT HresultOfErrorCode(DWORD code) noexcept;

}  // namespace detail

}  // namespace Orvex
