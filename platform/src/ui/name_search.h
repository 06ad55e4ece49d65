// The names the directory object picker's search list offers.
#pragma once

#include <string>
#include <vector>

namespace platform::ui {

struct NameSearch {
    bool computers = false;   // this computer and the hosts table, nothing else
    bool groups = false;      // the system's groups and the built-in ones besides the users
    bool well_known = false;  // the well-known accounts too
    bool remote = false;      // another computer's accounts: none are listed here
};

// The names, sorted case-insensitively, without repeats. Not for two threads at once (the
// system's user database is walked).
std::vector<std::wstring> SearchNames(const NameSearch& search);

}  // namespace platform::ui
