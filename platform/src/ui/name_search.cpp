// The names the picker's search list offers: the system's users and groups through NSS, the
// well-known accounts, or this computer and the remoting hosts table.
#include "ui/name_search.h"

#include "crt/wide_compare.h"
#include "kernel/computer_name.h"
#include "kernel/text_conversion.h"
#include "kernel/winerror.h"
#include "registry/registry.h"

#include <grp.h>
#include <pwd.h>

#include <algorithm>

namespace platform::ui {
namespace {

// Gathers candidate names into one vector, then sorts it and drops repeats before returning it.
// The computers flag decides first: when it is set, the other flags have no effect and the names
// come from this machine and from the subkeys of two registry tables, the user's before the
// machine's. Otherwise the accounts come from the system's user and group databases plus fixed
// lists, and with remote set the result is empty.
std::wstring ThisComputer() {
    wchar_t name[MAX_COMPUTERNAME_LENGTH + 1] = {};
    DWORD size = MAX_COMPUTERNAME_LENGTH + 1;
    return GetComputerNameW(name, &size) ? std::wstring(name, size) : std::wstring();
}

// The computers of the hosts table under root.
void AddHosts(HKEY root, const wchar_t* path, std::vector<std::wstring>& names) {
    HKEY key = nullptr;
    // A table that is missing or can't be opened adds nothing, so a machine without one still gets
    // the other names.
    if (RegOpenKeyExW(root, path, 0, KEY_READ, &key) != ERROR_SUCCESS) return;
    for (DWORD i = 0;; ++i) {
        wchar_t name[256];
        // The size goes in as the buffer's capacity and comes back as the name's length, so it has
        // to be set again for each subkey.
        DWORD size = 256;
        if (RegEnumKeyExW(key, i, name, &size, nullptr, nullptr, nullptr, nullptr) !=
            ERROR_SUCCESS) {
            break;
        }
        names.emplace_back(name, size);
    }
    RegCloseKey(key);
}

}  // namespace

std::vector<std::wstring> SearchNames(const NameSearch& offer) {
    std::vector<std::wstring> names;
    if (offer.computers) {
        names.push_back(ThisComputer());
        AddHosts(HKEY_CURRENT_USER, L"Software\\Remoting\\Hosts", names);
        AddHosts(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Remoting\\Hosts", names);
    } else if (!offer.remote) {
        // Rewinds the database so that the walk starts at the first user. An entry is valid only
        // until the next getpwent call, hence the conversion to an own string inside the loop.
        setpwent();
        while (const passwd* entry = getpwent()) {
            if (auto name = platform::Utf8ToWide(entry->pw_name)) names.push_back(*name);
        }
        endpwent();
        if (offer.groups) {
            setgrent();
            while (const group* entry = getgrent()) {
                if (auto name = platform::Utf8ToWide(entry->gr_name)) names.push_back(*name);
            }
            endgrent();
            for (const wchar_t* builtin : {L"Administrators", L"Users", L"Guests"}) {
                names.push_back(builtin);
            }
        }
        if (offer.well_known) {
            for (const wchar_t* known : {L"Everyone", L"Authenticated Users", L"SYSTEM",
                                         L"NETWORK SERVICE", L"LOCAL SERVICE"}) {
                names.push_back(known);
            }
        }
    }
    std::sort(names.begin(), names.end(), [](const std::wstring& a, const std::wstring& b) {
        return _wcsicmp(a.c_str(), b.c_str()) < 0;
    });
    // std::unique drops only neighbouring repeats, so its test must agree with the sort's: "Users"
    // and "users" end up side by side and one of them stays.
    names.erase(std::unique(names.begin(), names.end(),
                            [](const std::wstring& a, const std::wstring& b) {
                                return _wcsicmp(a.c_str(), b.c_str()) == 0;
                            }),
                names.end());
    return names;
}

}  // namespace platform::ui
