// The registrar: applies and removes the registry scripts (.rgs) that servers keep as
// "REGISTRY" resources, with %NAME% replacements such as %MODULE%.
#pragma once

#include "kernel/process.h"
#include "kernel/types.h"
#include "kernel/winerror.h"

#include <map>
#include <string>

// Script form, one key per name:
//   HKCR { NoRemove CLSID { ForceRemove {clsid} = s 'Text' { InprocServer32 = s '%MODULE%'
//   { val ThreadingModel = s 'Apartment' } } } }
// Roots HKCR, HKCU, HKLM, HKU (or their HKEY_ names); values s (text), d (number), b (hex
// bytes), m (texts split at \0); names bare or in quotes ('' is a quote inside them). A key
// marked NoRemove stays on unregistration, ForceRemove is deleted with everything under it
// before registration, Delete is deleted on registration. Keys and values of the script that
// are not NoRemove go on unregistration (a key only when nothing else is left under it).
class CRegObject {
public:
    // Adds a replacement for %key% (case-insensitive); E_INVALIDARG for null.
    HRESULT AddReplacement(LPCOLESTR key, LPCOLESTR item) noexcept;
    // Removes every replacement.
    HRESULT ClearReplacements() noexcept;

    // Applies or removes a script given as text. DISP_E_EXCEPTION for a script that does not
    // parse (nothing is changed then), the HRESULT of a registry error otherwise.
    HRESULT StringRegister(LPCOLESTR data) noexcept;
    HRESULT StringUnregister(LPCOLESTR data) noexcept;
    // The same with the UTF-8 script held by module as resource id of type szType (usually
    // L"REGISTRY"); HRESULT_FROM_WIN32 of the FindResourceW error when it is absent.
    HRESULT ResourceRegister(HMODULE module, UINT id, LPCOLESTR szType) noexcept;
    HRESULT ResourceUnregister(HMODULE module, UINT id, LPCOLESTR szType) noexcept;

private:
    HRESULT Run(LPCOLESTR data, bool do_register) noexcept;
    HRESULT RunResource(HMODULE module, UINT id, LPCOLESTR type, bool do_register) noexcept;

    std::map<std::wstring, std::wstring> replacements_;  // keys in upper case
};
