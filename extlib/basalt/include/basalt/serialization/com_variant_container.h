// The VARIANT container: a record carried across COM interfaces as one VARIANT (a two-dimensional
// SAFEARRAY of element names and values) and its factories.
#pragma once

#include "basalt/serialization/container.h"
#include "basalt/serialization/errors.h"

#include "com/variant.h"
#include "kernel/winerror.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace basalt::Serialization::ComVariant {

// The VARIANT form of a container.
class IGetComVariantSupport {
public:
    virtual ~IGetComVariantSupport() = default;

    // Builds a new VARIANT of this container and everything below it, clears *variant and stores
    // it there; S_OK, or E_POINTER for null. Raises InternalError when an array cannot be locked
    // and _com_error when an allocation fails; *variant then keeps what it held.
    [[nodiscard]] virtual HRESULT GetComVariant(VARIANT* variant) const = 0;
};

// A new empty container, for writing.
boost::shared_ptr<IExtendedContainer<IGetComVariantSupport, IContainer>> CreateContainer();

// A read-only container holding a copy of the variant's content; the variant stays the caller's
// and is not referenced afterwards. Raises InvalidDataError for a malformed variant.
boost::shared_ptr<const IContainer> CreateContainerFromVariant(const VARIANT& variant);

}  // namespace basalt::Serialization::ComVariant
