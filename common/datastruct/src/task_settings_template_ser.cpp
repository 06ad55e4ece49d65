// Settings templates read from the VARIANT arrays the service sends. Conversion errors inside are
// exceptions; the two public readers turn them into false at their own boundary.
#include "datastruct/task_settings_template_ser.h"

#include "datastruct/variant_helpers.h"

#include "com/com_error.h"
#include "com/owners.h"
#include "com/safearray.h"

#include <boost/smart_ptr/make_shared.hpp>

#include <cstdint>
#include <exception>
#include <utility>

namespace Orvex::Settings::TaskSettingsTemplateSerializer {
namespace {

constexpr std::size_t kTemplateElements = 4;

// The VARIANTs of a one-dimensional VT_VARIANT array, accessed while this lives.
struct VariantItems {
    platform::unique_safearray_access access;
    const VARIANT* items = nullptr;
    std::size_t count = 0;
};

// Null unless the variant holds an array, directly or by reference.
SAFEARRAY* ArrayOf(const VARIANT& variant) {
    if ((variant.vt & VT_ARRAY) == 0) return nullptr;
    if ((variant.vt & VT_BYREF) != 0) return variant.pparray ? *variant.pparray : nullptr;
    return variant.parray;
}

bool HoldsVariants(SAFEARRAY* array) {
    VARTYPE vt = VT_EMPTY;
    if (SUCCEEDED(SafeArrayGetVartype(array, &vt))) return vt == VT_VARIANT;
    return (array->fFeatures & FADF_VARIANT) != 0 && array->cbElements == sizeof(VARIANT);
}

// The element count of a one-dimensional array of VARIANTs, from its own lower bound; false for
// any other array.
bool CountVariants(SAFEARRAY* array, std::size_t& count) {
    LONG lower = 0;
    LONG upper = 0;
    if (array == nullptr || SafeArrayGetDim(array) != 1 || !HoldsVariants(array) ||
        FAILED(SafeArrayGetLBound(array, 1, &lower)) ||
        FAILED(SafeArrayGetUBound(array, 1, &upper))) {
        return false;
    }
    // An empty array at the lowest bound has the highest upper bound: the count wraps with it.
    count = static_cast<std::uint32_t>(static_cast<std::uint32_t>(upper) -
                                       static_cast<std::uint32_t>(lower) + 1u);
    return true;
}

bool AccessItems(SAFEARRAY* array, VariantItems& items) {
    if (FAILED(items.access.access(array))) return false;
    items.items = items.access.data<const VARIANT>();
    return items.count == 0 || items.items != nullptr;
}

LONG ToLong(const VARIANT& variant) {
    if (variant.vt == VT_I4) return variant.lVal;
    platform::unique_variant converted;
    const HRESULT hr = VariantChangeType(converted.get(), &variant, 0, VT_I4);
    if (FAILED(hr)) _com_issue_error(hr);
    return converted->lVal;
}

enum class Outcome { kRead, kNoTemplate };

// Reads the template into read; kNoTemplate when the VARIANT is no template. Raises _com_error
// for a key, name or description that does not convert.
Outcome ReadTemplate(const VARIANT& variant, TaskSettingsTemplate& read) {
    SAFEARRAY* array = ArrayOf(variant);
    VariantItems items;
    if (!CountVariants(array, items.count) || items.count < kTemplateElements ||
        !AccessItems(array, items)) {
        return Outcome::kNoTemplate;
    }
    read.Key = ToLong(items.items[0]);
    VariantToString(items.items[1], read.Name);
    VariantToString(items.items[2], read.Description);
    return VariantToBinary(items.items[3], read.Settings) ? Outcome::kRead : Outcome::kNoTemplate;
}

}  // namespace

bool FromVariant(const VARIANT& variant, TaskSettingsTemplate& settings_template) noexcept {
    try {
        TaskSettingsTemplate read;
        if (ReadTemplate(variant, read) != Outcome::kRead) return false;
        settings_template = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

bool ListFromVariant(const VARIANT& variant, TaskSettingsTemplateList& list) noexcept {
    try {
        SAFEARRAY* array = ArrayOf(variant);
        VariantItems items;
        if (!CountVariants(array, items.count) || !AccessItems(array, items)) return false;
        TaskSettingsTemplateList read;
        read.reserve(items.count);
        for (std::size_t i = 0; i < items.count; ++i) {
            auto settings_template = boost::make_shared<TaskSettingsTemplate>();
            if (ReadTemplate(items.items[i], *settings_template) == Outcome::kRead) {
                read.push_back(std::move(settings_template));
            }
        }
        list.swap(read);
        return true;
    } catch (const std::exception&) {
        return false;
    } catch (const _com_error&) {
        return false;
    }
}

}  // namespace Orvex::Settings::TaskSettingsTemplateSerializer
