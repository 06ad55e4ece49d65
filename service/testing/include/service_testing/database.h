// A seam for tests: fixed SQL on a service's own connection, as a full disk, a read-only file or
// another writer holding the database would leave it. Defined in the service library.
#pragma once

namespace Orvex::Service {

class Service;

namespace testing {

// Runs the SQL text under the service's state lock ("PRAGMA max_page_count = 40",
// "PRAGMA query_only = 1", "PRAGMA busy_timeout = 0"); SQLite's result code.
int RunOnDatabase(Service& service, const char* sql);

}  // namespace testing
}  // namespace Orvex::Service
