// The VARIANT form of the container's nodes: values copied, arrays as one-dimensional and
// containers as n x 2 SAFEARRAYs of VARIANT.
#include "com_variant_nodes.h"

#include "com_variant_values.h"

#include "basalt/serialization/errors.h"

#include "com/com_error.h"
#include "com/safearray.h"
#include "com/safearray_view.h"

#include <algorithm>
#include <limits>

namespace basalt::Serialization::ComVariant {
namespace {

// Fills a new SAFEARRAY of VARIANT of rows x columns (columns 1 for a one-dimensional array)
// through fill(slots) and stores it into out, which is empty.
template <class Fill>
void WriteVariantArray(std::size_t rows, ULONG columns, VARIANT& out, Fill&& fill) {
    if (rows > std::numeric_limits<ULONG>::max()) throw InternalError(kFile, __LINE__);
    SAFEARRAYBOUND bounds[2] = {{static_cast<ULONG>(rows), 0}, {columns, 0}};
    platform::safearray_builder array;
    if (FAILED(array.create(VT_VARIANT, columns == 1 ? 1 : 2, bounds))) {
        throw InternalError(kFile, __LINE__);
    }
    fill(array.data<VARIANT>());
    if (FAILED(array.move_into(&out))) throw InternalError(kFile, __LINE__);
}

}  // namespace

void OrdinalValue::ToVariant(VARIANT& out) const {
    const HRESULT hr = VariantCopy(&out, value_.get());
    if (FAILED(hr)) _com_issue_error(hr);
}

void ArrayValue::ToVariant(VARIANT& out) const {
    WriteVariantArray(items.size(), 1, out, [this](VARIANT* slots) {
        for (std::size_t i = 0; i < items.size(); ++i) {
            if (items[i]) items[i]->ToVariant(slots[i]);
        }
    });
}

void ContainerValue::ToVariant(VARIANT& out) const {
    const std::size_t count = entries.size();
    WriteVariantArray(count, 2, out, [this, count](VARIANT* slots) {
        for (std::size_t i = 0; i < count; ++i) {
            slots[i] = MakeText(entries[i].name).release();
            if (entries[i].value) entries[i].value->ToVariant(slots[count + i]);
        }
    });
}

ContainerValue::Entry* ContainerValue::Find(std::wstring_view name) {
    const auto found = std::find_if(entries.begin(), entries.end(),
                                    [name](const Entry& entry) { return entry.name == name; });
    return found == entries.end() ? nullptr : &*found;
}

const ContainerValue::Entry* ContainerValue::Find(std::wstring_view name) const {
    return const_cast<ContainerValue*>(this)->Find(name);
}

}  // namespace basalt::Serialization::ComVariant
