// The reader of a received VARIANT container: every array, bound, type and name is checked.
#pragma once

#include "com_variant_nodes.h"

#include "com/variant.h"

#include <boost/smart_ptr/shared_ptr.hpp>

namespace basalt::Serialization::ComVariant {

// The container node built from a received variant (an n x 2 VT_ARRAY|VT_VARIANT); nothing of
// the variant is referenced afterwards. Raises InvalidDataError for a malformed variant and
// _com_error when a copy cannot be made.
boost::shared_ptr<ContainerValue> ContainerFromVariant(const VARIANT& variant);

}  // namespace basalt::Serialization::ComVariant
