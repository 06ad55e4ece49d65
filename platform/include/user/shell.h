// Shell calls: item id lists, the desktop folder that parses names into them, the folder
// browser and ShellExecuteW. The folder browser and shell actions go through the host's question
// seam; without a handler our own path dialog asks the person, and shell actions fail.
#pragma once

#include "com/task_memory.h"
#include "com/unknwn.h"
#include "kernel/find_file.h"
#include "kernel/types.h"
#include "user/geometry.h"
#include "user/window.h"

// An item id list: items of cb bytes (cb counting itself), ended by a cb of 0. Ours hold one
// item, the item's parsing name; the desktop is the empty list. Freed with CoTaskMemFree.
struct SHITEMID {
    USHORT cb;
    BYTE abID[1];
};
struct ITEMIDLIST {
    SHITEMID mkid;
};
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

// Frees an id list; null is ignored.
void ILFree(LPITEMIDLIST pidl) noexcept;
// The file-system path of the item into path (MAX_PATH characters); FALSE (path empty) for the
// desktop, an item that is not a file-system path, or one longer than the buffer.
BOOL SHGetPathFromIDListW(PCIDLIST_ABSOLUTE pidl, LPWSTR path) noexcept;

struct IBindCtx;
struct IEnumIDList;

// SHGDN_ flags of GetDisplayNameOf.
inline constexpr DWORD SHGDN_NORMAL = 0x0000;
inline constexpr DWORD SHGDN_INFOLDER = 0x0001;
inline constexpr DWORD SHGDN_FORPARSING = 0x8000;

inline constexpr UINT STRRET_WSTR = 0x0000;
struct STRRET {
    UINT uType;
    union {
        LPWSTR pOleStr;  // STRRET_WSTR: freed with CoTaskMemFree
        UINT uOffset;
        char cStr[260];
    };
};

// {000214E6-0000-0000-C000-000000000046}
inline constexpr IID IID_IShellFolder = {
    0x000214E6, 0x0000, 0x0000, {0xC0, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x46}};

// Methods in vtable order; ours implements ParseDisplayName and GetDisplayNameOf, the others
// give E_NOTIMPL.
struct IShellFolder : IUnknown {
    // The id list of an absolute name: a drive path that exists ("C:\..."), a computer or share
    // ("\\name", "\\name\share\..."), or a path of this system ("/..."); E_INVALIDARG for an
    // empty or relative name, HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND) for a missing path.
    virtual HRESULT ParseDisplayName(HWND owner, IBindCtx* bind, LPWSTR name, ULONG* eaten,
                                     PIDLIST_ABSOLUTE* pidl, ULONG* attributes) noexcept = 0;
    virtual HRESULT EnumObjects(HWND owner, DWORD flags, IEnumIDList** list) noexcept = 0;
    virtual HRESULT BindToObject(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID riid,
                                 void** out) noexcept = 0;
    virtual HRESULT BindToStorage(LPCITEMIDLIST pidl, IBindCtx* bind, REFIID riid,
                                  void** out) noexcept = 0;
    virtual HRESULT CompareIDs(LPARAM how, LPCITEMIDLIST first, LPCITEMIDLIST second) noexcept = 0;
    virtual HRESULT CreateViewObject(HWND owner, REFIID riid, void** out) noexcept = 0;
    virtual HRESULT GetAttributesOf(UINT count, LPCITEMIDLIST* pidls,
                                    ULONG* attributes) noexcept = 0;
    virtual HRESULT GetUIObjectOf(HWND owner, UINT count, LPCITEMIDLIST* pidls, REFIID riid,
                                  UINT* reserved, void** out) noexcept = 0;
    // The item's name as STRRET_WSTR: its parsing name, or with SHGDN_INFOLDER its last part.
    virtual HRESULT GetDisplayNameOf(LPCITEMIDLIST pidl, DWORD flags, STRRET* name) noexcept = 0;
    virtual HRESULT SetNameOf(HWND owner, LPCITEMIDLIST pidl, LPCWSTR name, DWORD flags,
                              LPITEMIDLIST* out) noexcept = 0;

protected:
    ~IShellFolder() = default;
};
PLATFORM_INTERFACE(IShellFolder, IUnknown, IID_IShellFolder);

