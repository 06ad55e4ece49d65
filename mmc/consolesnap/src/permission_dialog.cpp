/*
 * Serves one security descriptor to the Windows access-rights editor and takes the edited parts
 * back. Init hands over the descriptor, the editor then reads copies through GetSecurity and
 * returns changes through SetSecurity, and the caller finally looks at Changed and Descriptor.
 * Copying and merging both go through SDDL text, which can be produced for chosen parts and
 * joined. The held descriptor is owned here and freed with LocalFree whenever it is replaced and
 * on destruction.
 */
#include "permission_dialog.h"

#include "kernel/access_rights.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sddl.h"
#include "kernel/winerror.h"

namespace Orvex {

namespace {

// The parts of the descriptor as a new one freed with LocalFree; null on failure.
PSECURITY_DESCRIPTOR CopyParts(PSECURITY_DESCRIPTOR descriptor, SECURITY_INFORMATION parts) {
    LPWSTR text = nullptr;
    // The text holds just the requested parts, so the descriptor built from it has no others. With
    // DACL_SECURITY_INFORMATION alone, owner and group are left out.
    if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(descriptor, SDDL_REVISION_1, parts,
                                                              &text, nullptr)) {
        return nullptr;
    }
    PSECURITY_DESCRIPTOR copy = nullptr;
    const BOOL made =
        ConvertStringSecurityDescriptorToSecurityDescriptorW(text, SDDL_REVISION_1, &copy, nullptr);
    LocalFree(text);
    return made ? copy : nullptr;
}

// The rights the editor offers on the service.
SI_ACCESS kRights[] = {
    {nullptr, GENERIC_ALL, L"Full control", SI_ACCESS_GENERAL},
    {nullptr, GENERIC_READ, L"Read", SI_ACCESS_GENERAL},
    {nullptr, GENERIC_WRITE, L"Change", SI_ACCESS_GENERAL},
};

}  // namespace

CPermissionDialog::~CPermissionDialog() {
    if (descriptor_ != nullptr) LocalFree(descriptor_);
}

void CPermissionDialog::Init(bool readOnly, PSECURITY_DESCRIPTOR descriptor,
                             const std::wstring& server, const std::wstring& objectName,
                             HANDLE token) {
    // The previous descriptor is freed before the new one is stored, so the caller must not pass
    // in the one already held.
    if (descriptor_ != nullptr) LocalFree(descriptor_);
    readOnly_ = readOnly;
    descriptor_ = descriptor;
    server_ = server;
    objectName_ = objectName;
    token_ = token;
    changed_ = false;
}

HRESULT CPermissionDialog::GetObjectInformation(PSI_OBJECT_INFO info) noexcept {
    if (info == nullptr) return E_POINTER;
    *info = SI_OBJECT_INFO{};
    info->dwFlags = SI_EDIT_PERMS | (readOnly_ ? SI_READONLY : 0);
    // The editor gets pointers into our own strings, which stay valid until the next Init or the
    // end of this object. A null server name stands for the local computer.
    info->pszServerName = server_.empty() ? nullptr : server_.data();
    info->pszObjectName = objectName_.data();
    return S_OK;
}

HRESULT CPermissionDialog::GetSecurity(SECURITY_INFORMATION requested,
                                       PSECURITY_DESCRIPTOR* descriptor, BOOL) noexcept {
    if (descriptor == nullptr) return E_POINTER;
    *descriptor = nullptr;
    // Nothing to show before Init, or after an Init with a null descriptor.
    if (descriptor_ == nullptr) return E_UNEXPECTED;
    *descriptor = CopyParts(descriptor_, requested);
    return *descriptor != nullptr ? S_OK : HRESULT_FROM_WIN32(GetLastError());
}

// The changed parts replace ours; the others stay. The text is put together part by part in
// the order owner, group, DACL, SACL.
HRESULT CPermissionDialog::SetSecurity(SECURITY_INFORMATION information,
                                       PSECURITY_DESCRIPTOR descriptor) noexcept {
    if (readOnly_) return E_ACCESSDENIED;
    if (descriptor == nullptr) return E_POINTER;
    std::wstring text;
    for (SECURITY_INFORMATION part : {OWNER_SECURITY_INFORMATION, GROUP_SECURITY_INFORMATION,
                                      DACL_SECURITY_INFORMATION, SACL_SECURITY_INFORMATION}) {
        // Each part comes from one source: with only the DACL bit set, the DACL is taken from the
        // editor's descriptor, and owner, group and SACL from ours.
        PSECURITY_DESCRIPTOR source = (information & part) != 0 ? descriptor : descriptor_;
        // With no descriptor held yet, the parts that were not changed are simply left out.
        if (source == nullptr) continue;
        LPWSTR partText = nullptr;
        if (!ConvertSecurityDescriptorToStringSecurityDescriptorW(source, SDDL_REVISION_1, part,
                                                                  &partText, nullptr)) {
            return HRESULT_FROM_WIN32(GetLastError());
        }
        // SDDL sections carry their own prefix, so they can be appended: "O:BA", "G:SY" and
        // "D:(A;;GA;;;BA)" become "O:BAG:SYD:(A;;GA;;;BA)".
        text += partText;
        LocalFree(partText);
    }
    PSECURITY_DESCRIPTOR merged = nullptr;
    if (!ConvertStringSecurityDescriptorToSecurityDescriptorW(text.c_str(), SDDL_REVISION_1,
                                                              &merged, nullptr)) {
        return HRESULT_FROM_WIN32(GetLastError());
    }
    // The old descriptor goes only once the merged one exists; an earlier failure leaves the
    // descriptor and the changed flag as they were.
    if (descriptor_ != nullptr) LocalFree(descriptor_);
    descriptor_ = merged;
    changed_ = true;
    return S_OK;
}

HRESULT CPermissionDialog::GetAccessRights(const GUID*, DWORD, PSI_ACCESS* access, ULONG* count,
                                           ULONG* defaultAccess) noexcept {
    // The editor receives a pointer to the static table, so there is nothing for it to free. The
    // default is an index into that table: 1 selects "Read".
    if (access == nullptr || count == nullptr || defaultAccess == nullptr) return E_POINTER;
    *access = kRights;
    *count = static_cast<ULONG>(sizeof kRights / sizeof kRights[0]);
    *defaultAccess = 1;
    return S_OK;
}

// The mask is left as it is, so generic rights stay generic, in the same form as the entries of
// kRights.
HRESULT CPermissionDialog::MapGeneric(const GUID*, UCHAR*, ACCESS_MASK*) noexcept { return S_OK; }

HRESULT CPermissionDialog::GetInheritTypes(PSI_INHERIT_TYPE* types, ULONG* count) noexcept {
    if (types != nullptr) *types = nullptr;
    if (count != nullptr) *count = 0;
    return S_OK;
}

HRESULT CPermissionDialog::PropertySheetPageCallback(HWND, UINT, SI_PAGE_TYPE) noexcept {
    return S_OK;
}

}  // namespace Orvex
