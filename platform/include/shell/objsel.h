// The directory object picker: a dialog that offers the accounts of a computer or the
// computers a person may choose, and hands the choice back as a DS_SELECTION_LIST in a data
// object. The person's dialog is the layer's own; a test's script answers it through the
// question seam (QuestionKind::kObjectPicker, the names chosen separated by NUL).
#pragma once

#include "ole/data_object.h"

#include "com/guid.h"
#include "com/unknwn.h"
#include "com/variant.h"
#include "kernel/types.h"
#include "user/window.h"

// {17D6CCD8-3B7B-11D2-B9E0-00C04FD8DBF7}
inline constexpr CLSID CLSID_DsObjectPicker = {
    0x17D6CCD8, 0x3B7B, 0x11D2, {0xB9, 0xE0, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xF7}};
// {0C87E64E-3B7A-11D2-B9E0-00C04FD8DBF7}
inline constexpr IID IID_IDsObjectPicker = {
    0x0C87E64E, 0x3B7A, 0x11D2, {0xB9, 0xE0, 0x00, 0xC0, 0x4F, 0xD8, 0xDB, 0xF7}};

// The clipboard format of the selection list.
inline constexpr const wchar_t* CFSTR_DSOP_DS_SELECTION_LIST = L"CFSTR_DSOP_DS_SELECTION_LIST";

// Scope types (flType).
inline constexpr ULONG DSOP_SCOPE_TYPE_TARGET_COMPUTER = 0x00000001;
inline constexpr ULONG DSOP_SCOPE_TYPE_UPLEVEL_JOINED_DOMAIN = 0x00000002;
inline constexpr ULONG DSOP_SCOPE_TYPE_DOWNLEVEL_JOINED_DOMAIN = 0x00000004;
inline constexpr ULONG DSOP_SCOPE_TYPE_ENTERPRISE_DOMAIN = 0x00000008;
inline constexpr ULONG DSOP_SCOPE_TYPE_GLOBAL_CATALOG = 0x00000010;
inline constexpr ULONG DSOP_SCOPE_TYPE_EXTERNAL_UPLEVEL_DOMAIN = 0x00000020;
inline constexpr ULONG DSOP_SCOPE_TYPE_EXTERNAL_DOWNLEVEL_DOMAIN = 0x00000040;
inline constexpr ULONG DSOP_SCOPE_TYPE_WORKGROUP = 0x00000080;

// Scope flags (flScope).
inline constexpr ULONG DSOP_SCOPE_FLAG_STARTING_SCOPE = 0x00000001;
inline constexpr ULONG DSOP_SCOPE_FLAG_WANT_PROVIDER_WINNT = 0x00000002;
inline constexpr ULONG DSOP_SCOPE_FLAG_WANT_PROVIDER_LDAP = 0x00000004;
inline constexpr ULONG DSOP_SCOPE_FLAG_WANT_SID_PATH = 0x00000010;
inline constexpr ULONG DSOP_SCOPE_FLAG_DEFAULT_FILTER_USERS = 0x00000040;
inline constexpr ULONG DSOP_SCOPE_FLAG_DEFAULT_FILTER_GROUPS = 0x00000080;
inline constexpr ULONG DSOP_SCOPE_FLAG_DEFAULT_FILTER_COMPUTERS = 0x00000100;

// Uplevel filter flags.
inline constexpr ULONG DSOP_FILTER_INCLUDE_ADVANCED_VIEW = 0x00000001;
inline constexpr ULONG DSOP_FILTER_USERS = 0x00000002;
inline constexpr ULONG DSOP_FILTER_BUILTIN_GROUPS = 0x00000004;
inline constexpr ULONG DSOP_FILTER_WELL_KNOWN_PRINCIPALS = 0x00000008;
inline constexpr ULONG DSOP_FILTER_UNIVERSAL_GROUPS_DL = 0x00000010;
inline constexpr ULONG DSOP_FILTER_UNIVERSAL_GROUPS_SE = 0x00000020;
inline constexpr ULONG DSOP_FILTER_GLOBAL_GROUPS_DL = 0x00000040;
inline constexpr ULONG DSOP_FILTER_GLOBAL_GROUPS_SE = 0x00000080;
inline constexpr ULONG DSOP_FILTER_DOMAIN_LOCAL_GROUPS_DL = 0x00000100;
inline constexpr ULONG DSOP_FILTER_DOMAIN_LOCAL_GROUPS_SE = 0x00000200;
inline constexpr ULONG DSOP_FILTER_CONTACTS = 0x00000400;
inline constexpr ULONG DSOP_FILTER_COMPUTERS = 0x00000800;

