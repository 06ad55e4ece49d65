// The error object of CreateErrorInfo and the per-thread slot of SetErrorInfo / GetErrorInfo.
#include "com/error_info.h"

#include "com/owners.h"
#include "com/ref_counted.h"

#include <new>

namespace {

class ErrorInfo final : public platform::RefCounted<ICreateErrorInfo, IErrorInfo> {
public:
    using platform::RefCounted<ICreateErrorInfo, IErrorInfo>::QueryInterface;

    HRESULT GetGUID(GUID* guid) noexcept override {
        if (guid == nullptr) return E_INVALIDARG;
        *guid = guid_;
        return S_OK;
    }
    HRESULT GetSource(BSTR* source) noexcept override { return Copy(source_, source); }
    HRESULT GetDescription(BSTR* description) noexcept override {
        return Copy(description_, description);
    }
    HRESULT GetHelpFile(BSTR* help_file) noexcept override { return Copy(help_file_, help_file); }
    HRESULT GetHelpContext(DWORD* help_context) noexcept override {
        if (help_context == nullptr) return E_INVALIDARG;
        *help_context = help_context_;
        return S_OK;
    }

    HRESULT SetGUID(REFGUID guid) noexcept override {
        guid_ = guid;
        return S_OK;
    }
    HRESULT SetSource(LPOLESTR source) noexcept override { return Store(source, source_); }
    HRESULT SetDescription(LPOLESTR description) noexcept override {
        return Store(description, description_);
    }
    HRESULT SetHelpFile(LPOLESTR help_file) noexcept override {
        return Store(help_file, help_file_);
    }
    HRESULT SetHelpContext(DWORD help_context) noexcept override {
        help_context_ = help_context;
        return S_OK;
    }

private:
    static HRESULT Copy(const platform::unique_bstr& from, BSTR* to) noexcept {
        if (to == nullptr) return E_INVALIDARG;
        *to = nullptr;
        if (!from) return S_OK;
        *to = SysAllocStringLen(from.get(), SysStringLen(from.get()));
        return *to != nullptr ? S_OK : E_OUTOFMEMORY;
    }
    static HRESULT Store(LPOLESTR text, platform::unique_bstr& to) noexcept {
        if (text == nullptr) {
            to.reset();
            return S_OK;
        }
        BSTR copy = SysAllocString(text);
        if (copy == nullptr) return E_OUTOFMEMORY;
        to.reset(copy);
        return S_OK;
    }

    GUID guid_{};
    platform::unique_bstr source_;
    platform::unique_bstr description_;
    platform::unique_bstr help_file_;
    DWORD help_context_ = 0;
};

// The calling thread's error object; released when replaced or when the thread ends.
thread_local platform::com_ptr<IErrorInfo> t_error_info;

}  // namespace

HRESULT CreateErrorInfo(ICreateErrorInfo** error_info) noexcept {
    if (error_info == nullptr) return E_POINTER;
    *error_info = new (std::nothrow) ErrorInfo();
    return *error_info != nullptr ? S_OK : E_OUTOFMEMORY;
}

HRESULT SetErrorInfo(ULONG reserved, IErrorInfo* error_info) noexcept {
    if (reserved != 0) return E_INVALIDARG;
    t_error_info = platform::com_ptr<IErrorInfo>(error_info);
    return S_OK;
}

HRESULT GetErrorInfo(ULONG reserved, IErrorInfo** error_info) noexcept {
    if (error_info == nullptr) return E_POINTER;
    *error_info = nullptr;
    if (reserved != 0) return E_INVALIDARG;
    *error_info = t_error_info.detach();
    return *error_info != nullptr ? S_OK : S_FALSE;
}