// The desktop folder, the root of all items; E_POINTER for a null folder.
HRESULT SHGetDesktopFolder(IShellFolder** folder) noexcept;

// BROWSEINFOW flags.
inline constexpr UINT BIF_RETURNONLYFSDIRS = 0x00000001;
inline constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x00000002;
inline constexpr UINT BIF_STATUSTEXT = 0x00000004;
inline constexpr UINT BIF_RETURNFSANCESTORS = 0x00000008;
inline constexpr UINT BIF_EDITBOX = 0x00000010;
inline constexpr UINT BIF_VALIDATE = 0x00000020;
inline constexpr UINT BIF_NEWDIALOGSTYLE = 0x00000040;
inline constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
inline constexpr UINT BIF_BROWSEINCLUDEURLS = 0x00000080;
inline constexpr UINT BIF_UAHINT = 0x00000100;
inline constexpr UINT BIF_NONEWFOLDERBUTTON = 0x00000200;
inline constexpr UINT BIF_NOTRANSLATETARGETS = 0x00000400;
inline constexpr UINT BIF_BROWSEFORCOMPUTER = 0x00001000;
inline constexpr UINT BIF_BROWSEFORPRINTER = 0x00002000;
inline constexpr UINT BIF_BROWSEINCLUDEFILES = 0x00004000;
inline constexpr UINT BIF_SHAREABLE = 0x00008000;

// What the folder browser tells its callback.
inline constexpr UINT BFFM_INITIALIZED = 1;
inline constexpr UINT BFFM_SELCHANGED = 2;
inline constexpr UINT BFFM_VALIDATEFAILEDW = 4;
// What the callback sends the folder browser (lParam a path when wParam is TRUE, else an id
// list).
inline constexpr UINT BFFM_ENABLEOK = WM_USER + 101;
inline constexpr UINT BFFM_SETSELECTIONW = WM_USER + 103;
inline constexpr UINT BFFM_SETSTATUSTEXTW = WM_USER + 104;
inline constexpr UINT BFFM_SETOKTEXT = WM_USER + 105;
inline constexpr UINT BFFM_SETEXPANDED = WM_USER + 106;

using BFFCALLBACK = int (*)(HWND, UINT, LPARAM, LPARAM);

struct BROWSEINFOW {
    HWND hwndOwner;
    PCIDLIST_ABSOLUTE pidlRoot;  // null: the desktop
    LPWSTR pszDisplayName;       // MAX_PATH characters for the chosen item's name
    LPCWSTR lpszTitle;
    UINT ulFlags;
    BFFCALLBACK lpfn;
    LPARAM lParam;
    int iImage;
};
using LPBROWSEINFOW = BROWSEINFOW*;

// Asks for a folder under the root: the chosen item's id list (free it with CoTaskMemFree), or
// null when cancelled. The callback gets BFFM_INITIALIZED first; the folder it selects or
// expands is where the question starts. With BIF_RETURNONLYFSDIRS our own dialog takes only an
// existing folder; a chosen path outside the root is refused.
PIDLIST_ABSOLUTE SHBrowseForFolderW(LPBROWSEINFOW info) noexcept;

// ShellExecuteW results: above 32 is success.
inline constexpr INT_PTR SE_ERR_FNF = 2;
inline constexpr INT_PTR SE_ERR_ACCESSDENIED = 5;
inline constexpr INT_PTR SE_ERR_NOASSOC = 31;

// Carries out the verb ("open" when null) on the file or address, as the host's answer says:
// the answer's result when above 32 (42 when it gives TRUE), else SE_ERR_ACCESSDENIED for a
// refusal. SE_ERR_NOASSOC when there is no handler, SE_ERR_FNF for no file.
HINSTANCE ShellExecuteW(HWND owner, LPCWSTR verb, LPCWSTR file, LPCWSTR parameters,
                        LPCWSTR directory, INT show) noexcept;