// Downlevel filter flags.
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_USERS = 0x80000001;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_LOCAL_GROUPS = 0x80000002;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_GLOBAL_GROUPS = 0x80000004;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_COMPUTERS = 0x80000008;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_WORLD = 0x80000010;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_AUTHENTICATED_USER = 0x80000020;
inline constexpr ULONG DSOP_DOWNLEVEL_FILTER_ALL_WELLKNOWN_SIDS = 0x80020000;

// Options (flOptions).
inline constexpr ULONG DSOP_FLAG_MULTISELECT = 0x00000001;
inline constexpr ULONG DSOP_FLAG_SKIP_TARGET_COMPUTER_DC_CHECK = 0x00000002;

struct DSOP_UPLEVEL_FILTER_FLAGS {
    ULONG flBothModes;
    ULONG flMixedModeOnly;
    ULONG flNativeModeOnly;
};

struct DSOP_FILTER_FLAGS {
    DSOP_UPLEVEL_FILTER_FLAGS Uplevel;
    ULONG flDownlevel;
};

// One scope: cbSize is sizeof(DSOP_SCOPE_INIT_INFO); hr gets the scope's own result.
struct DSOP_SCOPE_INIT_INFO {
    ULONG cbSize;
    ULONG flType;
    ULONG flScope;
    DSOP_FILTER_FLAGS FilterFlags;
    PCWSTR pwzDcName;
    PCWSTR pwzADsPath;
    HRESULT hr;
};
using PDSOP_SCOPE_INIT_INFO = DSOP_SCOPE_INIT_INFO*;

// cbSize is sizeof(DSOP_INIT_INFO); a null or empty target computer is this one.
struct DSOP_INIT_INFO {
    ULONG cbSize;
    PCWSTR pwzTargetComputer;
    ULONG cDsScopeInfos;
    PDSOP_SCOPE_INIT_INFO aDsScopeInfos;
    ULONG flOptions;
    ULONG cAttributesToFetch;
    PCWSTR* apwzAttributeNames;
};
using PDSOP_INIT_INFO = DSOP_INIT_INFO*;

// One object chosen; the texts lie in the same block as the list.
struct DS_SELECTION {
    PWSTR pwzName;
    PWSTR pwzADsPath;
    PWSTR pwzClass;
    PWSTR pwzUPN;
    VARIANT* pvarFetchedAttributes;
    ULONG flScopeType;
};
using PDS_SELECTION = DS_SELECTION*;

// cItems entries follow (the array runs past its declared size).
struct DS_SELECTION_LIST {
    ULONG cItems;
    ULONG cFetchedAttributes;
    DS_SELECTION aDsSelection[1];
};
using PDS_SELECTION_LIST = DS_SELECTION_LIST*;

struct IDsObjectPicker : IUnknown {
    // Takes the target computer, the scopes and the options (copied). E_INVALIDARG for a null
    // or badly sized structure, no scope, or a scope of a bad size.
    virtual HRESULT Initialize(PDSOP_INIT_INFO pInitInfo) noexcept = 0;
    // Runs the dialog modal to the owner: S_OK with a data object of the selection list in one
    // HGLOBAL, S_FALSE when the person cancelled (*ppdoSelections null), E_UNEXPECTED before
    // Initialize.
    virtual HRESULT InvokeDialog(HWND hwndParent, IDataObject** ppdoSelections) noexcept = 0;

protected:
    ~IDsObjectPicker() = default;
};
PLATFORM_INTERFACE(IDsObjectPicker, IUnknown, IID_IDsObjectPicker);
