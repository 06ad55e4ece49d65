// Loading type libraries from files and modules, and their registration under
// HKEY_CLASSES_ROOT\TypeLib and \Interface.
#pragma once

#include "com/type_info.h"

// Loads the type library of szFile: a file holding one, or a module whose TYPELIB resource 1
// holds it ("module\N" names resource N). E_INVALIDARG for null, TYPE_E_CANTLOADLIBRARY when
// there is no such file or module or it has no such resource, TYPE_E_INVDATAREAD when the data
// is not a type library we can read.
HRESULT LoadTypeLib(LPCOLESTR szFile, ITypeLib** pptlib) noexcept;
// Loads the registered library rguid of version wVerMajor with the highest minor version at
// least wVerMinor, for lcid (or its primary language, or 0). TYPE_E_LIBNOTREGISTERED when no
// such version is registered; the errors of LoadTypeLib for its file.
HRESULT LoadRegTypeLib(REFGUID rguid, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                       ITypeLib** pptlib) noexcept;
// The registered file of that library version (as LoadRegTypeLib finds it), for SysFreeString.
HRESULT QueryPathOfRegTypeLib(REFGUID guid, USHORT wMaj, USHORT wMin, LCID lcid,
                              BSTR* lpbstrPathName) noexcept;
// Registers ptlib, loaded from szFullPath: TypeLib\{libid}\{major.minor} (hex) = its help text
// or name, with FLAGS, HELPDIR (szHelpDir, or the file's folder) and {lcid}\win64 = the path;
// and for each dual or dispatch interface, Interface\{iid} = its name with ProxyStubClsid,
// ProxyStubClsid32 and TypeLib (Version value). E_INVALIDARG for null arguments,
// TYPE_E_REGISTRYACCESS when a key cannot be written.
HRESULT RegisterTypeLib(ITypeLib* ptlib, LPCOLESTR szFullPath, LPCOLESTR szHelpDir) noexcept;
// Removes what RegisterTypeLib wrote for that version and lcid (the library's key when no other
// version is left, and the interface keys that name this library).
// TYPE_E_LIBNOTREGISTERED when it is not registered.
HRESULT UnRegisterTypeLib(REFGUID libID, WORD wVerMajor, WORD wVerMinor, LCID lcid,
                          SYSKIND syskind) noexcept;
