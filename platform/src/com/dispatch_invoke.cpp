// Calling a member of a dual interface from Invoke's arguments: they are matched to the declared
// parameters, converted, and passed through the object's vtable by libffi, which builds the
// call for the signature that the type library describes.
#include "com/error_info.h"
#include "com/owners.h"
#include "com/result.h"
#include "com/type_library_model.h"

#include <ffi.h>

#include <vector>

namespace platform::detail {

namespace {

// A VARIANT passed by value: 24 bytes, 8-aligned.
ffi_type* VariantType() {
    static ffi_type* elements[] = {&ffi_type_uint16, &ffi_type_uint16, &ffi_type_uint16,
                                   &ffi_type_uint16, &ffi_type_uint64, &ffi_type_uint64,
                                   nullptr};
    static ffi_type type = {0, 0, FFI_TYPE_STRUCT, elements};
    return &type;
}

// How a value of vt is passed by value.
ffi_type* ValueType(VARTYPE vt) {
    switch (vt) {
        case VT_I1:
            return &ffi_type_sint8;
        case VT_UI1:
            return &ffi_type_uint8;
        case VT_I2:
        case VT_BOOL:
            return &ffi_type_sint16;
        case VT_UI2:
            return &ffi_type_uint16;
        case VT_I4:
        case VT_INT:
        case VT_ERROR:
            return &ffi_type_sint32;
        case VT_UI4:
        case VT_UINT:
            return &ffi_type_uint32;
        case VT_I8:
        case VT_CY:  // a union of one 64-bit integer
            return &ffi_type_sint64;
        case VT_UI8:
            return &ffi_type_uint64;
        case VT_R4:
            return &ffi_type_float;
        case VT_R8:
        case VT_DATE:
            return &ffi_type_double;
        case VT_VARIANT:
            return VariantType();
        default:  // BSTR and interface pointers
            return &ffi_type_pointer;
    }
}

void SetArgError(UINT* arg_error, UINT index) {
    if (arg_error != nullptr) *arg_error = index;
}

// The member's failure as EXCEPINFO, from the thread's error object when there is one.
void FillException(HRESULT hr, EXCEPINFO& exception) {
    exception = EXCEPINFO{};
    exception.scode = hr;
    com_ptr<IErrorInfo> info;
    if (GetErrorInfo(0, info.put()) != S_OK || !info) return;
    static_cast<void>(info->GetSource(&exception.bstrSource));
    static_cast<void>(info->GetDescription(&exception.bstrDescription));
    static_cast<void>(info->GetHelpFile(&exception.bstrHelpFile));
    static_cast<void>(info->GetHelpContext(&exception.dwHelpContext));
}

// One argument as the callee receives it.
struct Argument {
    unique_variant converted;  // an in value converted to the declared type
    VARIANT by_value{};        // an in VARIANT
    void* pointer = nullptr;   // an out parameter
    void* address = nullptr;   // what libffi reads
};

}  // namespace

HRESULT InvokeMember(const TypeEntry& type, void* instance, MEMBERID memid, WORD flags,
                     DISPPARAMS* params, VARIANT* result, EXCEPINFO* exception,
                     UINT* arg_error) noexcept try {
    if (instance == nullptr || params == nullptr) return E_INVALIDARG;
    if (params->cNamedArgs > params->cArgs || (params->cArgs != 0 && params->rgvarg == nullptr) ||
        (params->cNamedArgs != 0 && params->rgdispidNamedArgs == nullptr)) {
        return E_INVALIDARG;
    }
    const TypeMember* member = nullptr;
    for (const TypeMember& candidate : type.members) {
        if (candidate.id == memid && (candidate.kind & flags) != 0) {
            member = &candidate;
            break;
        }
    }
    if (member == nullptr) return DISP_E_MEMBERNOTFOUND;
    // A dispatch-only interface has no vtable to call.
    if (!type.dual()) return E_NOTIMPL;

    // Which element of rgvarg feeds each parameter (-1: none).
    const UINT count = member->arguments();
    const UINT named = params->cNamedArgs;
    const UINT positional = params->cArgs - named;
    const bool put = (member->kind & (INVOKE_PROPERTYPUT | INVOKE_PROPERTYPUTREF)) != 0;
    std::vector<long> from(count, -1);
    if (put) {
        if (named == 0) return DISP_E_PARAMNOTOPTIONAL;
        if (named != 1 || params->rgdispidNamedArgs[0] != DISPID_PROPERTYPUT) {
            SetArgError(arg_error, 0);
            return DISP_E_PARAMNOTFOUND;
        }
        from[count - 1] = 0;
    }
    if (positional > (put ? count - 1 : count)) return DISP_E_BADPARAMCOUNT;
    for (UINT k = 0; k < positional; ++k) from[k] = static_cast<long>(params->cArgs - 1 - k);
    for (UINT n = 0; !put && n < named; ++n) {
        const DISPID id = params->rgdispidNamedArgs[n];
        if (id < 0 || static_cast<UINT>(id) >= count || from[static_cast<UINT>(id)] != -1) {
            SetArgError(arg_error, n);
            return DISP_E_PARAMNOTFOUND;
        }
        from[static_cast<UINT>(id)] = static_cast<long>(n);
    }

    std::vector<Argument> arguments(count);
    for (UINT k = 0; k < count; ++k) {
        const TypeParam& param = member->params[k];
        Argument& argument = arguments[k];
        if (from[k] < 0) {
            if ((param.flags & PARAMFLAG_FOPT) == 0) {
                return named != 0 && !put ? DISP_E_PARAMNOTOPTIONAL : DISP_E_BADPARAMCOUNT;
            }
            argument.by_value.vt = VT_ERROR;
            argument.by_value.scode = DISP_E_PARAMNOTFOUND;
            argument.address = &argument.by_value;
            continue;
        }
        const UINT index = static_cast<UINT>(from[k]);
        const VARIANT& source = params->rgvarg[index];
        if (param.out()) {
            // Out and in-out arguments are references to the declared type.
            if (source.vt != (VT_BYREF | param.vt) || source.byref == nullptr) {
                SetArgError(arg_error, index);
                return DISP_E_TYPEMISMATCH;
            }
            argument.pointer = source.byref;
            argument.address = &argument.pointer;
        } else if (param.vt == VT_VARIANT) {
            const bool reference = source.vt == (VT_BYREF | VT_VARIANT);
            if (reference && source.pvarVal == nullptr) {
                SetArgError(arg_error, index);
                return DISP_E_TYPEMISMATCH;
            }
            argument.by_value = reference ? *source.pvarVal : source;
            argument.address = &argument.by_value;
        } else {
            const HRESULT hr = VariantChangeType(argument.converted.get(), &source, 0, param.vt);
            if (FAILED(hr)) {
                if (hr == DISP_E_TYPEMISMATCH || hr == DISP_E_OVERFLOW || hr == DISP_E_BADVARTYPE) {
                    SetArgError(arg_error, index);
                    return hr == DISP_E_BADVARTYPE ? DISP_E_TYPEMISMATCH : hr;
                }
                return hr;
            }
            // Every member of the value union starts at the same place.
            argument.address = &argument.converted->llVal;
        }
    }

    // The retval lands in a VARIANT whose value union (or the whole of it) the callee fills.
    VARIANT retval;
    VariantInit(&retval);
    void* retval_pointer = nullptr;
    const bool has_retval = member->has_retval();
    const VARTYPE retval_type = has_retval ? member->params.back().vt : VARTYPE{VT_EMPTY};
    if (has_retval) {
        retval_pointer = retval_type == VT_VARIANT ? static_cast<void*>(&retval)
                                                   : static_cast<void*>(&retval.llVal);
    }

    std::vector<ffi_type*> types{&ffi_type_pointer};
    std::vector<void*> values{&instance};
    for (UINT k = 0; k < count; ++k) {
        const TypeParam& param = member->params[k];
        types.push_back(param.out() ? &ffi_type_pointer : ValueType(param.vt));
        values.push_back(arguments[k].address);
    }
    if (has_retval) {
        types.push_back(&ffi_type_pointer);
        values.push_back(&retval_pointer);
    }
    ffi_cif cif;
    if (ffi_prep_cif(&cif, FFI_DEFAULT_ABI, static_cast<unsigned>(types.size()), &ffi_type_sint32,
                     types.data()) != FFI_OK) {
        return E_UNEXPECTED;
    }
    void** const vtable = *static_cast<void***>(instance);
    ffi_arg returned = 0;
    ffi_call(&cif, reinterpret_cast<void (*)()>(vtable[member->slot]), &returned, values.data());
    const auto hr = static_cast<HRESULT>(static_cast<std::int32_t>(returned));
    if (FAILED(hr)) {
        if (exception == nullptr) return hr;
        FillException(hr, *exception);
        return DISP_E_EXCEPTION;
    }
    if (has_retval && retval_type != VT_VARIANT) retval.vt = retval_type;
    if (result != nullptr) {
        *result = retval;
    } else {
        static_cast<void>(VariantClear(&retval));
    }
    return hr;
}
CATCH_RETURN()

}  // namespace platform::detail
