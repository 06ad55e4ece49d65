// The locator: root\cimv2 of this computer in process, of another through the remoting.
#include "class_object.h"

#include "wmi/file_system_provider.h"
#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/security.h"
#include "kernel/computer_name.h"
#include "kernel/drive_table.h"
#include "kernel/owners.h"
#include "kernel/utf16.h"

#include <algorithm>
#include <new>
#include <string>
#include <string_view>

namespace platform::wmi {

namespace {

using detail::EqualNoCase;

// Answers IWbemLocator by connecting to a file system provider, on this computer or another.
// ConnectServer splits the resource into computer and namespace, accepts root\cimv2 alone, and
// then either creates the provider directly or lets ConnectRemote activate it on the other
// machine. LocatorFactory makes the locators, and the initialiser at the end registers it for
// CLSID_WbemLocator. Text turns a null BSTR into an empty view, so that a missing user or password
// counts the same as an empty one.
std::wstring_view Text(BSTR text) {
    return text != nullptr ? std::wstring_view(text, SysStringLen(text)) : std::wstring_view();
}

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// Splits "\\computer\namespace" or "namespace"; false for a computer without a namespace.
bool SplitResource(std::wstring_view resource, std::wstring* computer, std::wstring* ns) {
    // Without the two leading separators the whole text is the namespace and computer stays empty,
    // which IsThisComputer takes as local.
    if (resource.size() >= 2 && IsSeparator(resource[0]) && IsSeparator(resource[1])) {
        resource.remove_prefix(2);
        // In "\\pc\root\cimv2" the prefix is already gone, so end is 2: the computer is "pc" and
        // the rest after the separator is "root\cimv2".
        const std::size_t end =
            std::find_if(resource.begin(), resource.end(), IsSeparator) - resource.begin();
        // An end of 0 is an empty computer name; an end equal to the size means no separator
        // followed the computer.
        if (end == 0 || end == resource.size()) return false;
        computer->assign(resource.substr(0, end));
        resource.remove_prefix(end + 1);
    }
    ns->assign(resource);
    // One spelling for both slashes, so "root/cimv2" passes the comparison in ConnectServer.
    std::replace(ns->begin(), ns->end(), L'/', L'\\');
    return true;
}

bool IsThisComputer(const std::wstring& name) {
    if (name.empty() || name == L"." || EqualNoCase(name, L"localhost") || name == L"127.0.0.1" ||
        name == L"::1") {
        return true;
    }
    // The machine may be addressed by its NetBIOS name, its DNS host name or its full DNS name. A
    // format that cannot be read is passed over.
    for (const COMPUTER_NAME_FORMAT format :
         {ComputerNameNetBIOS, ComputerNameDnsHostname, ComputerNameDnsFullyQualified}) {
        wchar_t own[256];
        // The call writes the length back into size, so it must be set anew for each format.
        DWORD size = 256;
        if (GetComputerNameExW(format, own, &size) && EqualNoCase(own, name)) return true;
    }
    return false;
}

void Wipe(std::u16string& text) noexcept { std::fill(text.begin(), text.end(), u'\0'); }

HRESULT ConnectRemote(const std::wstring& computer, std::wstring_view user,
                      std::wstring_view password, IWbemServices** out) {
    std::wstring domain;
    std::wstring account(user);
    // Splits at the first backslash: "LAB\ann" gives domain "LAB" and account "ann". Without one,
    // the domain stays empty and the whole text is the account.
    if (const std::size_t slash = account.find(L'\\'); slash != std::wstring::npos) {
        domain = account.substr(0, slash);
        account.erase(0, slash + 1);
    }
    // The identity takes 16-bit units, while wchar_t is wider on this platform. Text that cannot
    // be converted fails the call before anything is sent.
    const auto user16 = WideToUtf16(account);
    const auto domain16 = WideToUtf16(domain);
    if (!user16 || !domain16) return E_INVALIDARG;
    // Converted last, so that no path out leaves a clear copy behind.
    auto password16 = WideToUtf16(password);
    if (!password16) return E_INVALIDARG;
    std::u16string userUnits = *user16;
    std::u16string domainUnits = *domain16;
    std::u16string passwordUnits = std::move(*password16);
    const scope_exit wipe([&passwordUnits] { Wipe(passwordUnits); });
    // Holds bare pointers into the three strings and their lengths in units without a terminator,
    // so the strings must stay alive and unchanged until the activation returns.
    COAUTHIDENTITY identity{reinterpret_cast<USHORT*>(userUnits.data()),
                            static_cast<ULONG>(userUnits.size()),
                            reinterpret_cast<USHORT*>(domainUnits.data()),
                            static_cast<ULONG>(domainUnits.size()),
                            reinterpret_cast<USHORT*>(passwordUnits.data()),
                            static_cast<ULONG>(passwordUnits.size()),
                            SEC_WINNT_AUTH_IDENTITY_UNICODE};
    // Packet privacy asks for the traffic to be encrypted. For an empty user no identity is
    // passed, whatever the password.
    COAUTHINFO auth{RPC_C_AUTHN_DEFAULT,
                    RPC_C_AUTHZ_DEFAULT,
                    nullptr,
                    RPC_C_AUTHN_LEVEL_PKT_PRIVACY,
                    RPC_C_IMP_LEVEL_IMPERSONATE,
                    user.empty() ? nullptr : &identity,
                    EOAC_NONE};
    // COSERVERINFO wants a writable name, hence the copy of the const argument.
    std::wstring name = computer;
    COSERVERINFO server{0, name.data(), &auth, 0};
    MULTI_QI query{&uuid_of<IWbemServices>(), nullptr, S_OK};
    const HRESULT hr = CoCreateInstanceEx(CLSID_FileSystemProvider, nullptr, CLSCTX_REMOTE_SERVER,
                                          &server, 1, &query);
    if (FAILED(hr)) return hr;
    // The activation and the one interface asked for report separately, so both must succeed
    // before pItf is used.
    if (FAILED(query.hr)) return query.hr;
    *out = static_cast<IWbemServices*>(query.pItf);
    return S_OK;
}

class Locator final : public RefCounted<IWbemLocator> {
public:
    HRESULT ConnectServer(BSTR resource, BSTR user, BSTR password, BSTR, LONG, BSTR, IWbemContext*,
                          IWbemServices** out) noexcept override {
        if (out == nullptr) return WBEM_E_INVALID_PARAMETER;
        *out = nullptr;
        if (resource == nullptr) return WBEM_E_INVALID_PARAMETER;
        try {
            std::wstring computer;
            std::wstring ns;
            // The namespace is checked before the computer, so a wrong one fails without
            // contacting another machine.
            if (!SplitResource(Text(resource), &computer, &ns) ||
                !EqualNoCase(ns, L"root\\cimv2")) {
                return WBEM_E_INVALID_NAMESPACE;
            }
            if (IsThisComputer(computer)) {
                // A local connection runs as the caller, so a user or password given with it is
                // refused rather than ignored.
                if (!Text(user).empty() || !Text(password).empty()) {
                    return WBEM_E_LOCAL_CREDENTIALS;
                }
                // The drive table is fetched at each connection and handed to the new provider, so
                // an existing connection keeps the drives it started with.
                return CreateFileSystemProvider(DriveTable(), out);
            }
            return ConnectRemote(computer, Text(user), Text(password), out);
        } catch (const std::bad_alloc&) {
            return WBEM_E_OUT_OF_MEMORY;
        }
    }
};

class LocatorFactory final : public RefCounted<IClassFactory> {
public:
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        try {
            const auto locator = MakeRefCounted<Locator>();
            // QueryInterface adds the caller's reference before the local one is dropped. For an
            // interface the locator lacks, the new object goes away with the local reference.
            return locator->QueryInterface(riid, object);
        } catch (const std::bad_alloc&) {
            return E_OUTOFMEMORY;
        }
    }
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

HRESULT GetLocatorClassObject(REFIID riid, void** object) noexcept {
    if (object == nullptr) return E_POINTER;
    *object = nullptr;
    try {
        const auto factory = MakeRefCounted<LocatorFactory>();
        return factory->QueryInterface(riid, object);
    } catch (const std::bad_alloc&) {
        return E_OUTOFMEMORY;
    }
}

// The variable exists so that its initialiser runs when the program loads, which registers the
// class without an explicit call.
const bool registered = [] {
    RegisterInprocClass(CLSID_WbemLocator, &GetLocatorClassObject);
    return true;
}();

}  // namespace

}  // namespace platform::wmi
