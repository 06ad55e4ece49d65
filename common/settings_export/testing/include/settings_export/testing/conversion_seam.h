// Test seam: the conversions the format-6.0 migrator calls, so that tests can make them fail
// with any code.
#pragma once

#include "settings/settings_holder.h"

#include <functional>
#include <memory>

namespace Orvex::testing {

using AppConversion =
    std::function<int(const std::shared_ptr<Settings::Version6::AppSettingsHolderBase>&,
                      std::shared_ptr<Settings::AppSettingsHolderBase>&)>;
using TaskConversion =
    std::function<int(const std::shared_ptr<Settings::Version6::TaskSettingsHolderBase>&,
                      std::shared_ptr<Settings::TaskSettingsHolderBase>&)>;

// Replace the conversion (an empty one restores the real one); return the old one.
AppConversion SetAppConversion(AppConversion conversion);
TaskConversion SetTaskConversion(TaskConversion conversion);

}  // namespace Orvex::testing
