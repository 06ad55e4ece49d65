// The remote enumerator: WMI in root\cimv2 of the managed computer.
#include "basalt/com/auth_identity.h"
#include "basalt/crypt/data_protection.h"
#include "basalt/crypt/secure_buffer.h"
#include "tool/system/fs_enumerator.h"
#include "wmi/wbemcli.h"

#include "com/activation.h"
#include "com/com_error.h"
#include "com/owners.h"
#include "com/result.h"
#include "com/security.h"
#include "kernel/utf16.h"

#include <cstdio>
#include <cstring>
#include <cwctype>
#include <memory>
#include <utility>

namespace {

// With the immediate return, ExecQuery may succeed for a query that is faulty, and the error then
// comes from Next. Forward-only enumeration cannot be rewound, which suits the single pass in
// RunQuery.
constexpr LONG kQueryFlags =
    WBEM_FLAG_RETURN_IMMEDIATELY | WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_ENSURE_LOCATABLE;
// Milliseconds to wait for one object, not for the whole listing.
constexpr LONG kNextTimeout = 60000;

using basalt::com::AuthIdentityHolder;
using basalt::com::enhanced_com_ptr_t;

// A BSTR whose characters are overwritten with zeros before it is freed.
struct WipedBstr {
    BSTR text = nullptr;
    ~WipedBstr() {
        if (text != nullptr) {
            std::memset(text, 0, SysStringByteLen(text));
            SysFreeString(text);
        }
    }
};

// Never returns null: a failed allocation throws _com_error. Empty text gives an empty BSTR, which
// COM calls can tell from a null one.
platform::unique_bstr MakeBstr(const std::wstring& text) {
    platform::unique_bstr made(SysAllocStringLen(text.data(), static_cast<UINT>(text.size())));
    if (!made) _com_issue_error(E_OUTOFMEMORY);
    return made;
}

// The clear password of protected bytes as a BSTR; null for none or one that does not
// unprotect.
BSTR ClearPassword(const std::vector<BYTE>& protectedPassword) {
    if (protectedPassword.empty()) return nullptr;
    basalt::SecureBuffer clear;
    // Fewer than 2 bytes cannot hold a UTF-16 unit. An odd last byte is dropped below: 7 bytes
    // give 3 units.
    if (!basalt::UnprotectBytes(protectedPassword, clear, 0) || clear.Size() < 2) return nullptr;
    const std::size_t units = clear.Size() / 2;
    std::u16string utf16(units, u'\0');
    std::memcpy(utf16.data(), clear.Data(), units * 2);
    std::wstring wide = platform::Utf16ToWide(utf16);
    // Each intermediate copy is overwritten once the next one exists. The caller owns the returned
    // BSTR, and Connect puts it in a WipedBstr.
    std::fill(utf16.begin(), utf16.end(), u'\0');
    BSTR text = SysAllocStringLen(wide.data(), static_cast<UINT>(wide.size()));
    std::fill(wide.begin(), wide.end(), L'\0');
    return text;
}

std::wstring TextOf(IWbemClassObject* object, const wchar_t* name) {
    platform::unique_variant value;
    const HRESULT hr = object->Get(name, 0, value.put(), nullptr, nullptr);
    if (FAILED(hr)) _com_issue_error(hr);
    // WMI reports a property without a value as VT_NULL, which counts as empty text here; any
    // other type than a string throws.
    if (value->vt == VT_NULL || value->vt == VT_EMPTY) return {};
    if (value->vt != VT_BSTR) _com_issue_error(DISP_E_TYPEMISMATCH);
    return value->bstrVal != nullptr ? std::wstring(value->bstrVal, SysStringLen(value->bstrVal))
                                     : std::wstring();
}

ULONG UnsignedOf(IWbemClassObject* object, const wchar_t* name) {
    platform::unique_variant value;
    HRESULT hr = object->Get(name, 0, value.put(), nullptr, nullptr);
    if (FAILED(hr)) _com_issue_error(hr);
    platform::unique_variant number;
    // WMI delivers a 32-bit unsigned property as VT_I4, so the value is converted rather than its
    // type checked. A property without a value fails the conversion and throws.
    hr = VariantChangeType(number.get(), value.get(), 0, VT_UI4);
    if (FAILED(hr)) _com_issue_error(hr);
    return number->ulVal;
}

bool EqualNoCase(const std::wstring& a, const wchar_t* b) {
    const std::wstring_view other(b);
    if (a.size() != other.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (std::towlower(a[i]) != std::towlower(other[i])) return false;
    }
    return true;
}

}  // namespace

