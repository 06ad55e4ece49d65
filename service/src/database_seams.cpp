// The test seam over a service's connection.
#include "service_seams.h"

#include "service_testing/database.h"

namespace Orvex::Service::testing {

int RunOnDatabase(Service& service, const char* sql) {
    Service::Impl& impl = ServiceSeams::Of(service);
    std::scoped_lock lock(impl.mutex);
    return sqlite3_exec(impl.db->handle(), sql, nullptr, nullptr, nullptr);
}

}  // namespace Orvex::Service::testing
