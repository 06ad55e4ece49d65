// The first "hsettings" row's data read as a report form.
#include "historical_settings.h"

#include "listrows/row_decoders.h"

#include <exception>
#include <vector>

namespace Orvex::TreePane {

template <class Form>
bool SettingsFromHistoryRows(const VARIANT& rows, Form& form) noexcept {
    try {
        std::vector<Rpt::HistTaskSettings> records;
        if (!Rpt::ExtractHistTaskSettings(rows, records) || records.empty()) return false;
        // Only the first row counts; its id, run and time are not looked at.
        Form read;
        if (!Settings::ReadSettingsForReport(records.front().data, read)) return false;
        form = std::move(read);
        return true;
    } catch (const std::exception&) {
        return false;
    }
}

template bool SettingsFromHistoryRows(const VARIANT&, Settings::OdsSettingsForReport&) noexcept;
template bool SettingsFromHistoryRows(const VARIANT&,
                                      Settings::UpdateBasesSettingsForReport&) noexcept;
template bool SettingsFromHistoryRows(const VARIANT&,
                                      Settings::UpdateComponentsSettingsForReport&) noexcept;
template bool SettingsFromHistoryRows(const VARIANT&,
                                      Settings::RetranslateUpdatesSettingsForReport&) noexcept;

}  // namespace Orvex::TreePane
