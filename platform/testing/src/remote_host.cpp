/*
 * Lets a test reach this computer as if it were a remote host. NameLoopbackHost stores an address
 * and port for a host name in the current user's registry, and CreateRemoteObject activates a
 * class on a named host with explicit credentials. A test names the host first and then passes the
 * same name for the activation.
 */
#include "testing/remote_host.h"

#include "com/activation.h"
#include "com/security.h"
#include "registry/registry.h"

namespace platform::testing {

bool NameLoopbackHost(const std::wstring& host, DWORD port) {
    HKEY key = nullptr;
    if (RegCreateKeyExW(HKEY_CURRENT_USER, (L"Software\\Remoting\\Hosts\\" + host).c_str(), 0,
                        nullptr, 0, KEY_ALL_ACCESS, nullptr, &key, nullptr) != ERROR_SUCCESS) {
        return false;
    }
    const std::wstring address = L"127.0.0.1";
    // The size of a REG_SZ value is in bytes and includes the terminating null: 9 characters here
    // give 10 * sizeof(wchar_t). The port is written only if the address was.
    const bool written =
        RegSetValueExW(key, L"Address", 0, REG_SZ, reinterpret_cast<const BYTE*>(address.c_str()),
                       static_cast<DWORD>((address.size() + 1) * sizeof(wchar_t))) ==
            ERROR_SUCCESS &&
        RegSetValueExW(key, L"Port", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&port),
                       sizeof(port)) == ERROR_SUCCESS;
    RegCloseKey(key);
    return written;
}

HRESULT CreateRemoteObject(const CLSID& clsid, const IID& iid, const std::wstring& host,
                           const std::wstring& domain, const std::wstring& user,
                           const std::wstring& password, void** out) {
    *out = nullptr;
    // COAUTHIDENTITY takes 16-bit units, so the text is copied unit by unit and each character has
    // to fit in one. The copies must outlive the activation call, because identity only points
    // into them.
    std::u16string userUnits(user.begin(), user.end());
    std::u16string domainUnits(domain.begin(), domain.end());
    std::u16string passwordUnits(password.begin(), password.end());
    COAUTHIDENTITY identity{};
    identity.User = reinterpret_cast<USHORT*>(userUnits.data());
    identity.UserLength = static_cast<ULONG>(userUnits.size());
    identity.Domain = reinterpret_cast<USHORT*>(domainUnits.data());
    identity.DomainLength = static_cast<ULONG>(domainUnits.size());
    identity.Password = reinterpret_cast<USHORT*>(passwordUnits.data());
    identity.PasswordLength = static_cast<ULONG>(passwordUnits.size());
    identity.Flags = SEC_WINNT_AUTH_IDENTITY_UNICODE;
    COAUTHINFO auth{
        RPC_C_AUTHN_DEFAULT,         RPC_C_AUTHZ_DEFAULT, nullptr,  RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
        RPC_C_IMP_LEVEL_IMPERSONATE, &identity,           EOAC_NONE};
    std::wstring name = host;
    COSERVERINFO server{0, name.data(), &auth, 0};
    MULTI_QI result{&iid, nullptr, S_OK};
    const HRESULT hr =
        CoCreateInstanceEx(clsid, nullptr, CLSCTX_REMOTE_SERVER, &server, 1, &result);
    // On failure the caller keeps the null stored at the start.
    if (SUCCEEDED(hr)) *out = result.pItf;
    return hr;
}

}  // namespace platform::testing
