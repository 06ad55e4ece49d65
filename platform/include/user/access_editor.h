// The access-rights editor: EditSecurity shows the descriptor that an ISecurityInformation
// object hands out and gives the edited one back to it. It asks through the question seam
// (QuestionKind::kEditSecurity): a test's script answers; without one, a person edits the
// descriptor as text in the layer's own dialog.
#pragma once

#include "com/guid.h"
#include "com/unknwn.h"
#include "kernel/process.h"
#include "kernel/security_descriptor.h"
#include "kernel/types.h"
#include "user/window.h"

// SI_OBJECT_INFO flags.
inline constexpr DWORD SI_EDIT_PERMS = 0x00000000;
inline constexpr DWORD SI_EDIT_OWNER = 0x00000001;
inline constexpr DWORD SI_EDIT_AUDITS = 0x00000002;
inline constexpr DWORD SI_CONTAINER = 0x00000004;
inline constexpr DWORD SI_READONLY = 0x00000008;
inline constexpr DWORD SI_ADVANCED = 0x00000010;
inline constexpr DWORD SI_RESET = 0x00000020;
inline constexpr DWORD SI_OWNER_READONLY = 0x00000040;
inline constexpr DWORD SI_EDIT_PROPERTIES = 0x00000080;
inline constexpr DWORD SI_OWNER_RECURSE = 0x00000100;
inline constexpr DWORD SI_NO_ACL_PROTECT = 0x00000200;
inline constexpr DWORD SI_NO_TREE_APPLY = 0x00000400;
inline constexpr DWORD SI_PAGE_TITLE = 0x00000800;
inline constexpr DWORD SI_SERVER_IS_DC = 0x00001000;
inline constexpr DWORD SI_EDIT_ALL = SI_EDIT_PERMS | SI_EDIT_OWNER | SI_EDIT_AUDITS;

// SI_ACCESS flags.
inline constexpr DWORD SI_ACCESS_SPECIFIC = 0x00010000;
inline constexpr DWORD SI_ACCESS_GENERAL = 0x00020000;
inline constexpr DWORD SI_ACCESS_CONTAINER = 0x00040000;
inline constexpr DWORD SI_ACCESS_PROPERTY = 0x00080000;

// The editor's page callback message once a page's dialog is made (after PSPCB_CREATE).
inline constexpr UINT PSPCB_SI_INITDIALOG = 0x0401;

enum SI_PAGE_TYPE {
    SI_PAGE_PERM = 0,
    SI_PAGE_ADVPERM,
    SI_PAGE_AUDIT,
    SI_PAGE_OWNER,
    SI_PAGE_EFFECTIVE,
    SI_PAGE_TAKEOWNERSHIP,
    SI_PAGE_SHARE,
};

struct SI_OBJECT_INFO {
    DWORD dwFlags;
    HINSTANCE hInstance;
    LPWSTR pszServerName;
    LPWSTR pszObjectName;
    LPWSTR pszPageTitle;
    GUID guidObjectType;
};
using PSI_OBJECT_INFO = SI_OBJECT_INFO*;

struct SI_ACCESS {
    const GUID* pguid;
    ACCESS_MASK mask;
    LPCWSTR pszName;
    DWORD dwFlags;
};
using PSI_ACCESS = SI_ACCESS*;

struct SI_INHERIT_TYPE {
    const GUID* pguid;
    ULONG dwFlags;
    LPCWSTR pszName;
};
using PSI_INHERIT_TYPE = SI_INHERIT_TYPE*;

// {965FC360-16FF-11D0-91CB-00AA00BBB723}
inline constexpr IID IID_ISecurityInformation = {
    0x965FC360, 0x16FF, 0x11D0, {0x91, 0xCB, 0x00, 0xAA, 0x00, 0xBB, 0xB7, 0x23}};

// What the editor asks of the object it edits.
struct ISecurityInformation : IUnknown {
    virtual HRESULT GetObjectInformation(PSI_OBJECT_INFO pObjectInfo) noexcept = 0;
    // The parts asked for in a new descriptor freed with LocalFree.
    virtual HRESULT GetSecurity(SECURITY_INFORMATION RequestedInformation,
                                PSECURITY_DESCRIPTOR* ppSecurityDescriptor,
                                BOOL fDefault) noexcept = 0;
    // The parts named changed to those of the descriptor (the editor's own, valid for the call).
    virtual HRESULT SetSecurity(SECURITY_INFORMATION SecurityInformation,
                                PSECURITY_DESCRIPTOR pSecurityDescriptor) noexcept = 0;
    // The rights the editor offers; the array stays the object's.
    virtual HRESULT GetAccessRights(const GUID* pguidObjectType, DWORD dwFlags,
                                    PSI_ACCESS* ppAccess, ULONG* pcAccesses,
                                    ULONG* piDefaultAccess) noexcept = 0;
    virtual HRESULT MapGeneric(const GUID* pguidObjectType, UCHAR* pAceFlags,
                               ACCESS_MASK* pMask) noexcept = 0;
    virtual HRESULT GetInheritTypes(PSI_INHERIT_TYPE* ppInheritTypes,
                                    ULONG* pcInheritTypes) noexcept = 0;
    virtual HRESULT PropertySheetPageCallback(HWND hwnd, UINT uMsg,
                                              SI_PAGE_TYPE uPage) noexcept = 0;
};
PLATFORM_INTERFACE(ISecurityInformation, IUnknown, IID_ISecurityInformation);
using LPSECURITYINFO = ISecurityInformation*;

// Shows the object's descriptor (its DACL, with the owner for SI_EDIT_OWNER and the SACL for
// SI_EDIT_AUDITS) as one permissions page, modal to owner. The page hears PSPCB_CREATE,
// PSPCB_SI_INITDIALOG and PSPCB_RELEASE. When the answer changes a part and the object is not
// SI_READONLY, SetSecurity gets the changed parts; a failing SetSecurity keeps a person's page
// open with the error. TRUE when the page was shown (edited or not); FALSE with the last error
// set to the failing call's HRESULT (GetObjectInformation, GetSecurity, a scripted SetSecurity)
// or to HRESULT_FROM_WIN32 of the reader's error for a scripted text that is not a descriptor;
// ERROR_INVALID_PARAMETER for a null object.
BOOL EditSecurity(HWND hwndOwner, LPSECURITYINFO psi) noexcept;
