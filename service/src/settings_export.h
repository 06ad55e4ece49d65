// The settings export and import of the stand-in: the sections, tasks, templates and access
// rights the request selects written as a settings file, or read from one, with one result per
// item.
#pragma once

#include "service_impl.h"

#include "settings_export/import_export_struct.h"

namespace Orvex::Service::detail {

// Under the state lock. Items that cannot be read or written get a failure status and are left
// out of the file; a task or template the service does not hold is reported as not found.
HRESULT ExportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           Bytes& file, Settings::ImportExportResults& results);

// Under the state lock, in the change's transaction. Imports what the request selects of the
// settings file (sections, tasks by id, templates up to 100 per task type, the user permissions)
// with one result per item; an item the file does not hold is reported as not found, one that
// does not read or store as not written. E_INVALIDARG for a file the reader refuses.
HRESULT ImportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           const Bytes& file, Settings::ImportExportResults& results);

}  // namespace Orvex::Service::detail
