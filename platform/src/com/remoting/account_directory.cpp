// The account directory over the remoting layer: the serving side answers from this computer's
// accounts; the asking side is what LookupAccountNameW and LookupAccountSidW use for another
// computer.
#include "com/account_directory.h"

#include "com/activation.h"
#include "com/bstr.h"
#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/remoting.h"
#include "com/remoting/account_lookup.h"
#include "kernel/last_error.h"
#include "kernel/local_memory.h"
#include "kernel/sid.h"
#include "kernel/winerror.h"

#include <string>

namespace platform::remoting {
namespace {

// The asking side of the interface: a call is passed on with its number and arguments. The numbers
// 0 and 1 follow the order of the methods in the list below, so the two must change together.
class AccountDirectoryProxy final : public Proxy<IAccountDirectory> {
public:
    using Proxy::Proxy;
    HRESULT LookupName(BSTR name, BSTR* sid, BSTR* domain, LONG* use) noexcept override {
        return Forward(0, name, sid, domain, use);
    }
    HRESULT LookupSid(BSTR sid, BSTR* name, BSTR* domain, LONG* use) noexcept override {
        return Forward(1, sid, name, domain, use);
    }
};

}  // namespace
}  // namespace platform::remoting

PLATFORM_REMOTE_INTERFACE(IAccountDirectory, platform::remoting::AccountDirectoryProxy,
                          platform::remoting::Method<&IAccountDirectory::LookupName>(),
                          platform::remoting::Method<&IAccountDirectory::LookupSid>());

namespace platform::remoting {
namespace {

// A last error of 0 would turn into S_OK and make a failed call look successful, so it becomes
// E_FAIL.
HRESULT LastError() {
    const DWORD error = GetLastError();
    return error == 0 ? E_FAIL : HRESULT_FROM_WIN32(error);
}

// The serving side, which answers with the local account functions. SIDs travel as their string
// form, so that both lookups need only strings and a number.
class AccountDirectory final : public RefCounted<IAccountDirectory> {
public:
    // The outputs are cleared before the first step that can fail, so the caller finds null
    // strings after an error.
    HRESULT LookupName(BSTR name, BSTR* sid, BSTR* domain, LONG* use) noexcept override {
        if (sid == nullptr || domain == nullptr || use == nullptr) return E_POINTER;
        *sid = nullptr;
        *domain = nullptr;
        *use = 0;
        if (name == nullptr) return E_INVALIDARG;
        // The buffers have fixed sizes and there is no second try with larger ones; a result that
        // does not fit comes back as the lookup's error.
        BYTE bytes[68] = {};
        DWORD size = sizeof bytes;
        wchar_t domain_name[256] = {};
        DWORD domain_size = 256;
        SID_NAME_USE kind = SidTypeInvalid;
        if (!LookupAccountNameW(nullptr, name, bytes, &size, domain_name, &domain_size, &kind)) {
            return LastError();
        }
        LPWSTR text = nullptr;
        if (!ConvertSidToStringSidW(bytes, &text)) return LastError();
        *sid = SysAllocString(text);
        // ConvertSidToStringSidW allocated the text with LocalAlloc, and the BSTR now holds a
        // copy.
        LocalFree(text);
        *domain = SysAllocString(domain_name);
        *use = kind;
        return S_OK;
    }