// The constructor fills all but services, which stays empty until Connect succeeds. The split
// domain and user serve the proxy blanket; ConnectServer is given the user name unsplit.
struct EnumRemoteFileSystem::WmiConnection {
    platform::com_ptr<IWbemLocator> locator;
    enhanced_com_ptr_t<IWbemServices> services;
    std::wstring domain;
    std::wstring user;
};

namespace {

// Packet privacy and impersonation, with the identity of the account when it has a user.
HRESULT SetBlanket(IUnknown* proxy, const EnumRemoteFileSystem::WmiConnection& wmi,
                   const std::vector<BYTE>& password, std::shared_ptr<AuthIdentityHolder>* kept) {
    // Stays null when there is no user, and the call below then uses the caller's own credentials.
    std::unique_ptr<AuthIdentityHolder> identity;
    if (!wmi.user.empty()) {
        const HRESULT made = AuthIdentityHolder::Make(wmi.domain, wmi.user, password, &identity);
        // A password that does not unprotect logs in with an empty one.
        if (FAILED(made)) {
            RETURN_IF_FAILED(AuthIdentityHolder::Make(wmi.domain, wmi.user, {}, &identity));
        }
    }
    // Security settings belong to a single proxy and are not inherited by the ones it returns, so
    // Connect calls this for the services and RunQuery again for each enumerator.
    const HRESULT hr = CoSetProxyBlanket(proxy, RPC_C_AUTHN_DEFAULT, RPC_C_AUTHZ_DEFAULT,
                                         const_cast<OLECHAR*>(COLE_DEFAULT_PRINCIPAL),
                                         RPC_C_AUTHN_LEVEL_PKT_PRIVACY, RPC_C_IMP_LEVEL_IMPERSONATE,
                                         identity ? identity->Identity() : nullptr, EOAC_NONE);
    if (identity) identity->WipePassword();
    // Handed over on success only; Connect attaches it to the services pointer.
    if (SUCCEEDED(hr) && kept != nullptr) *kept = std::move(identity);
    return hr;
}

}  // namespace

EnumRemoteFileSystem::EnumRemoteFileSystem(std::wstring computer, std::wstring user,
                                           std::vector<BYTE> protectedPassword,
                                           CFSEnumerator::ConnectLog log)
    : computer_(std::move(computer)),
      user_(std::move(user)),
      password_(std::move(protectedPassword)),
      log_(std::move(log)),
      wmi_(std::make_unique<WmiConnection>()) {
    // Needs COM initialised on the calling thread. Nothing is contacted yet, and a failure throws
    // the _com_error that CFSEnumerator::SetComputer catches.
    const HRESULT hr =
        CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER,
                         platform::uuid_of<IWbemLocator>(), wmi_->locator.put_void());
    if (FAILED(hr)) _com_issue_error(hr);
    if (!user_.empty()) basalt::com::SplitUserName(user_, wmi_->domain, wmi_->user);
}

EnumRemoteFileSystem::~EnumRemoteFileSystem() {
    std::fill(password_.begin(), password_.end(), BYTE{0});
}

