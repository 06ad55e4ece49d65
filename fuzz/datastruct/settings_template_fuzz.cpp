// Builds VARIANTs from the input as the service could send settings templates (arrays of
// VARIANTs with any lower bound and dimension count, nested, by reference, byte arrays, texts and
// numbers) and reads them as one template and as a list. A failed read must leave its target as
// it was; a list read holds no null element.
#include "datastruct/task_settings_template_ser.h"

#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <string>

namespace {

void CheckAt(bool condition, int line) {
    if (condition) return;
    std::fprintf(stderr, "check at line %d failed\n", line);
    std::abort();
}
#define Check(condition) CheckAt((condition), __LINE__)

constexpr unsigned kMaxDepth = 5;
constexpr std::size_t kMaxItems = 16;

// The input as values, each led by a kind byte; bytes past the end read as 0.
class Builder {
public:
    Builder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}

    platform::unique_variant Any(unsigned depth) {
        platform::unique_variant v;
        switch (Byte() % 10) {
            case 1:
                v->vt = VT_I4;
                v->lVal = static_cast<LONG>(Word(4));
                break;
            case 2:
                v->vt = VT_I2;
                v->iVal = static_cast<short>(Word(2));
                break;
            case 3: {
                v->vt = VT_R8;
                const std::uint64_t bits = Word(8);
                std::memcpy(&v->dblVal, &bits, sizeof bits);
                break;
            }
            case 4: {
                std::wstring text(Byte() % kMaxItems, L' ');
                for (wchar_t& c : text) c = static_cast<wchar_t>(Byte());
                v->vt = VT_BSTR;
                v->bstrVal = SysAllocStringLen(text.data(), static_cast<UINT>(text.size()));
                break;
            }
            case 5: {
                const LONG lower = static_cast<std::int8_t>(Byte());
                SAFEARRAYBOUND bound = {static_cast<ULONG>(Byte() % kMaxItems), lower};
                v->vt = VT_ARRAY | VT_UI1;
                v->parray = SafeArrayCreate(VT_UI1, 1, &bound);
                platform::unique_safearray_access access;
                if (v->parray && SUCCEEDED(access.access(v->parray))) {
                    for (ULONG i = 0; i < bound.cElements; ++i) access.data<BYTE>()[i] = Byte();
                }
                break;
            }
            case 6:
            case 7:
                return Variants(depth, 1);
            case 8:
                return Variants(depth, 2);
            case 9:
                return Reference(Variants(depth, 1));
            default:
                break;
        }
        return v;
    }

    // An array of VARIANTs of dims dimensions, each with a lower bound and a count of its own.
    platform::unique_variant Variants(unsigned depth, UINT dims) {
        SAFEARRAYBOUND bounds[2] = {};
        std::size_t total = 1;
        for (UINT d = 0; d < dims; ++d) {
            bounds[d].lLbound = static_cast<std::int8_t>(Byte());
            bounds[d].cElements = static_cast<ULONG>(Byte() % kMaxItems);
            total *= bounds[d].cElements;
        }
        platform::unique_variant v;
        v->vt = VT_ARRAY | VT_VARIANT;
        v->parray = SafeArrayCreate(VT_VARIANT, dims, bounds);
        platform::unique_safearray_access access;
        if (v->parray == nullptr || FAILED(access.access(v->parray))) return v;
        for (std::size_t i = 0; i < total && depth < kMaxDepth; ++i) {
            access.data<VARIANT>()[i] = Any(depth + 1).release();
        }
        return v;
    }

private:
    std::uint8_t Byte() { return at_ < size_ ? data_[at_++] : 0; }

    std::uint64_t Word(unsigned bytes) {
        std::uint64_t word = 0;
        for (unsigned i = 0; i < bytes; ++i) word |= std::uint64_t{Byte()} << (8 * i);
        return word;
    }

    // A VT_BYREF VARIANT that refers to the array of target, which the builder keeps.
    platform::unique_variant Reference(platform::unique_variant target) {
        kept_.push_back(std::move(target));
        platform::unique_variant ref;
        ref->vt = VT_ARRAY | VT_VARIANT | VT_BYREF;
        ref->pparray = &kept_.back()->parray;
        return ref;
    }

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t at_ = 0;
    std::deque<platform::unique_variant> kept_;
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    namespace S = Orvex::Settings;
    Builder builder(data, size);
    const platform::unique_variant variant = builder.Any(0);

    const S::TaskSettingsTemplate before{77, L"before", L"kept", {1, 2}};
    S::TaskSettingsTemplate read = before;
    if (!S::TaskSettingsTemplateSerializer::FromVariant(*variant.get(), read)) {
        Check(read == before);
    }

    const S::TaskSettingsTemplateList list_before = {
        boost::make_shared<S::TaskSettingsTemplate>(before)};
    S::TaskSettingsTemplateList list = list_before;
    if (S::TaskSettingsTemplateSerializer::ListFromVariant(*variant.get(), list)) {
        for (const auto& item : list) Check(item != nullptr);
    } else {
        Check(list == list_before);
    }
    return 0;
}
