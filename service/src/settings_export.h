// The settings export of the stand-in: the sections, tasks, templates and access rights the
// request selects written as a settings file, with one result per item.
#pragma once

#include "service_impl.h"

#include "settings_export/import_export_struct.h"

namespace Orvex::Service::detail {

// Under the state lock. Items that cannot be read or written get a failure status and are left
// out of the file; a task or template the service does not hold is reported as not found.
HRESULT ExportSettingsFile(Service::Impl& impl, const Settings::ImportExportOptions& request,
                           Bytes& file, Settings::ImportExportResults& results);

}  // namespace Orvex::Service::detail