    HRESULT LookupSid(BSTR sid, BSTR* name, BSTR* domain, LONG* use) noexcept override {
        if (name == nullptr || domain == nullptr || use == nullptr) return E_POINTER;
        *name = nullptr;
        *domain = nullptr;
        *use = 0;
        if (sid == nullptr) return E_INVALIDARG;
        PSID bytes = nullptr;
        if (!ConvertStringSidToSidW(sid, &bytes)) return LastError();
        wchar_t account[256] = {};
        DWORD account_size = 256;
        wchar_t domain_name[256] = {};
        DWORD domain_size = 256;
        SID_NAME_USE kind = SidTypeInvalid;
        const BOOL found = LookupAccountSidW(nullptr, bytes, account, &account_size, domain_name,
                                             &domain_size, &kind);
        // The error is taken before LocalFree, which could change the last error.
        const HRESULT hr = found ? S_OK : LastError();
        // Done ahead of the test of found, so that the SID is freed on both paths.
        LocalFree(bytes);
        if (!found) return hr;
        *name = SysAllocString(account);
        *domain = SysAllocString(domain_name);
        *use = kind;
        return S_OK;
    }
};

class DirectoryFactory final : public RefCounted<IClassFactory> {
public:
    // Makes a new directory object for each request. The object has no state of its own, so it
    // does not matter which one a client gets.
    HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) noexcept override {
        if (object == nullptr) return E_POINTER;
        *object = nullptr;
        if (outer != nullptr) return CLASS_E_NOAGGREGATION;
        // An exception leaving a noexcept method would end the process, so it is turned into an
        // HRESULT here.
        try {
            return MakeRefCounted<AccountDirectory>()->QueryInterface(riid, object);
        } catch (...) {
            return E_OUTOFMEMORY;
        }
    }
    // No lock count is kept; the call just succeeds.
    HRESULT LockServer(BOOL) noexcept override { return S_OK; }
};

// The directory of another computer; null with the failure in *hr.
com_ptr<IAccountDirectory> Directory(const wchar_t* computer, HRESULT* hr) {
    // A copy, because COSERVERINFO wants a writable pointer and the leading backslashes have to
    // go: "\\SRV" becomes "SRV". It has to live until the activation call returns.
    std::wstring name = computer;
    if (name.rfind(L"\\\\", 0) == 0) name.erase(0, 2);
    COSERVERINFO server{0, name.data(), nullptr, 0};
    MULTI_QI result{&IID_IAccountDirectory, nullptr, S_OK};
    *hr = CoCreateInstanceEx(CLSID_AccountDirectory, nullptr, CLSCTX_REMOTE_SERVER, &server, 1,
                             &result);
    com_ptr<IAccountDirectory> directory;
    // The activation and the one interface asked for report separately. The interface's own result
    // decides once the activation itself has succeeded.
    if (SUCCEEDED(*hr)) *hr = result.hr;
    // The interface arrives with a reference already counted for the caller, so it is attached
    // without adding another.
    if (SUCCEEDED(*hr)) directory.attach(static_cast<IAccountDirectory*>(result.pItf));
    return directory;
}

// The Win32 code of a failed call: its own for a Win32 HRESULT, else RPC_S_SERVER_UNAVAILABLE.
DWORD CodeOf(HRESULT hr) {
    // The upper half 0x8007 marks a Win32 code in the lower half: 0x80070005 gives 5. E_FAIL has
    // another upper half and so reads as an unreachable server.
    if ((static_cast<unsigned>(hr) & 0xFFFF0000u) == 0x80070000u) {
        return static_cast<DWORD>(hr) & 0xFFFFu;
    }
    return RPC_S_SERVER_UNAVAILABLE;
}

// Takes the length from the BSTR rather than from a NUL; a null BSTR gives an empty string.
std::wstring Text(const unique_bstr& text) {
    return text.get() != nullptr ? std::wstring(text.get(), SysStringLen(text.get())) : L"";
}

}  // namespace

HRESULT ServeAccountDirectory(DWORD* cookie) noexcept {
    try {
        auto factory = MakeRefCounted<DirectoryFactory>();
        // COM takes its own reference to the factory, so the local one may end here. The cookie is
        // what the caller later needs to revoke the registration.
        return CoRegisterClassObject(CLSID_AccountDirectory, factory.get(), CLSCTX_REMOTE_SERVER,
                                     REGCLS_MULTIPLEUSE, cookie);
    } catch (...) {
        return E_OUTOFMEMORY;
    }
}

namespace detail {

// Goes from activation to lookup to copying the result. The three outputs are written only on
// success, and failures of either step pass through CodeOf.
DWORD RemoteLookupName(const wchar_t* computer, const wchar_t* name, std::wstring* sid,
                       std::wstring* domain, SID_NAME_USE* use) {
    HRESULT hr = S_OK;
    const com_ptr<IAccountDirectory> directory = Directory(computer, &hr);
    // No directory means the activation failed, and hr holds the reason.
    if (!directory) return CodeOf(hr);
    unique_bstr asked(SysAllocString(name));
    unique_bstr sid_text;
    unique_bstr domain_text;
    LONG kind = 0;
    hr = directory->LookupName(asked.get(), sid_text.put(), domain_text.put(), &kind);
    if (FAILED(hr)) return CodeOf(hr);
    *sid = Text(sid_text);
    *domain = Text(domain_text);
    *use = static_cast<SID_NAME_USE>(kind);
    return ERROR_SUCCESS;
}

// The same steps in the other direction. The SID text is not checked here; the serving side
// converts it and reports a malformed one.
DWORD RemoteLookupSid(const wchar_t* computer, const std::wstring& sid, std::wstring* name,
                      std::wstring* domain, SID_NAME_USE* use) {
    HRESULT hr = S_OK;
    const com_ptr<IAccountDirectory> directory = Directory(computer, &hr);
    if (!directory) return CodeOf(hr);
    unique_bstr asked(SysAllocString(sid.c_str()));
    unique_bstr name_text;
    unique_bstr domain_text;
    LONG kind = 0;
    hr = directory->LookupSid(asked.get(), name_text.put(), domain_text.put(), &kind);
    if (FAILED(hr)) return CodeOf(hr);
    *name = Text(name_text);
    *domain = Text(domain_text);
    *use = static_cast<SID_NAME_USE>(kind);
    return ERROR_SUCCESS;
}

}  // namespace detail
}  // namespace platform::remoting