// Connects once and does nothing on later calls. connected_ is set as the very last step, so after
// a failure the next listing tries again from the start. Failures come back as codes, except that
// running out of memory in MakeBstr throws.
HRESULT EnumRemoteFileSystem::Connect() {
    if (connected_) return S_OK;
    // For a computer "srv1" this is \\srv1\root\cimv2.
    const platform::unique_bstr path = MakeBstr(L"\\\\" + computer_ + L"\\root\\cimv2");
    platform::unique_bstr user;
    if (!user_.empty()) user = MakeBstr(user_);
    enhanced_com_ptr_t<IWbemServices> services;
    HRESULT hr = S_OK;
    {
        // The clear password lives only in this block and is wiped at its end, before the blanket
        // is set.
        WipedBstr password{ClearPassword(password_)};
        hr = wmi_->locator->ConnectServer(path.get(), user.get(), password.text, nullptr, 0,
                                          nullptr, nullptr, services.put());
        // WMI refuses explicit credentials for a connection to the same machine. The retry without
        // them is made only when the name is known to be this computer's.
        if (hr == WBEM_E_LOCAL_CREDENTIALS && IsLocalComputer(computer_)) {
            hr = wmi_->locator->ConnectServer(path.get(), nullptr, nullptr, nullptr, 0, nullptr,
                                              nullptr, services.put());
        }
    }
    // Success without a pointer is made a failure, so the code below can rely on services.
    if (SUCCEEDED(hr) && !services) hr = E_POINTER;
    if (FAILED(hr)) return hr;
    std::shared_ptr<AuthIdentityHolder> identity;
    hr = SetBlanket(services.get(), *wmi_, password_, &identity);
    if (FAILED(hr)) return hr;
    services.AttachIdentity(std::move(identity));
    wmi_->services = std::move(services);
    connected_ = true;
    return S_OK;
}

namespace {

// Runs a query and hands each object to read; a failing query, blanket or Next throws, and a
// Next that times out ends the listing as a failure.
template <class Read>
void RunQuery(const EnumRemoteFileSystem::WmiConnection& wmi, const std::vector<BYTE>& password,
              const std::wstring& query, Read&& read) {
    // Requires a successful Connect, as wmi.services is used unchecked. Objects are read as they
    // arrive, so when this throws, whatever read has already stored remains.
    platform::com_ptr<IEnumWbemClassObject> found;
    HRESULT hr = wmi.services->ExecQuery(MakeBstr(L"WQL").get(), MakeBstr(query).get(), kQueryFlags,
                                         nullptr, found.put());
    if (SUCCEEDED(hr) && !found) hr = E_POINTER;
    if (FAILED(hr)) _com_issue_error(hr);
    hr = SetBlanket(found.get(), wmi, password, nullptr);
    if (FAILED(hr)) _com_issue_error(hr);
    for (;;) {
        // Only a delivered object is taken; the slot of one that was not is left alone.
        IWbemClassObject* slot = nullptr;
        ULONG returned = 0;
        hr = found->Next(kNextTimeout, 1, &slot, &returned);
        platform::com_ptr<IWbemClassObject> object;
        // Takes over the reference that Next returned without adding one. This precedes the
        // checks, so the object is released even if they throw.
        if (returned == 1) object.attach(slot);
        if (FAILED(hr)) _com_issue_error(hr);
        // A timeout is a success code, so FAILED does not catch it.
        if (hr == WBEM_S_TIMEDOUT) _com_issue_error(WBEM_E_TIMED_OUT);
        if (returned == 1 && object) read(object.get());
        // The end of the results, tested after the read so that an object delivered with this code
        // is not lost.
        if (hr == WBEM_S_FALSE) return;
        // Success with no object and no end would otherwise keep the loop running.
        if (returned == 0) _com_issue_error(WBEM_E_FAILED);
    }
}

}  // namespace

