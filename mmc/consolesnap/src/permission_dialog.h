// The object the access-rights editor edits: one security descriptor of the service, with the
// computer and object name the editor shows, read-only or not, and the token its checks use.
#pragma once

#include "com/ref_counted.h"
#include "kernel/security_descriptor.h"
#include "kernel/types.h"
#include "user/access_editor.h"

#include <string>

namespace Orvex {

class CPermissionDialog final : public platform::RefCounted<ISecurityInformation> {
public:
    CPermissionDialog() = default;
    ~CPermissionDialog() override;
    CPermissionDialog(const CPermissionDialog&) = delete;
    CPermissionDialog& operator=(const CPermissionDialog&) = delete;

    // Takes the descriptor (freed with LocalFree) and the token (closed by the caller, who keeps
    // it open while the editor runs).
    void Init(bool readOnly, PSECURITY_DESCRIPTOR descriptor, const std::wstring& server,
              const std::wstring& objectName, HANDLE token);
    // The descriptor as edited so far; the object keeps it.
    PSECURITY_DESCRIPTOR Descriptor() const noexcept { return descriptor_; }
    // Whether SetSecurity took a change since the last ResetChanged.
    bool Changed() const noexcept { return changed_; }
    void ResetChanged() noexcept { changed_ = false; }
    HANDLE Token() const noexcept { return token_; }

    HRESULT GetObjectInformation(PSI_OBJECT_INFO info) noexcept override;
    HRESULT GetSecurity(SECURITY_INFORMATION requested, PSECURITY_DESCRIPTOR* descriptor,
                        BOOL fDefault) noexcept override;
    HRESULT SetSecurity(SECURITY_INFORMATION information,
                        PSECURITY_DESCRIPTOR descriptor) noexcept override;
    HRESULT GetAccessRights(const GUID* objectType, DWORD flags, PSI_ACCESS* access, ULONG* count,
                            ULONG* defaultAccess) noexcept override;
    HRESULT MapGeneric(const GUID* objectType, UCHAR* aceFlags,
                       ACCESS_MASK* mask) noexcept override;
    HRESULT GetInheritTypes(PSI_INHERIT_TYPE* types, ULONG* count) noexcept override;
    HRESULT PropertySheetPageCallback(HWND window, UINT message,
                                      SI_PAGE_TYPE page) noexcept override;

private:
    bool readOnly_ = false;
    PSECURITY_DESCRIPTOR descriptor_ = nullptr;
    std::wstring server_;
    std::wstring objectName_;
    HANDLE token_ = nullptr;
    bool changed_ = false;
};

}  // namespace Orvex
