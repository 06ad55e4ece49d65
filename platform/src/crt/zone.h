// The local zone as the C library holds it, read again only when TZ has changed.
#pragma once

namespace platform::detail {

// Calls tzset when TZ differs from what this thread last saw (or on its first call): tzset
// takes the C library's lock and looks at the zone file on every call. True when it ran.
bool RefreshZone();

}  // namespace platform::detail
