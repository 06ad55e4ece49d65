// The error object and the per-thread slot that holds the last one set.
#include "com/error_info.h"

#include "com/owners.h"
#include "com/ref_counted.h"
#include "com/result.h"

#include <new>
#include <string>

namespace {

// One object with two faces: it is filled through ICreateErrorInfo and read through IErrorInfo.
// The fields have no lock, so filling should be finished before another thread reads them.
class ErrorObject final : public platform::RefCounted<IErrorInfo, ICreateErrorInfo> {
public:
    HRESULT GetGUID(GUID* pGUID) noexcept override {
        if (pGUID == nullptr) return E_INVALIDARG;
        *pGUID = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* out) noexcept override { return Copy(source_, out); }
    HRESULT GetDescription(BSTR* out) noexcept override { return Copy(description_, out); }
    HRESULT GetHelpFile(BSTR* out) noexcept override { return Copy(help_file_, out); }
    HRESULT GetHelpContext(DWORD* out) noexcept override {
        if (out == nullptr) return E_INVALIDARG;
        *out = help_context_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID rguid) noexcept override {
        guid_ = rguid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR text) noexcept override { return Keep(text, source_); }
    HRESULT SetDescription(LPOLESTR text) noexcept override { return Keep(text, description_); }
    HRESULT SetHelpFile(LPOLESTR text) noexcept override { return Keep(text, help_file_); }
    HRESULT SetHelpContext(DWORD context) noexcept override {
        help_context_ = context;
        return S_OK;
    }

private:
    // Each call makes a new BSTR, which the caller must free. An unset text comes back as an empty
    // BSTR rather than null, so a null result can only mean that the allocation failed.
    static HRESULT Copy(const std::wstring& text, BSTR* out) noexcept {
        if (out == nullptr) return E_INVALIDARG;
        *out = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
        return *out == nullptr ? E_OUTOFMEMORY : S_OK;
    }
    // Null clears the text. The assignment may allocate and throw, and the setters are noexcept,
    // so the exception has to be turned into a result here.
    static HRESULT Keep(LPOLESTR text, std::wstring& into) noexcept {
        try {
            into = text == nullptr ? L"" : text;
            return S_OK;
        }
        CATCH_RETURN()
    }

    GUID guid_ = GUID_NULL;
    std::wstring source_;
    std::wstring description_;
    std::wstring help_file_;
    DWORD help_context_ = 0;
};

// Each thread gets its own slot, empty at first use and destroyed when the thread ends.
platform::com_ptr<IErrorInfo>& ThreadError() {
    thread_local platform::com_ptr<IErrorInfo> error;
    return error;
}

}  // namespace

// The object is handed over without an AddRef, so the reference it is created with belongs to the
// caller.
HRESULT CreateErrorInfo(ICreateErrorInfo** pperrinfo) noexcept {
    if (pperrinfo == nullptr) return E_INVALIDARG;
    *pperrinfo = nullptr;
    auto* object = new (std::nothrow) ErrorObject;
    if (object == nullptr) return E_OUTOFMEMORY;
    *pperrinfo = object;
    return S_OK;
}

HRESULT SetErrorInfo(ULONG dwReserved, IErrorInfo* perrinfo) noexcept {
    if (dwReserved != 0) return E_INVALIDARG;
    // Replaces whatever error the thread held; passing null empties the slot.
    ThreadError() = platform::com_ptr<IErrorInfo>(perrinfo);
    return S_OK;
}

// Reading takes the error away: detach moves the slot's reference to the caller, who must release
// it. A second call gives S_FALSE and null until SetErrorInfo is called again, so an error is
// reported once and does not linger into a later failure.
HRESULT GetErrorInfo(ULONG dwReserved, IErrorInfo** pperrinfo) noexcept {
    if (pperrinfo == nullptr || dwReserved != 0) return E_INVALIDARG;
    *pperrinfo = ThreadError().detach();
    return *pperrinfo == nullptr ? S_FALSE : S_OK;
}
