// A task's last settings taken from the rows of its report's "hsettings" table, as the controls
// read them for a task that has no descriptor of its own.
#pragma once

#include "settings/task_settings_for_report.h"

#include "com/variant.h"

namespace Orvex::TreePane {

// Reads the first row's data as the report form of the task's settings into form. False, form
// unchanged, when rows is no row array, holds no row, or the data does not read.
template <class Form>
bool SettingsFromHistoryRows(const VARIANT& rows, Form& form) noexcept;

extern template bool SettingsFromHistoryRows(const VARIANT&,
                                             Settings::OdsSettingsForReport&) noexcept;
extern template bool SettingsFromHistoryRows(const VARIANT&,
                                             Settings::UpdateBasesSettingsForReport&) noexcept;
extern template bool SettingsFromHistoryRows(const VARIANT&,
                                             Settings::UpdateComponentsSettingsForReport&) noexcept;
extern template bool SettingsFromHistoryRows(
    const VARIANT&, Settings::RetranslateUpdatesSettingsForReport&) noexcept;

}  // namespace Orvex::TreePane