// Fails in two ways: a failed connection is logged and returns false, while a failed query or
// property read throws _com_error to the caller.
bool EnumRemoteFileSystem::EnumDrives(bool, std::vector<FileSystemEntry>& entries) {
    const HRESULT hr = Connect();
    if (FAILED(hr)) {
        if (log_) {
            wchar_t code[16];
            std::swprintf(code, 16, L"0x%08X", static_cast<unsigned>(hr));
            log_(L"EnumDrives caught exception during connect to '" + computer_ + L"', HRESULT:" +
                 code);
        }
        return false;
    }
    RunQuery(*wmi_, password_, L"SELECT * FROM Win32_LogicalDisk", [&](IWbemClassObject* disk) {
        const ULONG driveType = UnsignedOf(disk, L"DriveType");
        std::wstring name = TextOf(disk, L"Name");
        platform::unique_variant provider;
        static_cast<void>(disk->Get(L"ProviderName", 0, provider.put(), nullptr, nullptr));
        LONG type = 0;
        // Win32_LogicalDisk numbers its drive types like GetDriveTypeW, and the entries use the
        // type codes of the local enumerator. Type 1, a drive without a root, becomes 4 here but 0
        // there.
        switch (driveType) {
            case 1:
            case 2:
            case 6:
                type = 4;
                break;
            case 3:
                type = 3;
                break;
            case 4:
                // Leaves only the lambda: the network disk is skipped and the query goes on with
                // the next one.
                return;
            case 5:
                type = 19;
                break;
            default:
                type = 0;
                break;
        }
        entries.push_back({type, std::move(name), false});
    });
    return true;
}

bool EnumRemoteFileSystem::EnumChildren(const FileSystemEntry& folder,
                                        std::vector<FileSystemEntry>& entries) {
    // Unlike EnumDrives, a failed connection is not logged here, and folder.type is not looked at.
    if (FAILED(Connect())) return false;
    RunQuery(*wmi_, password_, ChildrenQuery(folder.name), [&](IWbemClassObject* file) {
        // Either sign is enough to make the entry a folder, type 2; everything else is a file,
        // type 1.
        const bool isFolder = EqualNoCase(TextOf(file, L"FileType"), L"file folder") ||
                              EqualNoCase(TextOf(file, L"__CLASS"), L"Win32_Directory");
        std::wstring name = TextOf(file, L"FileName");
        const std::wstring extension = TextOf(file, L"Extension");
        // FileName comes without the extension, so "setup" and "exe" are joined to "setup.exe".
        if (!extension.empty()) name += L"." + extension;
        platform::unique_variant full;
        static_cast<void>(file->Get(L"Name", 0, full.put(), nullptr, nullptr));
        entries.push_back({isFolder ? 2 : 1, std::move(name), false});
    });
    return true;
}

std::wstring EnumRemoteFileSystem::Literal(const std::wstring& value) {
    std::wstring literal = L"'";
    for (const wchar_t c : value) {
        if (c == L'\\' || c == L'\'') literal += L'\\';
        literal += c;
    }
    return literal + L"'";
}

// For "C:\Windows\Temp" the letter is "C", folderPart "\Windows\" and lastName "Temp", which gives
// Drive='C:' and Path='\\Windows\\Temp\\' after escaping. A bare "C:" leaves folderPart empty and
// lists the root, Path='\\'.
std::wstring EnumRemoteFileSystem::ChildrenQuery(const std::wstring& folder) {
    const std::size_t colon = folder.find(L':');
    const std::wstring letter =
        colon == std::wstring::npos ? std::wstring() : folder.substr(0, colon);
    const std::wstring rest = colon == std::wstring::npos ? folder : folder.substr(colon + 1);
    const std::size_t last = rest.find_last_of(L"\\/");
    const std::wstring folderPart =
        last == std::wstring::npos ? std::wstring() : rest.substr(0, last + 1);
    const std::wstring lastName = last == std::wstring::npos ? rest : rest.substr(last + 1);
    const std::wstring folderPath =
        folderPart.empty() ? std::wstring(L"\\") : folderPart + lastName;
    // As WMI stores it: a backslash, then each component followed by a backslash.
    std::wstring path = L"\\";
    // Empty components are skipped, so doubled, leading or trailing separators add nothing, and a
    // forward slash turns into a backslash. After the last component start is size + 1, which ends
    // the loop.
    std::size_t start = 0;
    while (start <= folderPath.size()) {
        std::size_t end = folderPath.find_first_of(L"\\/", start);
        if (end == std::wstring::npos) end = folderPath.size();
        if (end > start) path += folderPath.substr(start, end - start) + L"\\";
        start = end + 1;
    }
    return L"SELECT * FROM CIM_LogicalFile WHERE Drive=" + Literal(letter + L":") + L" AND Path=" +
           Literal(path);
}
