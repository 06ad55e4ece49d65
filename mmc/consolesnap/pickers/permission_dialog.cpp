/*
 * Serves the access-rights editor through ISecurityInformation: the editor calls back for the
 * title, the current descriptor, the table of rights and the mapping of generic rights, and hands
 * the edited descriptor back. Init has to come first, since reading and writing both go through
 * the authorization holder it stores. Exceptions and Windows error codes from the holder are
 * turned into HRESULTs here, because the callbacks are noexcept.
 */
#include "permission_dialog.h"

#include "consolesnap/module.h"
#include "tool/system/authorization.h"
#include "tool/system/win32exception.h"

#include "kernel/last_error.h"
#include "kernel/module_resources.h"
#include "kernel/winerror.h"
#include "user/focus.h"
#include "user/message_box.h"

#include <iterator>

namespace Orvex {

namespace {

constexpr UINT kCaptionText = 141;
constexpr UINT kEmptyDaclText = 440;

// SI_ADVANCED offers the advanced page. The other two flags hide the choices about inheritance
// from a parent and about applying rights to a tree of children.
constexpr DWORD kObjectFlags = SI_ADVANCED | SI_NO_ACL_PROTECT | SI_NO_TREE_APPLY;

// General rights appear on the editor's basic page, specific ones on its advanced page. A right
// with both flags, such as the first entry of kRights, appears on both.
constexpr DWORD kGeneral = SI_ACCESS_GENERAL;
constexpr DWORD kSpecific = SI_ACCESS_SPECIFIC;

// The names are string-table numbers the editor loads from the resource module.
SI_ACCESS kRights[] = {
    {&GUID_NULL, 0xF03FE, MAKEINTRESOURCEW(408), kGeneral | kSpecific},
    {&GUID_NULL, 0x2, MAKEINTRESOURCEW(401), kSpecific},
    {&GUID_NULL, 0x10, MAKEINTRESOURCEW(403), kSpecific},
    {&GUID_NULL, 0x4, MAKEINTRESOURCEW(402), kSpecific},
    {&GUID_NULL, 0x8, MAKEINTRESOURCEW(394), kSpecific},
    {&GUID_NULL, 0x20, MAKEINTRESOURCEW(404), kSpecific},
    {&GUID_NULL, 0x40, MAKEINTRESOURCEW(405), kSpecific},
    {&GUID_NULL, 0x80, MAKEINTRESOURCEW(406), kSpecific},
    {&GUID_NULL, 0x200, MAKEINTRESOURCEW(575), kSpecific},
    {&GUID_NULL, 0x20000, MAKEINTRESOURCEW(409), kSpecific},
    {&GUID_NULL, 0x40000, MAKEINTRESOURCEW(410), kSpecific},
    {&GUID_NULL, 0x20288, MAKEINTRESOURCEW(412), kGeneral},
    {&GUID_NULL, 0x203FE, MAKEINTRESOURCEW(413), kGeneral},
};

using detail::HresultOfErrorCode;

// Call it only inside a catch block: it rethrows the exception being handled to find its type, and
// without one the bare throw ends the process.
HRESULT HresultOfCurrentException() noexcept {
    try {
        throw;
    } catch (const error::win32exception& e) {
        return HresultOfErrorCode(e.code());
    } catch (...) {
        // An exception without a Windows code becomes 0x80070001.
        return HresultOfErrorCode(1);
    }
}

// The pointer leads into the member's own string, so it holds only until Init replaces the name.
LPWSTR TextOrNull(std::optional<std::wstring>& text) {
    return text && !text->empty() ? text->data() : nullptr;
}

}  // namespace

namespace detail {

// Code 0 says nothing went right: it fails too.
HRESULT HresultOfErrorCode(DWORD code) noexcept {
    // The sign tells the two kinds of code apart: 5 becomes 0x80070005, while 0x80004005 is
    // negative as a LONG and is already an HRESULT. Only the low 16 bits of a positive code
    // survive.
    const auto value = static_cast<LONG>(code);
    if (value > 0) return static_cast<HRESULT>(0x80070000u | (code & 0xFFFFu));
    if (value == 0) return E_FAIL;
    return static_cast<HRESULT>(value);
}

}  // namespace detail

// The order is read, write, execute, all. These masks also appear in kRights, apart from the
// flags, so a change to one has to be made in both.
GENERIC_MAPPING ApplicationRightsMapping() noexcept {
    return GENERIC_MAPPING{0x20288, 0x203FE, 0x20000, 0xF03FE};
}

HRESULT CPermissionDialog::Init(bool readOnly, winapi::Authorization* authorization,
                                const wchar_t* serverName, const wchar_t* objectName,
                                HANDLE token) {
    readOnly_ = readOnly;
    authorization_ = authorization;
    token_ = token;
    // Clearing both names first keeps a second Init with null names from showing the old ones.
    serverName_.reset();
    objectName_.reset();
    if (serverName != nullptr) serverName_ = serverName;
    if (objectName != nullptr) objectName_ = objectName;
    if (serverName_ && !serverName_->empty()) {
        // "Rights" on "SRV1" becomes "Rights (SRV1)". A null object name counts as empty and
        // leaves only the part with the server.
        objectName_ = objectName_.value_or(std::wstring()) + L" (" + *serverName_ + L")";
    }
    return S_OK;
}

HRESULT CPermissionDialog::GetObjectInformation(PSI_OBJECT_INFO info) noexcept {
    if (info == nullptr) return E_POINTER;
    *info = SI_OBJECT_INFO{};
    info->dwFlags = kObjectFlags | (readOnly_ ? SI_READONLY : 0);
    // The editor loads the numbered names in kRights from this module's string table.
    info->hInstance = GetResourceInstance();
    info->pszServerName = TextOrNull(serverName_);
    info->pszObjectName = TextOrNull(objectName_);
    return S_OK;
}

HRESULT CPermissionDialog::GetSecurity(SECURITY_INFORMATION requested,
                                       PSECURITY_DESCRIPTOR* descriptor, BOOL) noexcept {
    if (descriptor == nullptr) return E_POINTER;
    *descriptor = nullptr;
    // Without a holder from Init there is nothing to read. The output is already null by now, so a
    // failure leaves no stale pointer with the editor.
    if (authorization_ == nullptr) return E_UNEXPECTED;
    try {
        if (!authorization_->AccessCheck(token_, READ_CONTROL)) return E_ACCESSDENIED;
        *descriptor = authorization_->GetSecurity(requested);
        return S_OK;
    } catch (...) {
        return HresultOfCurrentException();
    }
}

HRESULT CPermissionDialog::SetSecurity(SECURITY_INFORMATION information,
                                       PSECURITY_DESCRIPTOR descriptor) noexcept {
    // Set before anything can fail, so IsUnchanged also turns false when the user declines or the
    // write fails.
    unchanged_ = false;
    if (authorization_ == nullptr) return E_UNEXPECTED;
    BOOL present = FALSE;
    PACL dacl = nullptr;
    BOOL defaulted = FALSE;
    if (!GetSecurityDescriptorDacl(descriptor, &present, &dacl, &defaulted)) {
        return HresultOfErrorCode(GetLastError());
    }
    // An absent or null DACL has no entries to count: it denies nobody.
    if (present && dacl != nullptr) {
        ACL_SIZE_INFORMATION size{};
        if (!GetAclInformation(dacl, &size, sizeof size, AclSizeInformation)) {
            return HresultOfErrorCode(GetLastError());
        }
        // A DACL that is present but has no entries grants access to nobody, the opposite of a
        // null one, so the user has to confirm it. Declining returns before the holder is touched.
        if (size.AceCount == 0 &&
            MessageBoxW(GetActiveWindow(), LoadText(kEmptyDaclText).c_str(),
                        LoadText(kCaptionText).c_str(), MB_ICONWARNING | MB_YESNO) != IDYES) {
            return S_FALSE;
        }
    }
    try {
        authorization_->SetSecurity(information, descriptor);
        return S_OK;
    } catch (...) {
        return HresultOfCurrentException();
    }
}

// The editor gets a pointer to the static table, not a copy to free. The default is an index, so
// the first entry, 0xF03FE, is what a newly added account is offered; keep that in mind when
// reordering kRights.
HRESULT CPermissionDialog::GetAccessRights(const GUID*, DWORD, PSI_ACCESS* access, ULONG* count,
                                           ULONG* defaultAccess) noexcept {
    if (access == nullptr || count == nullptr || defaultAccess == nullptr) return E_POINTER;
    *access = kRights;
    *count = static_cast<ULONG>(std::size(kRights));
    *defaultAccess = 0;
    return S_OK;
}

// Replaces the generic bits in place, for example GENERIC_READ with 0x20288. Object type and entry
// flags play no part.
HRESULT CPermissionDialog::MapGeneric(const GUID*, UCHAR*, ACCESS_MASK* mask) noexcept {
    if (mask == nullptr) return E_POINTER;
    GENERIC_MAPPING mapping = ApplicationRightsMapping();
    MapGenericMask(mask, &mapping);
    return S_OK;
}

// The outputs are cleared although the call fails, so a caller that ignores the result sees an
// empty list.
HRESULT CPermissionDialog::GetInheritTypes(PSI_INHERIT_TYPE* types, ULONG* count) noexcept {
    if (types != nullptr) *types = nullptr;
    if (count != nullptr) *count = 0;
    return E_NOTIMPL;
}

HRESULT CPermissionDialog::PropertySheetPageCallback(HWND, UINT, SI_PAGE_TYPE) noexcept {
    return S_OK;
}

}  // namespace Orvex
