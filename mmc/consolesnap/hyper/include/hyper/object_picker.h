// The directory object picker of the console's pages: one or several accounts of a computer
// (with their SIDs as text when asked), or one computer.
#pragma once

#include "com/owners.h"
#include "kernel/types.h"
#include "kernel/winerror.h"
#include "shell/objsel.h"
#include "user/window.h"

#include <string>
#include <utility>
#include <vector>

namespace Orvex {

class ObjectPicker {
public:
    // For the accounts of the target computer; null means this computer. A picker that cannot
    // be created makes every Select fail with E_FAIL.
    explicit ObjectPicker(const wchar_t* targetComputer);
    ~ObjectPicker() = default;
    ObjectPicker(const ObjectPicker&) = delete;
    ObjectPicker& operator=(const ObjectPicker&) = delete;

    // Results of the Selects: S_OK with the outputs set; S_FALSE when the user cancelled
    // (outputs untouched); E_FAIL without a picker or, in a single selection, with nothing
    // selected; the failures of the picker and of its data object.

    // One user account as domain\name.
    HRESULT SelectAccount(HWND parent, std::wstring& name);
    // One account (groups offered and preselected when groups) as its plain name and its SID
    // text (empty when it has none).
    HRESULT SelectAccountWithSid(HWND parent, std::wstring& name, std::wstring& sid, bool groups);
    // One computer, its name as the picker gives it.
    HRESULT SelectComputer(HWND parent, std::wstring& name);
    // Several users and groups, each appended as (plain name, SID text), in the picker's order.
    HRESULT SelectAccountsWithSid(HWND parent,
                                  std::vector<std::pair<std::wstring, std::wstring>>& list);

private:
    enum Mode { kAccounts = 0, kComputers = 1 };

    HRESULT InitObjectPicker(bool groups);
    // Runs the dialog: S_OK with its data object, S_FALSE, or a failure.
    HRESULT Invoke(HWND parent, bool groups, platform::com_ptr<IDataObject>& data);
    // Invoke in a mode: accounts or computers, one or several, with or without their SIDs.
    HRESULT Choose(HWND parent, Mode mode, bool multiSelect, bool wantSid, bool groups,
                   platform::com_ptr<IDataObject>& data);

    platform::com_ptr<IDsObjectPicker> picker_;
    std::wstring target_;
    Mode mode_ = kAccounts;
    bool multiSelect_ = false;
    bool wantSid_ = true;
};

// The S-1-... text of an "LDAP://<SID=hex>" path; empty for any other path or fewer than four
// bytes or bytes that are no SID.
std::wstring SidFromADsPath(const wchar_t* path);
// The last two parts of an ADsPath as DOMAIN\name (WinNT://DOMAIN/name); a path without
// separators whole; empty for null.
std::wstring AccountNameFromADsPath(const wchar_t* path);

}  // namespace Orvex
