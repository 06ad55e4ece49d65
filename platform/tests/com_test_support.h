// Test doubles and builders shared by the COM tests: a reference-counted probe object, VARIANT
// builders and a readable description of a VARIANT's type and value.
#pragma once

#include <cstdio>
#include <cstring>
#include <string>
#include <string_view>

#include "com/ref_counted.h"
#include "com/resource.h"
#include "com/variant.h"

namespace test {

// Counts live instances so tests can see every reference released.
class Probe : public platform::RefCounted<IUnknown> {
public:
    explicit Probe(int* alive) : alive_(alive) { ++*alive_; }
    ~Probe() override { --*alive_; }
    // The current reference count.
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

}  // namespace test

// Interfaces for the tests: IShape, ISolid deriving from it, and an unrelated IColor.
struct IShape : IUnknown {
    virtual int Sides() noexcept = 0;
};
struct ISolid : IShape {
    virtual int Faces() noexcept = 0;
};
struct IColor : IUnknown {
    virtual int Hue() noexcept = 0;
};
PLATFORM_INTERFACE(IShape, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x01}});
PLATFORM_INTERFACE(ISolid, IShape,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02}});
PLATFORM_INTERFACE(IColor, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x03}});

// An interface nothing implements.
struct IDispatchLike : IUnknown {};
PLATFORM_INTERFACE(IDispatchLike, IUnknown,
                   {0x1C3A0D01, 0x2B4E, 0x4F10, {0x9A, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00, 0x04}});

namespace test {

// A cube: ISolid (and so IShape) and IColor, counting live instances.
class Cube : public platform::RefCounted<ISolid, IColor> {
public:
    explicit Cube(int* alive) : alive_(alive) { ++*alive_; }
    ~Cube() override { --*alive_; }
    int Sides() noexcept override { return 4; }
    int Faces() noexcept override { return 6; }
    int Hue() noexcept override { return 120; }
    ULONG References() {
        AddRef();
        return Release();
    }

private:
    int* alive_;
};

inline platform::unique_variant Make(VARTYPE vt) {
    platform::unique_variant v;
    v->vt = vt;
    return v;
}
template <class T>
platform::unique_variant Make(VARTYPE vt, T value) {
    static_assert(sizeof(T) <= 8);
    platform::unique_variant v = Make(vt);
    std::memcpy(&v->llVal, &value, sizeof value);
    return v;
}
// A VT_BYREF variant (vt includes VT_BYREF) referring to target; it owns nothing.
inline VARIANT Ref(VARTYPE vt, void* target) {
    VARIANT v;
    VariantInit(&v);
    v.vt = vt;
    v.byref = target;
    return v;
}
inline platform::unique_variant Text(std::wstring_view text) {
    platform::unique_variant v = Make(VT_BSTR);
    v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
    return v;
}
inline platform::unique_variant Bool(bool value) {
    return Make(VT_BOOL, value ? VARIANT_TRUE : VARIANT_FALSE);
}

inline std::wstring TypeName(VARTYPE vt) {
    switch (vt) {
        case VT_EMPTY:
            return L"EMPTY";
        case VT_NULL:
            return L"NULL";
        case VT_I1:
            return L"I1";
        case VT_UI1:
            return L"UI1";
        case VT_I2:
            return L"I2";
        case VT_UI2:
            return L"UI2";
        case VT_I4:
            return L"I4";
        case VT_UI4:
            return L"UI4";
        case VT_I8:
            return L"I8";
        case VT_UI8:
            return L"UI8";
        case VT_INT:
            return L"INT";
        case VT_UINT:
            return L"UINT";
        case VT_R4:
            return L"R4";
        case VT_R8:
            return L"R8";
        case VT_BOOL:
            return L"BOOL";
        case VT_BSTR:
            return L"BSTR";
        case VT_UNKNOWN:
            return L"UNKNOWN";
        case VT_DISPATCH:
            return L"DISPATCH";
        default:
            return L"vt " + std::to_wstring(vt);
    }
}

// "I4 -5", "BSTR 'text'", "BSTR null", "R8 1.5", "BOOL -1", "EMPTY".
inline std::wstring Describe(const VARIANT& v) {
    const std::wstring name = TypeName(v.vt);
    wchar_t real[64];
    switch (v.vt) {
        case VT_EMPTY:
        case VT_NULL:
            return name;
        case VT_I1:
            return name + L" " + std::to_wstring(v.cVal);
        case VT_UI1:
            return name + L" " + std::to_wstring(v.bVal);
        case VT_I2:
            return name + L" " + std::to_wstring(v.iVal);
        case VT_UI2:
            return name + L" " + std::to_wstring(v.uiVal);
        case VT_I4:
            return name + L" " + std::to_wstring(v.lVal);
        case VT_UI4:
            return name + L" " + std::to_wstring(v.ulVal);
        case VT_I8:
            return name + L" " + std::to_wstring(v.llVal);
        case VT_UI8:
            return name + L" " + std::to_wstring(v.ullVal);
        case VT_INT:
            return name + L" " + std::to_wstring(v.intVal);
        case VT_UINT:
            return name + L" " + std::to_wstring(v.uintVal);
        case VT_BOOL:
            return name + L" " + std::to_wstring(v.boolVal);
        case VT_R4:
            std::swprintf(real, 64, L"%.9g", static_cast<double>(v.fltVal));
            return name + L" " + real;
        case VT_R8:
            std::swprintf(real, 64, L"%.17g", v.dblVal);
            return name + L" " + real;
        case VT_BSTR:
            if (v.bstrVal == nullptr) return name + L" null";
            return name + L" '" + std::wstring(v.bstrVal, SysStringLen(v.bstrVal)) + L"'";
        default:
            return name;
    }
}

}  // namespace test
