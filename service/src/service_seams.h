// The friend through which the test seams reach a service's state.
#pragma once

#include "service_impl.h"

namespace Orvex::Service {

struct ServiceSeams {
    static Service::Impl& Of(Service& service) { return *service.impl_; }
};

}  // namespace Orvex::Service
