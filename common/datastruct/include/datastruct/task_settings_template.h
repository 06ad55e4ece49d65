// A named, stored set of task settings that the user can apply to a task of the same kind.
#pragma once

#include "kernel/types.h"

#include <boost/smart_ptr/shared_ptr.hpp>

#include <string>
#include <vector>

namespace Orvex::Settings {

struct TaskSettingsTemplate {
    bool operator==(const TaskSettingsTemplate&) const = default;

    LONG Key = 0;  // the number by which the service knows the template
    std::wstring Name;
    std::wstring Description;
    std::vector<unsigned char> Settings;  // the task's settings record in the tree's binary form
};

using TaskSettingsTemplateList = std::vector<boost::shared_ptr<TaskSettingsTemplate>>;

}  // namespace Orvex::Settings
