/*
 * Turns an HRESULT into a C++ exception that carries a readable message and the place it was
 * raised. _com_issue_error throws a _com_error, whose constructor works out the message once and
 * stores it. The message comes from a fixed table, or failing that from a numbered fallback text.
 * Two conversions map 16-bit codes to a band of HRESULTs and back, and the fallback uses the
 * second to choose its wording.
 */
#include "com/com_error.h"

#include <cwchar>

namespace {

struct SystemText {
    HRESULT hr;
    const wchar_t* text;
};

// The system's texts for the results this layer uses.
constexpr SystemText kSystemTexts[] = {
    {S_OK, L"The operation completed successfully."},
    {E_NOTIMPL, L"Not implemented"},
    {E_NOINTERFACE, L"No such interface supported"},
    {E_POINTER, L"Invalid pointer"},
    {E_ABORT, L"Operation aborted"},
    {E_FAIL, L"Unspecified error"},
    {E_UNEXPECTED, L"Catastrophic failure"},
    {E_ACCESSDENIED, L"Access is denied."},
    {E_HANDLE, L"The handle is invalid."},
    {E_OUTOFMEMORY, L"Not enough memory resources are available to complete this operation."},
    {E_INVALIDARG, L"The parameter is incorrect."},
    {DISP_E_UNKNOWNINTERFACE, L"Unknown interface."},
    {DISP_E_MEMBERNOTFOUND, L"Member not found."},
    {DISP_E_PARAMNOTFOUND, L"Parameter not found."},
    {DISP_E_TYPEMISMATCH, L"Type mismatch."},
    {DISP_E_UNKNOWNNAME, L"Unknown name."},
    {DISP_E_NONAMEDARGS, L"No named arguments."},
    {DISP_E_BADVARTYPE, L"Bad variable type."},
    {DISP_E_EXCEPTION, L"Exception occurred."},
    {DISP_E_OVERFLOW, L"Out of present range."},
    {DISP_E_BADINDEX, L"Invalid index."},
    {DISP_E_ARRAYISLOCKED, L"Memory is locked."},
    {DISP_E_BADPARAMCOUNT, L"Invalid number of parameters."},
    {DISP_E_PARAMNOTOPTIONAL, L"Parameter not optional."},
    {DISP_E_DIVBYZERO, L"Division by zero."},
    {CLASS_E_NOAGGREGATION, L"Class does not support aggregation (or class object is remote)"},
    {CLASS_E_CLASSNOTAVAILABLE, L"ClassFactory cannot supply requested class"},
    {REGDB_E_CLASSNOTREG, L"Class not registered"},
    {CO_E_NOTINITIALIZED, L"CoInitialize has not been called."},
    {CO_E_CLASSSTRING, L"Invalid class string"},
    {RPC_E_CHANGED_MODE, L"Cannot change thread mode after it is set."},
    {RPC_E_DISCONNECTED, L"The object invoked has disconnected from its clients."},
    {RPC_E_SERVERFAULT, L"The server threw an exception."},
};

// The band holds 0xFE00 results, for codes 0 to 0xFDFF.
constexpr ULONG kFirstInterfaceError = 0x80040200;
constexpr ULONG kLastInterfaceError = 0x8004FFFF;

// The table wins over both fallbacks. A wcode of 0 means there is none, so 0x80040201 gives
// "IDispatch error #1", but 0x80040200, whose code is 0, gives "Unknown error 0x80040200".
std::wstring MessageOf(HRESULT hr, WORD wcode) {
    for (const SystemText& entry : kSystemTexts) {
        if (entry.hr == hr) return entry.text;
    }
    // Ample for either fallback, as the longer one comes to 24 characters.
    wchar_t buffer[64];
    if (wcode != 0) {
        std::swprintf(buffer, std::size(buffer), L"IDispatch error #%u", unsigned{wcode});
    } else {
        std::swprintf(buffer, std::size(buffer), L"Unknown error 0x%X", static_cast<ULONG>(hr));
    }
    return buffer;
}

}  // namespace

// The message is built from the parameter hr rather than from hr_, so it does not depend on the
// order in which the members are declared.
_com_error::_com_error(HRESULT hr, std::wstring_view description, platform::SourceLocation where)
    : hr_(hr),
      description_(description),
      message_(MessageOf(hr, HRESULTToWCode(hr))),
      file_(where.file),
      line_(where.line) {}

// Code 0xFDFF lands on the last result, 0x8004FFFF. From 0xFE00 on the sum would leave the band,
// starting at 0x80050000, so such codes are clamped to the last result.
HRESULT _com_error::WCodeToHRESULT(WORD code) noexcept {
    return code >= 0xFE00 ? static_cast<HRESULT>(kLastInterfaceError)
                          : static_cast<HRESULT>(kFirstInterfaceError + code);
}

// Undoes WCodeToHRESULT for codes up to 0xFDFF; clamped ones come back as 0xFDFF. Results outside
// the band give 0, the same answer as for the band's first result.
WORD _com_error::HRESULTToWCode(HRESULT hr) noexcept {
    const auto code = static_cast<ULONG>(hr);
    return code >= kFirstInterfaceError && code <= kLastInterfaceError
               ? static_cast<WORD>(code - kFirstInterfaceError)
               : 0;
}

void _com_issue_error(HRESULT hr, platform::SourceLocation where) {
    throw _com_error(hr, {}, where);
}
