// The identity holder of a proxy and the pointer it lives with, under the connector's names.
#pragma once

#include "basalt/com/auth_identity.h"

namespace Orvex {

using basalt::com::AuthIdentityHolder;
using basalt::com::enhanced_com_ptr_t;
using basalt::com::SplitUserName;

}  // namespace Orvex
